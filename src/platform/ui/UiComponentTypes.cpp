#include "platform/ui/UiComponentTypes.h"

#include "platform/bundle/Audio.h"
#include "platform/physics/Shapes.h"
#include "platform/bundle/Texture.h"
#include "platform/prefab/ComponentRegistry.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/Drawable.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform/ui/SoundSource.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiSurface.h"
#include "platform/ui/ViewCamera.h"

namespace quill::platform {

namespace {

using nlohmann::json;

template <class T>
ComponentType<T>& WithVisual(ComponentType<T>& type) {
  return type.template Property<Colour>("colour", &Visual::GetColour, &Visual::SetColour)
      .Describe("the tint (white leaves a sprite as it is)")
      .template Property<bool>("blocksPointer", &Visual::BlocksPointer, &Visual::SetBlocksPointer)
      .Describe("a press on the rectangle stops here instead of reaching what is below")
      .template Property<std::shared_ptr<DrawMaterial>>(
          "material", [](const T& v) { return v.HasOwnMaterial() ? v.Material() : nullptr; },
          &Visual::SetMaterial)
      .Describe("its own material; none uses the surface's default");
}

void AddPlacements(ComponentRegistry& registry) {
  ComponentType<Placement> placement("Placement");
  placement.About("the object's position, rotation and scale in its parent (objects outside the UI)");
  placement.Property<Vec3>("position", &Placement::LocalPosition, &Placement::SetLocalPosition)
      .Describe("position in the parent")
      .Property<Rotation>("rotation", &Placement::LocalRotation, &Placement::SetLocalRotation)
      .Describe("rotation in the parent")
      .Property<Vec3>("scale", &Placement::LocalScale, &Placement::SetLocalScale)
      .Describe("scale in the parent");
  registry.Add(std::move(placement));

  ComponentType<LayoutRect> rect("LayoutRect");
  rect.About("the object's rectangle inside its parent's (UI objects)");
  rect.Property<Vec2>("anchorMin", &LayoutRect::AnchorMin, &LayoutRect::SetAnchorMin)
      .Describe("lower-left anchor, as a fraction of the parent's rectangle")
      .Property<Vec2>("anchorMax", &LayoutRect::AnchorMax, &LayoutRect::SetAnchorMax)
      .Describe("upper-right anchor, as a fraction of the parent's rectangle")
      .Property<Vec2>("pivot", &LayoutRect::Pivot, &LayoutRect::SetPivot)
      .Describe("the point the rectangle is placed, rotated and scaled about, as a fraction of its size")
      .Property<Vec2>("anchoredPosition", &LayoutRect::AnchoredPosition, &LayoutRect::SetAnchoredPosition)
      .Describe("the pivot's offset from the anchors, in pixels")
      .Property<Vec2>("sizeDelta", &LayoutRect::SizeDelta, &LayoutRect::SetSizeDelta)
      .Describe("the size beyond the anchors' span, in pixels (the size itself when both anchors are equal)")
      .Property<double>(
          "z", [](const LayoutRect& r) { return r.LocalPosition().z; },
          [](LayoutRect& r, double z) {
            const Vec3 p = r.LocalPosition();
            r.SetLocalPosition({p.x, p.y, z});
          })
      .Describe("depth in the parent")
      .Property<Rotation>("rotation", &Placement::LocalRotation, &Placement::SetLocalRotation)
      .Describe("rotation in the parent")
      .Property<Vec3>("scale", &Placement::LocalScale, &Placement::SetLocalScale)
      .Describe("scale in the parent");
  registry.Add(std::move(rect));
}

void AddSurfaces(ComponentRegistry& registry) {
  ComponentType<UiSurface> surface("UiSurface");
  surface.About("the root of a UI layer drawn as one");
  surface.Property<int>("sortOrder", &UiSurface::SortOrder, &UiSurface::SetSortOrder)
      .Describe("the layer's order; higher on top")
      .Property<bool>("overrideSorting", &UiSurface::OverridesSorting, &UiSurface::SetOverrideSorting)
      .Describe("a nested surface takes its own order instead of its parent's")
      .Choice<SurfaceMode>("mode", &UiSurface::Mode, &UiSurface::SetMode,
                           {{"overlay", SurfaceMode::Overlay}, {"camera", SurfaceMode::Camera}})
      .Describe("drawn over the screen, or through a camera at a distance")
      .Property<ViewCamera*>("camera", &UiSurface::Camera, &UiSurface::SetCamera)
      .Describe("the camera of a camera-mode surface")
      .Property<double>("planeDistance", &UiSurface::PlaneDistance, &UiSurface::SetPlaneDistance)
      .Describe("the distance from the camera of a camera-mode surface");
  registry.Add(std::move(surface));

  ComponentType<ScreenFit> fit("ScreenFit");
  fit.About("the scale of a UI surface on screen");
  fit.Choice<FitMode>("mode", &ScreenFit::Mode, &ScreenFit::SetMode,
                      {{"constant", FitMode::ConstantScale}, {"reference", FitMode::MatchReference}})
      .Describe("a constant scale, or a scale fitted to a reference resolution")
      .Property<Vec2>("referenceResolution", &ScreenFit::ReferenceResolution, &ScreenFit::SetReferenceResolution)
      .Describe("the screen size the layout was made for")
      .Property<double>("match", &ScreenFit::Match, &ScreenFit::SetMatch)
      .Describe("0 fits the reference width, 1 its height, between mixes them")
      .Property<double>("constantScale", &ScreenFit::ConstantScale, &ScreenFit::SetConstantScale)
      .Describe("the scale in constant mode");
  registry.Add(std::move(fit));

  ComponentType<ViewCamera> camera("ViewCamera");
  camera.About("the camera the scene is drawn through");
  camera.Property<bool>("orthographic", &ViewCamera::Orthographic, &ViewCamera::SetOrthographic)
      .Describe("orthographic instead of perspective")
      .Property<double>("fieldOfView", &ViewCamera::FieldOfView, &ViewCamera::SetFieldOfView)
      .Describe("the vertical field of view, degrees (perspective)")
      .Property<double>("orthographicSize", &ViewCamera::OrthographicSize, &ViewCamera::SetOrthographicSize)
      .Describe("half the view's height in world units (orthographic)");
  registry.Add(std::move(camera));

  ComponentType<OpacityGroup> group("OpacityGroup");
  group.About("opacity and pointer switches for the object and everything below");
  group.Property<double>("opacity", &OpacityGroup::Opacity, &OpacityGroup::SetOpacity)
      .Describe("multiplies the opacity of everything below, 0..1")
      .Property<bool>("interactable", &OpacityGroup::Interactable, &OpacityGroup::SetInteractable)
      .Describe("false turns off the buttons and inputs below")
      .Property<bool>("blocksPointer", &OpacityGroup::BlocksPointer, &OpacityGroup::SetBlocksPointer)
      .Describe("false lets the pointer pass through everything below")
      .Property<bool>("ignoreParentGroups", &OpacityGroup::IgnoresParentGroups,
                      &OpacityGroup::SetIgnoresParentGroups)
      .Describe("ignores the groups above it");
  registry.Add(std::move(group));

  ComponentType<ClipMask> mask("ClipMask");
  mask.About("shows what the object and everything below draw only inside its rectangle, and lets the pointer reach them only there; put one on a scroll view's viewport");
  mask.Property<bool>("enabled", &ClipMask::Enabled, &ClipMask::SetEnabled)
      .Describe("whether the mask clips");
  registry.Add(std::move(mask));
}

void AddWidgets(ComponentRegistry& registry) {
  ComponentType<PictureWidget> picture("PictureWidget");
  picture.About("the rectangle filled with its sprite tinted by its colour, or its colour alone");
  WithVisual(picture).Property<std::shared_ptr<TextureAsset>>("sprite", &PictureWidget::Sprite,
                                                              &PictureWidget::SetSprite)
      .Describe("the picture, by package path");
  registry.Add(std::move(picture));

  ComponentType<TextWidget> text("TextWidget");
  text.About("a text label in the rectangle");
  WithVisual(text)
      .Property<std::string>("text", &TextWidget::Text, &TextWidget::SetText)
      .Describe("the text shown")
      .Property<int>("fontSize", &TextWidget::FontSize, &TextWidget::SetFontSize)
      .Describe("the font size in pixels")
      .Choice<HorizontalAlignment>("horizontalAlignment", &TextWidget::Horizontal, &TextWidget::SetHorizontal,
                                   {{"left", HorizontalAlignment::Left},
                                    {"centre", HorizontalAlignment::Centre},
                                    {"right", HorizontalAlignment::Right}})
      .Describe("where lines sit across the rectangle")
      .Choice<VerticalAlignment>("verticalAlignment", &TextWidget::Vertical, &TextWidget::SetVertical,
                                 {{"top", VerticalAlignment::Top},
                                  {"middle", VerticalAlignment::Middle},
                                  {"bottom", VerticalAlignment::Bottom}})
      .Describe("where the text block sits down the rectangle")
      .Property<bool>("wrap", &TextWidget::Wrap, &TextWidget::SetWrap)
      .Describe("breaks lines at the rectangle's width");
  registry.Add(std::move(text));

  ComponentType<SliderWidget> slider("SliderWidget");
  slider.About("a bar whose fill rectangle spans the value");
  slider.Property<float>("value", &SliderWidget::Value, &SliderWidget::SetValueSilently)
      .Describe("the position, 0..1")
      .Property<bool>("interactable", &SliderWidget::Interactable, &SliderWidget::SetInteractable)
      .Describe("whether dragging moves it")
      .Property<LayoutRect*>("fill", &SliderWidget::FillRect, &SliderWidget::SetFillRect)
      .Describe("the rectangle that spans the value");
  registry.Add(std::move(slider));

  ComponentType<ButtonWidget> button("ButtonWidget");
  button.About("a button; its state colour tints the visuals on its object");
  button.Property<bool>("interactable", &ButtonWidget::InteractableSelf, &ButtonWidget::SetInteractable)
      .Describe("whether it takes clicks")
      .Choice<ButtonTransition>("transition", &ButtonWidget::Transition, &ButtonWidget::SetTransition,
                                {{"none", ButtonTransition::None},
                                 {"tint", ButtonTransition::Tint},
                                 {"scale", ButtonTransition::Scale}})
      .Describe("how a press shows: no change, a tint, or a scale")
      .Property<double>("pressedScale", &ButtonWidget::PressedScale, &ButtonWidget::SetPressedScale)
      .Describe("the scale while pressed (scale transition)");
  registry.Add(std::move(button));

  ComponentType<ScrollWidget> scroll("ScrollWidget");
  scroll.About("drags its content inside its viewport");
  scroll.Property<LayoutRect*>("content", &ScrollWidget::Content, &ScrollWidget::SetContent)
      .Describe("the rectangle that moves")
      .Property<LayoutRect*>("viewport", &ScrollWidget::Viewport, &ScrollWidget::SetViewport)
      .Describe("the rectangle it moves inside (put a ClipMask on it)")
      .Property<bool>("horizontal", &ScrollWidget::Horizontal, &ScrollWidget::SetHorizontal)
      .Describe("scrolls sideways")
      .Property<bool>("vertical", &ScrollWidget::Vertical, &ScrollWidget::SetVertical)
      .Describe("scrolls up and down")
      .Property<bool>("inertia", &ScrollWidget::Inertia, &ScrollWidget::SetInertia)
      .Describe("keeps moving after a drag")
      .Property<double>("decelerationRate", &ScrollWidget::DecelerationRate, &ScrollWidget::SetDecelerationRate)
      .Describe("the fraction of speed kept per second with inertia");
  registry.Add(std::move(scroll));
}

// "states": [{"name": "bj_load", "length": 1, "loop": true,
//             "events": [{"time": 0.5, "function": "OnShown", "argument": ""}]}]
void ReadStates(AnimationPlayer& player, const json& value, LoadContext& context) {
  // A value of the wrong kind adds no states and leaves the player as it was. A proper list is
  // added to the player without clearing it first.
  if (!value.is_array()) {
    context.Warn("'states' is not a list");
    return;
  }
  for (const json& entry : value) {
    // The order of the tests matters: [] on a const json is undefined for a missing key, so
    // contains has to come before it. One bad entry costs only itself: in [{"length": 2}, {"name":
    // "idle"}] the first is warned about and skipped, the second still loads.
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      context.Warn("a state needs a name");
      continue;
    }
    AnimationState state;
    state.name = entry["name"].get<std::string>();
    // Two fallbacks work together here: value() supplies the default when the key is absent, and
    // value_or supplies it when the codec cannot read what is there. So {"name": "idle"} alone
    // becomes a state of length 1 that does not loop and has no events.
    state.length = PropertyCodec<double>::Read(entry.value("length", json(1.0)), context).value_or(1.0);
    state.loop = PropertyCodec<bool>::Read(entry.value("loop", json(false)), context).value_or(false);
    const json events = entry.value("events", json::array());
    // An "events" value that is not a list counts as empty, without a warning, and the state
    // itself is still added. The conditional yields a temporary json, which the range-for keeps
    // alive until the loop ends.
    for (const json& e : events.is_array() ? events : json::array()) {
      // Entries that are not objects are dropped silently, whereas a state without a name gets a
      // warning. Calling value() on them would throw.
      if (!e.is_object()) continue;
      AnimationEvent event;
      event.time = PropertyCodec<double>::Read(e.value("time", json(0.0)), context).value_or(0.0);
      event.function = PropertyCodec<std::string>::Read(e.value("function", json("")), context).value_or("");
      event.argument = PropertyCodec<std::string>::Read(e.value("argument", json("")), context).value_or("");
      state.events.push_back(std::move(event));
    }
    // The state is handed over only when its events are complete, because it is moved from here.
    player.AddState(std::move(state));
  }
}

// Counterpart of ReadStates, using the same keys so that its output can be read back. Fields are
// written even when they equal the reader's defaults. The SaveContext goes unused, since states
// hold only plain values and no references.
json WriteStates(const AnimationPlayer& player, SaveContext&) {
  // Starts as an explicit array because a default json is null: a player without states then
  // writes [], which ReadStates accepts, while null would draw its warning.
  json states = json::array();
  for (const AnimationState& state : player.States()) {
    json events = json::array();
    for (const auto& e : state.events) {
      // The JSON library turns a braced list of pairs that each begin with a string into an
      // object, so this appends {"time": ..., "function": ..., "argument": ...} and not nested
      // arrays.
      events.push_back({{"time", e.time}, {"function", e.function}, {"argument", e.argument}});
    }
    states.push_back({{"name", state.name}, {"length", state.length}, {"loop", state.loop}, {"events", events}});
  }
  return states;
}

void AddMedia(ComponentRegistry& registry) {
  ComponentType<AnimationPlayer> animation("AnimationPlayer");
  animation.About("named animation states with events");
  animation.Custom("states", ReadStates, WriteStates)
      .Describe("a list of `{\"name\", \"length\" (seconds, default 1), \"loop\" (default false), \"events\": [{\"time\", \"function\", \"argument\"}]}`")
      .Property<std::string>("defaultState", &AnimationPlayer::DefaultState, &AnimationPlayer::SetDefaultState)
      .Describe("the state played on start")
      .Property<double>("speed", &AnimationPlayer::Speed, &AnimationPlayer::SetSpeed)
      .Describe("the playback rate");
  registry.Add(std::move(animation));

  ComponentType<SoundSource> sound("SoundSource");
  sound.About("plays an audio clip");
  sound.Property<std::shared_ptr<AudioAsset>>("clip", &SoundSource::Clip, &SoundSource::SetClip)
      .Describe("the clip, by package path")
      .Property<bool>("loop", &SoundSource::Loop, &SoundSource::SetLoop)
      .Describe("starts again at the end")
      .Property<bool>("mute", &SoundSource::Mute, &SoundSource::SetMute)
      .Describe("silenced")
      .Property<double>("volume", &SoundSource::Volume, &SoundSource::SetVolume)
      .Describe("the volume, 0..1")
      .Property<bool>("playOnStart", &SoundSource::PlayOnStart, &SoundSource::SetPlayOnStart)
      .Describe("plays when the object starts")
      .Property<double>("spatialBlend", &SoundSource::SpatialBlend, &SoundSource::SetSpatialBlend)
      .Describe("0 plain, 1 placed in the world");
  registry.Add(std::move(sound));

  ComponentType<Drawable> drawable("Drawable");
  drawable.About("a mesh or sprite drawn in the world with its materials");
  drawable
      .Custom(
          "materials",
          [](Drawable& d, const json& value, LoadContext& context) {
            if (!value.is_array()) return context.Warn("'materials' is not a list");
            Drawable::MaterialList list;
            for (const json& entry : value) list.push_back(context.ResolveMaterial(entry));
            d.SetSharedMaterials(std::move(list));
          },
          [](const Drawable& d, SaveContext& context) {
            json list = json::array();
            for (const auto& m : d.SharedMaterials()) list.push_back(context.MaterialRef(m));
            return list;
          })
      .Describe("a list of materials (names in the prefab's `materials` table, or inline ones)")
      .Property<int>("sortOrder", &Drawable::SortOrder, &Drawable::SetSortOrder)
      .Describe("the drawing order among drawables; higher on top");
  registry.Add(std::move(drawable));
}

void AddColliders(ComponentRegistry& registry) {
  ComponentType<BoxCollider> box("BoxCollider");
  // Colliders expose plain data members, so small lambdas stand in for accessor functions. Values
  // are stored as given, with no range check on the way.
  box.Property<Vec3>("center", [](const BoxCollider& c) { return c.center; }, [](BoxCollider& c, Vec3 v) { c.center = v; })
      .Property<Vec3>("size", [](const BoxCollider& c) { return c.size; }, [](BoxCollider& c, Vec3 v) { c.size = v; })
      .Property<int>("layer", [](const BoxCollider& c) { return c.layer; }, [](BoxCollider& c, int v) { c.layer = v; });
  registry.Add(std::move(box));
  ComponentType<SphereCollider> sphere("SphereCollider");
  sphere.Property<Vec3>("center", [](const SphereCollider& c) { return c.center; }, [](SphereCollider& c, Vec3 v) { c.center = v; })
      .Property<double>("radius", [](const SphereCollider& c) { return c.radius; }, [](SphereCollider& c, double v) { c.radius = v; })
      .Property<int>("layer", [](const SphereCollider& c) { return c.layer; }, [](SphereCollider& c, int v) { c.layer = v; });
  registry.Add(std::move(sphere));
  ComponentType<BoxCollider2D> flat("BoxCollider2D");
  // The 2D box works with Vec2 and names its displacement "offset", where the 3D shapes use
  // "center".
  flat.Property<Vec2>("offset", [](const BoxCollider2D& c) { return c.offset; }, [](BoxCollider2D& c, Vec2 v) { c.offset = v; })
      .Property<Vec2>("size", [](const BoxCollider2D& c) { return c.size; }, [](BoxCollider2D& c, Vec2 v) { c.size = v; })
      .Property<int>("layer", [](const BoxCollider2D& c) { return c.layer; }, [](BoxCollider2D& c, int v) { c.layer = v; });
  registry.Add(std::move(flat));
}

}  // namespace

// The groups do not depend on one another, as each only adds its own types. A second call on the
// same registry would hand it each type again.
void RegisterPlatformComponentTypes(ComponentRegistry& registry) {
  AddColliders(registry);
  AddPlacements(registry);
  AddSurfaces(registry);
  AddWidgets(registry);
  AddMedia(registry);
}

}  // namespace quill::platform
