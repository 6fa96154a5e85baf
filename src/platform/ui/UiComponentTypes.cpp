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
      .template Property<bool>("blocksPointer", &Visual::BlocksPointer, &Visual::SetBlocksPointer)
      .template Property<std::shared_ptr<DrawMaterial>>(
          "material", [](const T& v) { return v.HasOwnMaterial() ? v.Material() : nullptr; },
          &Visual::SetMaterial);
}

void AddPlacements(ComponentRegistry& registry) {
  ComponentType<Placement> placement("Placement");
  placement.Property<Vec3>("position", &Placement::LocalPosition, &Placement::SetLocalPosition)
      .Property<Rotation>("rotation", &Placement::LocalRotation, &Placement::SetLocalRotation)
      .Property<Vec3>("scale", &Placement::LocalScale, &Placement::SetLocalScale);
  registry.Add(std::move(placement));

  ComponentType<LayoutRect> rect("LayoutRect");
  rect.Property<Vec2>("anchorMin", &LayoutRect::AnchorMin, &LayoutRect::SetAnchorMin)
      .Property<Vec2>("anchorMax", &LayoutRect::AnchorMax, &LayoutRect::SetAnchorMax)
      .Property<Vec2>("pivot", &LayoutRect::Pivot, &LayoutRect::SetPivot)
      .Property<Vec2>("anchoredPosition", &LayoutRect::AnchoredPosition, &LayoutRect::SetAnchoredPosition)
      .Property<Vec2>("sizeDelta", &LayoutRect::SizeDelta, &LayoutRect::SetSizeDelta)
      .Property<double>(
          "z", [](const LayoutRect& r) { return r.LocalPosition().z; },
          [](LayoutRect& r, double z) {
            const Vec3 p = r.LocalPosition();
            r.SetLocalPosition({p.x, p.y, z});
          })
      .Property<Rotation>("rotation", &Placement::LocalRotation, &Placement::SetLocalRotation)
      .Property<Vec3>("scale", &Placement::LocalScale, &Placement::SetLocalScale);
  registry.Add(std::move(rect));
}

void AddSurfaces(ComponentRegistry& registry) {
  ComponentType<UiSurface> surface("UiSurface");
  surface.Property<int>("sortOrder", &UiSurface::SortOrder, &UiSurface::SetSortOrder)
      .Property<bool>("overrideSorting", &UiSurface::OverridesSorting, &UiSurface::SetOverrideSorting)
      .Choice<SurfaceMode>("mode", &UiSurface::Mode, &UiSurface::SetMode,
                           {{"overlay", SurfaceMode::Overlay}, {"camera", SurfaceMode::Camera}})
      .Property<ViewCamera*>("camera", &UiSurface::Camera, &UiSurface::SetCamera)
      .Property<double>("planeDistance", &UiSurface::PlaneDistance, &UiSurface::SetPlaneDistance);
  registry.Add(std::move(surface));

  ComponentType<ScreenFit> fit("ScreenFit");
  fit.Choice<FitMode>("mode", &ScreenFit::Mode, &ScreenFit::SetMode,
                      {{"constant", FitMode::ConstantScale}, {"reference", FitMode::MatchReference}})
      .Property<Vec2>("referenceResolution", &ScreenFit::ReferenceResolution, &ScreenFit::SetReferenceResolution)
      .Property<double>("match", &ScreenFit::Match, &ScreenFit::SetMatch)
      .Property<double>("constantScale", &ScreenFit::ConstantScale, &ScreenFit::SetConstantScale);
  registry.Add(std::move(fit));

  ComponentType<ViewCamera> camera("ViewCamera");
  camera.Property<bool>("orthographic", &ViewCamera::Orthographic, &ViewCamera::SetOrthographic)
      .Property<double>("fieldOfView", &ViewCamera::FieldOfView, &ViewCamera::SetFieldOfView)
      .Property<double>("orthographicSize", &ViewCamera::OrthographicSize, &ViewCamera::SetOrthographicSize);
  registry.Add(std::move(camera));

  ComponentType<OpacityGroup> group("OpacityGroup");
  group.Property<double>("opacity", &OpacityGroup::Opacity, &OpacityGroup::SetOpacity)
      .Property<bool>("interactable", &OpacityGroup::Interactable, &OpacityGroup::SetInteractable)
      .Property<bool>("blocksPointer", &OpacityGroup::BlocksPointer, &OpacityGroup::SetBlocksPointer)
      .Property<bool>("ignoreParentGroups", &OpacityGroup::IgnoresParentGroups,
                      &OpacityGroup::SetIgnoresParentGroups);
  registry.Add(std::move(group));

  ComponentType<ClipMask> mask("ClipMask");
  mask.Property<bool>("enabled", &ClipMask::Enabled, &ClipMask::SetEnabled);
  registry.Add(std::move(mask));
}

void AddWidgets(ComponentRegistry& registry) {
  ComponentType<PictureWidget> picture("PictureWidget");
  WithVisual(picture).Property<std::shared_ptr<TextureAsset>>("sprite", &PictureWidget::Sprite,
                                                              &PictureWidget::SetSprite);
  registry.Add(std::move(picture));

  ComponentType<TextWidget> text("TextWidget");
  WithVisual(text)
      .Property<std::string>("text", &TextWidget::Text, &TextWidget::SetText)
      .Property<int>("fontSize", &TextWidget::FontSize, &TextWidget::SetFontSize)
      .Choice<HorizontalAlignment>("horizontalAlignment", &TextWidget::Horizontal, &TextWidget::SetHorizontal,
                                   {{"left", HorizontalAlignment::Left},
                                    {"centre", HorizontalAlignment::Centre},
                                    {"right", HorizontalAlignment::Right}})
      .Choice<VerticalAlignment>("verticalAlignment", &TextWidget::Vertical, &TextWidget::SetVertical,
                                 {{"top", VerticalAlignment::Top},
                                  {"middle", VerticalAlignment::Middle},
                                  {"bottom", VerticalAlignment::Bottom}})
      .Property<bool>("wrap", &TextWidget::Wrap, &TextWidget::SetWrap);
  registry.Add(std::move(text));

  ComponentType<SliderWidget> slider("SliderWidget");
  slider.Property<float>("value", &SliderWidget::Value, &SliderWidget::SetValueSilently)
      .Property<bool>("interactable", &SliderWidget::Interactable, &SliderWidget::SetInteractable)
      .Property<LayoutRect*>("fill", &SliderWidget::FillRect, &SliderWidget::SetFillRect);
  registry.Add(std::move(slider));

  ComponentType<ButtonWidget> button("ButtonWidget");
  button.Property<bool>("interactable", &ButtonWidget::InteractableSelf, &ButtonWidget::SetInteractable)
      .Choice<ButtonTransition>("transition", &ButtonWidget::Transition, &ButtonWidget::SetTransition,
                                {{"none", ButtonTransition::None},
                                 {"tint", ButtonTransition::Tint},
                                 {"scale", ButtonTransition::Scale}})
      .Property<double>("pressedScale", &ButtonWidget::PressedScale, &ButtonWidget::SetPressedScale);
  registry.Add(std::move(button));

  ComponentType<ScrollWidget> scroll("ScrollWidget");
  scroll.Property<LayoutRect*>("content", &ScrollWidget::Content, &ScrollWidget::SetContent)
      .Property<LayoutRect*>("viewport", &ScrollWidget::Viewport, &ScrollWidget::SetViewport)
      .Property<bool>("horizontal", &ScrollWidget::Horizontal, &ScrollWidget::SetHorizontal)
      .Property<bool>("vertical", &ScrollWidget::Vertical, &ScrollWidget::SetVertical)
      .Property<bool>("inertia", &ScrollWidget::Inertia, &ScrollWidget::SetInertia)
      .Property<double>("decelerationRate", &ScrollWidget::DecelerationRate, &ScrollWidget::SetDecelerationRate);
  registry.Add(std::move(scroll));
}

// "states": [{"name": "bj_load", "length": 1, "loop": true,
//             "events": [{"time": 0.5, "function": "OnShown", "argument": ""}]}]
void ReadStates(AnimationPlayer& player, const json& value, LoadContext& context) {
  if (!value.is_array()) {
    context.Warn("'states' is not a list");
    return;
  }
  for (const json& entry : value) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string()) {
      context.Warn("a state needs a name");
      continue;
    }
    AnimationState state;
    state.name = entry["name"].get<std::string>();
    state.length = PropertyCodec<double>::Read(entry.value("length", json(1.0)), context).value_or(1.0);
    state.loop = PropertyCodec<bool>::Read(entry.value("loop", json(false)), context).value_or(false);
    const json events = entry.value("events", json::array());
    for (const json& e : events.is_array() ? events : json::array()) {
      if (!e.is_object()) continue;
      AnimationEvent event;
      event.time = PropertyCodec<double>::Read(e.value("time", json(0.0)), context).value_or(0.0);
      event.function = PropertyCodec<std::string>::Read(e.value("function", json("")), context).value_or("");
      event.argument = PropertyCodec<std::string>::Read(e.value("argument", json("")), context).value_or("");
      state.events.push_back(std::move(event));
    }
    player.AddState(std::move(state));
  }
}

json WriteStates(const AnimationPlayer& player, SaveContext&) {
  json states = json::array();
  for (const AnimationState& state : player.States()) {
    json events = json::array();
    for (const auto& e : state.events) {
      events.push_back({{"time", e.time}, {"function", e.function}, {"argument", e.argument}});
    }
    states.push_back({{"name", state.name}, {"length", state.length}, {"loop", state.loop}, {"events", events}});
  }
  return states;
}

void AddMedia(ComponentRegistry& registry) {
  ComponentType<AnimationPlayer> animation("AnimationPlayer");
  animation.Custom("states", ReadStates, WriteStates)
      .Property<std::string>("defaultState", &AnimationPlayer::DefaultState, &AnimationPlayer::SetDefaultState)
      .Property<double>("speed", &AnimationPlayer::Speed, &AnimationPlayer::SetSpeed);
  registry.Add(std::move(animation));

  ComponentType<SoundSource> sound("SoundSource");
  sound.Property<std::shared_ptr<AudioAsset>>("clip", &SoundSource::Clip, &SoundSource::SetClip)
      .Property<bool>("loop", &SoundSource::Loop, &SoundSource::SetLoop)
      .Property<bool>("mute", &SoundSource::Mute, &SoundSource::SetMute)
      .Property<double>("volume", &SoundSource::Volume, &SoundSource::SetVolume)
      .Property<bool>("playOnStart", &SoundSource::PlayOnStart, &SoundSource::SetPlayOnStart)
      .Property<double>("spatialBlend", &SoundSource::SpatialBlend, &SoundSource::SetSpatialBlend);
  registry.Add(std::move(sound));

  ComponentType<Drawable> drawable("Drawable");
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
      .Property<int>("sortOrder", &Drawable::SortOrder, &Drawable::SetSortOrder);
  registry.Add(std::move(drawable));
}

void AddColliders(ComponentRegistry& registry) {
  ComponentType<BoxCollider> box("BoxCollider");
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
  flat.Property<Vec2>("offset", [](const BoxCollider2D& c) { return c.offset; }, [](BoxCollider2D& c, Vec2 v) { c.offset = v; })
      .Property<Vec2>("size", [](const BoxCollider2D& c) { return c.size; }, [](BoxCollider2D& c, Vec2 v) { c.size = v; })
      .Property<int>("layer", [](const BoxCollider2D& c) { return c.layer; }, [](BoxCollider2D& c, int v) { c.layer = v; });
  registry.Add(std::move(flat));
}

}  // namespace

void RegisterPlatformComponentTypes(ComponentRegistry& registry) {
  AddColliders(registry);
  AddPlacements(registry);
  AddSurfaces(registry);
  AddWidgets(registry);
  AddMedia(registry);
}

}  // namespace quill::platform
