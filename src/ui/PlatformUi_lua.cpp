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

QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);

namespace quill {

namespace lua = platform::lua;
using namespace platform;

namespace {

void RegisterValues(lua::State& state) {
  lua::Class<Vec2>(state, "Vec2")
      .Constructor<>()
      .Constructor<double, double>()
      .Field("x", &Vec2::x)
      .Field("y", &Vec2::y);
  lua::Class<Vec3>(state, "Vec3")
      .Constructor<>()
      .Constructor<double, double, double>()
      .Field("x", &Vec3::x)
      .Field("y", &Vec3::y)
      .Field("z", &Vec3::z);
  lua::Class<Ray>(state, "Ray")
      .Factory([](Vec3 origin, Vec3 direction) { return Ray{origin, direction.Normalised()}; })
      .Field("origin", &Ray::origin)
      .Field("direction", &Ray::direction)
      .Method("GetPoint", &Ray::At);
  lua::Class<Collider>(state, "Collider").Base<Component>().Field("layer", &Collider::layer);
  lua::Class<RaycastHit>(state, "RaycastHit")
      .Field("point", &RaycastHit::point)
      .Field("normal", &RaycastHit::normal)
      .Field("distance", &RaycastHit::distance)
      .Property("collider", [](const RaycastHit& h) { return h.collider.Get(); })
      .Property("gameObject", &RaycastHit::Object);
  lua::Class<DrawMaterial>(state, "Material")
      .Property("name", [](const DrawMaterial& m) { return m.Name(); })
      .Property("renderQueue", &DrawMaterial::RenderQueue, &DrawMaterial::SetRenderQueue);
}

void RegisterPlacements(lua::State& state) {
  lua::Class<Placement>(state, "Placement")
      .Base<Component>()
      .Property("localPosition", &Placement::LocalPosition, &Placement::SetLocalPosition)
      .Property("localScale", &Placement::LocalScale, &Placement::SetLocalScale)
      .Property("position", &Placement::WorldPosition, &Placement::SetWorldPosition);
  lua::Class<LayoutRect>(state, "LayoutRect")
      .Base<Placement>()
      .Property("anchorMin", &LayoutRect::AnchorMin, &LayoutRect::SetAnchorMin)
      .Property("anchorMax", &LayoutRect::AnchorMax, &LayoutRect::SetAnchorMax)
      .Property("pivot", &LayoutRect::Pivot, &LayoutRect::SetPivot)
      .Property("anchoredPosition", &LayoutRect::AnchoredPosition, &LayoutRect::SetAnchoredPosition)
      .Property("sizeDelta", &LayoutRect::SizeDelta, &LayoutRect::SetSizeDelta)
      .Property("size", &LayoutRect::Size);
  lua::Class<ViewCamera>(state, "ViewCamera")
      .Base<Component>()
      .Property("orthographic", &ViewCamera::Orthographic, &ViewCamera::SetOrthographic)
      .Property("fieldOfView", &ViewCamera::FieldOfView, &ViewCamera::SetFieldOfView)
      .Method("WorldToScreenPoint", &ViewCamera::WorldToScreenPoint)
      .Method("ScreenToWorldPoint", &ViewCamera::ScreenToWorldPoint)
      .Method("ScreenPointToRay", &ViewCamera::ScreenPointToRay);
}

void RegisterWidgets(lua::State& state) {
  lua::Class<TextWidget>(state, "TextWidget")
      .Base<Visual>()
      .Property("text", [](const TextWidget& t) { return t.Text(); },
                [](TextWidget& t, std::string text) { t.SetText(std::move(text)); })
      .Property("fontSize", &TextWidget::FontSize, &TextWidget::SetFontSize)
      .Property("preferredWidth", &TextWidget::PreferredWidth)
      .Property("preferredHeight", &TextWidget::PreferredHeight);
  lua::Class<ButtonWidget>(state, "ButtonWidget")
      .Base<Component>()
      .Property("interactable", &ButtonWidget::InteractableSelf, &ButtonWidget::SetInteractable)
      .Method("AddClickAction",
              [](ButtonWidget& b, lua::LuaFunction f) { return b.AddClickAction(ui_lua::Wrap<>(std::move(f))); })
      .Method("RemoveClickAction", &ButtonWidget::RemoveClickAction)
      .Method("Click", &ButtonWidget::Click);
  lua::Class<SliderWidget>(state, "SliderWidget")
      .Base<Component>()
      .Property("value", &SliderWidget::Value, &SliderWidget::SetValue)
      .Property("interactable", &SliderWidget::Interactable, &SliderWidget::SetInteractable);
  lua::Class<ScrollWidget>(state, "ScrollWidget")
      .Base<Component>()
      .Property("content", &ScrollWidget::Content, &ScrollWidget::SetContent)
      .Property("verticalNormalizedPosition", &ScrollWidget::VerticalPosition, &ScrollWidget::SetVerticalPosition)
      .Property("horizontalNormalizedPosition", &ScrollWidget::HorizontalPosition,
                &ScrollWidget::SetHorizontalPosition)
      .Method("StopMovement", &ScrollWidget::StopMovement);
}

// The first live component on the object whose registered name (or C++ class name) is `name`.
Component* FindComponent(const SceneObject& object, const std::string& name) {
  const ComponentRegistry& registry = ComponentRegistry::Global();
  for (const auto& component : object.Components()) {
    if (!component->IsAlive()) continue;
    const ComponentTypeBase* type = registry.FindFor(*component);
    if ((type != nullptr && type->Name() == name) || SimpleTypeName(typeid(*component)) == name) {
      return component.get();
    }
  }
  return nullptr;
}

SceneObject* InstantiateAsset(const std::shared_ptr<Asset>& asset, SceneObject* parent) {
  const auto* prefab = dynamic_cast<const PrefabAsset*>(asset.get());
  if (prefab == nullptr) {
    LogError("SceneObject.Instantiate: the asset is not a prefab");
    return nullptr;
  }
  InstantiateOptions options;
  options.parent = parent;
  options.resolver = AssetBundleManager::CacheResolver();
  const InstantiateResult made = Instantiate(Engine::Current().GetScene(), *prefab, options);
  if (!made) LogError("SceneObject.Instantiate: " + made.error);
  return made.root;
}

SceneObject* CloneObject(const SceneObject& original, SceneObject* parent) {
  InstantiateOptions options;
  options.parent = parent;
  const InstantiateResult made = Clone(original, options);
  if (!made) LogError("SceneObject.Instantiate: " + made.error);
  return made.root;
}

void RegisterObjectLookups(lua::State& state) {
  lua::Class<SceneObject>(state, "SceneObject")
      .Method("GetComponent", [](const SceneObject& o, std::string name) { return FindComponent(o, name); })
      .Method("AddComponent",
              [](SceneObject& o, std::string name) -> Component* {
                const ComponentTypeBase* type = ComponentRegistry::Global().Find(name);
                if (type == nullptr) {
                  LogError("SceneObject.AddComponent: no component type " + name);
                  return nullptr;
                }
                return type->Create(o);
              })
      .Static("Instantiate", [](std::shared_ptr<Asset> prefab, SceneObject* parent) {
        return InstantiateAsset(prefab, parent);
      })
      .Static("Instantiate", [](SceneObject* original, SceneObject* parent) {
        return original != nullptr ? CloneObject(*original, parent) : nullptr;
      });
}

}  // namespace

void RegisterPlatformUiLua(lua::State& state) {
  RegisterValues(state);
  RegisterPlacements(state);
  RegisterPlatformComponentsLua(state);
  RegisterWidgets(state);
  RegisterObjectLookups(state);
}

}  // namespace quill
