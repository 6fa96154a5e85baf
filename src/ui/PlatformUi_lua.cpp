// The platform's UI model as the widgets' scripts see it. Vectors and rays are values (copied);
// scene objects and components are weak handles.
#include <typeinfo>

#include "assetbundles/AssetBundleManager.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/TypeName.h"
#include "platform/bundle/Prefab.h"
#include "platform/lua/Lua.h"
#include "platform/physics/Physics.h"
#include "platform/prefab/ComponentRegistry.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/ViewCamera.h"
#include "ui/LuaCallbacks.h"
#include "ui/LuaExports.h"
#include "ui/LuaOwnership.h"

// Assets are held jointly by Lua and the engine, matching the std::shared_ptr<Asset> that
// Instantiate takes, so a prefab stays loaded while a script holds it.
QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);

namespace quill {

namespace lua = platform::lua;
using namespace platform;
using lua::Doc;

namespace {

// Runs first because later bindings use these types: placements pass vectors, cameras return rays,
// and the collider shapes derive from Collider.
void RegisterValues(lua::State& state) {
  lua::Class<Vec2>(state, "Vec2", "a 2D vector value: `Vec2(x, y)`")
      .Constructor<>("(0, 0)")
      .Constructor<double, double>(Doc("a vector from its components", {"x", "y"}))
      .Field("x", &Vec2::x, "the x component")
      .Field("y", &Vec2::y, "the y component");
  lua::Class<Vec3>(state, "Vec3", "a 3D vector value: `Vec3(x, y, z)`")
      .Constructor<>("(0, 0, 0)")
      .Constructor<double, double, double>(Doc("a vector from its components", {"x", "y", "z"}))
      .Field("x", &Vec3::x, "the x component")
      .Field("y", &Vec3::y, "the y component")
      .Field("z", &Vec3::z, "the z component");
  // Normalising in the factory makes GetPoint measure real distance: from the origin along (0, 0,
  // 5), GetPoint(2) is (0, 0, 2), not (0, 0, 10).
  lua::Class<Ray>(state, "Ray", "a half-line from an origin along a unit direction")
      .Factory([](Vec3 origin, Vec3 direction) { return Ray{origin, direction.Normalised()}; },
               Doc("a ray from `origin` along `direction` (made unit length)", {"origin", "direction"}))
      .Field("origin", &Ray::origin, "where the ray starts")
      .Field("direction", &Ray::direction, "the direction, unit length")
      .Method("GetPoint", &Ray::At, Doc("the point `distance` along the ray", {"distance"}));
  // The common base of the box, sphere and flat shapes. It is registered with the values because
  // RaycastHit below hands it out and the shapes come later.
  lua::Class<Collider>(state, "Collider", "what ray casts hit; the shapes derive from it")
      .Base<Component>()
      .Field("layer", &Collider::layer, "the physics layer (0..31) ray casts filter by; layer 2 is left out by default");
  // A hit is a record of the moment of the cast. Its point, normal and distance stay readable
  // after the collider is destroyed, but `collider` is a weak reference and then reads as nil.
  lua::Class<RaycastHit>(state, "RaycastHit", "where a ray cast hit a collider")
      .Field("point", &RaycastHit::point, "the world point hit")
      .Field("normal", &RaycastHit::normal, "the surface normal at the point")
      .Field("distance", &RaycastHit::distance, "the distance from the ray's origin")
      .Property("collider", [](const RaycastHit& h) { return h.collider.Get(); }, "the collider hit, or nil once destroyed")
      .Property("gameObject", &RaycastHit::Object, "the scene object of the collider hit");
  // Scripts see this class as Material. Setting `renderQueue` changes every object drawn with the
  // same material, so a change meant for one object needs a material of its own. The name can only
  // be read.
  lua::Class<DrawMaterial>(state, "Material", "how something is drawn; shared by everything drawn with it")
      .Property("name", [](const DrawMaterial& m) { return m.Name(); }, "the material's name")
      .Property("renderQueue", &DrawMaterial::RenderQueue, &DrawMaterial::SetRenderQueue,
                "the drawing queue: 2000 for opaque geometry, 3000 for transparent things; lower draws first");
}

void RegisterPlacements(lua::State& state) {
  // The local and world properties describe one position. Under an unrotated, unscaled parent at
  // (10, 0, 0), setting `position` to (12, 0, 0) makes `localPosition` (2, 0, 0).
  lua::Class<Placement>(state, "Placement", "where an object sits: position and scale relative to its parent")
      .Base<Component>()
      .Property("localPosition", &Placement::LocalPosition, &Placement::SetLocalPosition,
                "the position in the parent's space")
      .Property("localScale", &Placement::LocalScale, &Placement::SetLocalScale, "the scale relative to the parent")
      .Property("position", &Placement::WorldPosition, &Placement::SetWorldPosition,
                "the position in the world; setting it moves the object there");
  // `sizeDelta` adds to the span between the anchors. In a parent 200 wide, anchors at 0 and 1
  // with a delta of -20 give a width of 180, while coinciding anchors with a delta of 50 give 50.
  // The resulting `size` is read-only, so scripts resize through the anchors or the delta.
  lua::Class<LayoutRect>(state, "LayoutRect", "the placement of a UI object, laid out inside its parent's rectangle")
      .Base<Placement>()
      .Property("anchorMin", &LayoutRect::AnchorMin, &LayoutRect::SetAnchorMin,
                "the normalised point of the parent's rectangle the lower-left corner follows")
      .Property("anchorMax", &LayoutRect::AnchorMax, &LayoutRect::SetAnchorMax,
                "the normalised point of the parent's rectangle the upper-right corner follows")
      .Property("pivot", &LayoutRect::Pivot, &LayoutRect::SetPivot,
                "the normalised point of the rectangle itself that is its origin")
      .Property("anchoredPosition", &LayoutRect::AnchoredPosition, &LayoutRect::SetAnchoredPosition,
                "the pivot's offset from the anchors' reference point")
      .Property("sizeDelta", &LayoutRect::SizeDelta, &LayoutRect::SetSizeDelta,
                "the size beyond the anchors' span (the size itself when the anchors coincide)")
      .Property("size", &LayoutRect::Size, "the rectangle's size");
  // The two point conversions mirror each other: the z that WorldToScreenPoint returns is the
  // depth ScreenToWorldPoint needs to find the same point again. To pick objects under the
  // pointer, where no depth is known, ScreenPointToRay is the one to use.
  lua::Class<ViewCamera>(state, "ViewCamera", "a camera: projects the world onto the screen and back")
      .Base<Component>()
      .Property("orthographic", &ViewCamera::Orthographic, &ViewCamera::SetOrthographic,
                "true for an orthographic projection, false for perspective")
      .Property("fieldOfView", &ViewCamera::FieldOfView, &ViewCamera::SetFieldOfView,
                "the vertical view angle in degrees; angles outside 0..180 are refused")
      .Method("WorldToScreenPoint", &ViewCamera::WorldToScreenPoint,
              Doc("a world point on screen: pixels from the lower-left corner, z its distance in front", {"world"}))
      .Method("ScreenToWorldPoint", &ViewCamera::ScreenToWorldPoint,
              Doc("the world point at a screen point (pixels) and z distance in front", {"screen"}))
      .Method("ScreenPointToRay", &ViewCamera::ScreenPointToRay,
              Doc("the ray from the camera through a screen point in pixels", {"screen"}));
}

// Needs Visual, LayoutRect and Component registered first, for the text's base, the scroll view's
// content and the remaining bases.
void RegisterWidgets(lua::State& state) {
  lua::Class<TextWidget>(state, "TextWidget", "a text label drawn inside its object's rectangle")
      .Base<Visual>()
      .Property("text", [](const TextWidget& t) { return t.Text(); },
                [](TextWidget& t, std::string text) { t.SetText(std::move(text)); }, "the text shown")
      .Property("fontSize", &TextWidget::FontSize, &TextWidget::SetFontSize,
                "the font size in pixels; sizes below 1 are raised to 1")
      .Property("preferredWidth", &TextWidget::PreferredWidth, "the width of the widest line at the font size")
      .Property("preferredHeight", &TextWidget::PreferredHeight, "the height of all its lines at the font size");
  // Scripts must keep the id from AddClickAction if they want to remove the action later, as the
  // function itself is not accepted for removal. An error inside an action is thrown out of the
  // click that ran it, so it reaches a script that called Click.
  lua::Class<ButtonWidget>(state, "ButtonWidget", "a button: runs its click actions when clicked while interactable")
      .Base<Component>()
      .Property("interactable", &ButtonWidget::InteractableSelf, &ButtonWidget::SetInteractable,
                "its own switch; an `OpacityGroup` above can still turn it off")
      .Method("AddClickAction",
              [](ButtonWidget& b, lua::LuaFunction f) { return b.AddClickAction(ui_lua::Wrap<>(std::move(f))); },
              Doc("adds a function called on every click, after those added before; returns its id",
                  {"action: fun()"}))
      .Method("RemoveClickAction", &ButtonWidget::RemoveClickAction,
              Doc("removes the action with that id; false when there is none", {"id"}))
      .Method("Click", &ButtonWidget::Click,
              "clicks it: runs the actions when it is active, enabled and interactable; whether they ran");
  lua::Class<SliderWidget>(state, "SliderWidget", "a slider or progress bar with a value from 0 to 1")
      .Base<Component>()
      .Property("value", &SliderWidget::Value, &SliderWidget::SetValue,
                "the value, 0..1 (clamped); its fill follows it")
      .Property("interactable", &SliderWidget::Interactable, &SliderWidget::SetInteractable,
                "whether the pointer can change it");
  // The normalised positions run opposite ways in reading order: a list starts at vertical 1, its
  // top, but at horizontal 0, its left edge. While the content fits, both read 0, so a vertical 0
  // alone does not prove that the user has scrolled to the end.
  lua::Class<ScrollWidget>(state, "ScrollWidget", "a scroll view: moves its content rectangle inside the viewport by drags")
      .Base<Component>()
      .Property("content", &ScrollWidget::Content, &ScrollWidget::SetContent, "the rectangle that scrolls")
      .Property("verticalNormalizedPosition", &ScrollWidget::VerticalPosition, &ScrollWidget::SetVerticalPosition,
                "0 shows the content's bottom edge, 1 its top; 0 while the content fits")
      .Property("horizontalNormalizedPosition", &ScrollWidget::HorizontalPosition,
                &ScrollWidget::SetHorizontalPosition, "0 shows the content's left edge, 1 its right; 0 while the content fits")
      .Method("StopMovement", &ScrollWidget::StopMovement, "stops the inertial movement after a drag");
}

// The first live component on the object whose registered name (or C++ class name) is `name`.
Component* FindComponent(const SceneObject& object, const std::string& name) {
  const ComponentRegistry& registry = ComponentRegistry::Global();
  for (const auto& component : object.Components()) {
    // A destroyed component can still be in the list, and returning it would hide a live one of
    // the same type further on.
    if (!component->IsAlive()) continue;
    // Gives null for a component whose type is not registered for prefabs; such a component can
    // still be found by its class name.
    const ComponentTypeBase* type = registry.FindFor(*component);
    // typeid on the dereferenced component gives its actual class, and the comparison is exact.
    // Asking for a base such as "Visual" therefore does not match a PictureWidget by class name.
    if ((type != nullptr && type->Name() == name) || SimpleTypeName(typeid(*component)) == name) {
      // The object keeps ownership; Lua receives only a weak handle to the component.
      return component.get();
    }
  }
  return nullptr;
}

SceneObject* InstantiateAsset(const std::shared_ptr<Asset>& asset, SceneObject* parent) {
  // The cast also yields null for a null asset, so nil and an asset of another kind both end in
  // the error below.
  const auto* prefab = dynamic_cast<const PrefabAsset*>(asset.get());
  if (prefab == nullptr) {
    LogError("SceneObject.Instantiate: the asset is not a prefab");
    return nullptr;
  }
  InstantiateOptions options;
  options.parent = parent;
  // Lets references from the prefab to other assets be resolved through the bundle manager's
  // cache. CloneObject sets no resolver, since it copies an object that already exists.
  options.resolver = AssetBundleManager::CacheResolver();
  // The copy goes into the current engine's scene, so an engine must be running when a script
  // calls this.
  const InstantiateResult made = Instantiate(Engine::Current().GetScene(), *prefab, options);
  // A failure is logged, not thrown, and the root is returned either way. Scripts get the
  // documented nil only as long as a failed result carries a null root.
  if (!made) LogError("SceneObject.Instantiate: " + made.error);
  return made.root;
}

// Copies a live object with everything below it, in its present state and not as its prefab
// defined it. Errors carry the same prefix as for prefabs because scripts call both through
// SceneObject.Instantiate.
SceneObject* CloneObject(const SceneObject& original, SceneObject* parent) {
  InstantiateOptions options;
  options.parent = parent;
  const InstantiateResult made = Clone(original, options);
  if (!made) LogError("SceneObject.Instantiate: " + made.error);
  return made.root;
}

void RegisterObjectLookups(lua::State& state) {
  // Extends the SceneObject class that the engine types registered earlier, which is why no
  // description is given here.
  lua::Class<SceneObject>(state, "SceneObject")
      .Method("GetComponent", [](const SceneObject& o, std::string name) { return FindComponent(o, name); },
              lua::Doc("the first live component of that type name (\"PictureWidget\"), as its class, or nil",
                       {"typeName"}))
      .Method("AddComponent",
              [](SceneObject& o, std::string name) -> Component* {
                // Looks up registered prefab names only. A C++ class name that GetComponent would
                // accept is refused here unless it is also the registered name.
                const ComponentTypeBase* type = ComponentRegistry::Global().Find(name);
                if (type == nullptr) {
                  LogError("SceneObject.AddComponent: no component type " + name);
                  return nullptr;
                }
                return type->Create(o);
              },
              lua::Doc("adds a component of a prefab component type; nil, with an error logged, for an unknown type",
                       {"typeName"}))
      .Static("Instantiate", [](std::shared_ptr<Asset> prefab, SceneObject* parent) {
        // Instantiate is bound twice under one name, and the type of the first argument decides
        // between them: an asset comes here, a scene object goes to the binding below.
        return InstantiateAsset(prefab, parent);
      }, lua::Doc("makes a copy of a prefab asset under `parent` (nil: at the top); nil, with an error logged, "
                  "when that fails", {"prefab", "parent"}))
      .Static("Instantiate", [](SceneObject* original, SceneObject* parent) {
        // A null original returns nil without logging, whereas a null asset is logged as not being
        // a prefab.
        return original != nullptr ? CloneObject(*original, parent) : nullptr;
      }, lua::Doc("makes a copy of a scene object and everything below it under `parent` (nil: at the top)",
                  {"original", "parent"}));
}

}  // namespace

// The order follows the dependencies between classes: values and Collider, then placements, then
// the components with Visual and the collider shapes, then the widgets built on them. A new
// binding belongs after its base class. SceneObject and Component must exist before the first
// call.
void RegisterPlatformUiLua(lua::State& state) {
  RegisterValues(state);
  RegisterPlacements(state);
  RegisterPlatformComponentsLua(state);
  RegisterWidgets(state);
  RegisterObjectLookups(state);
}

}  // namespace quill
