// The drawing, layout and physics components a prefab can carry, each a class of its own, so that
// GetComponent hands scripts the real type (a PictureWidget, not a plain Component) and the
// services that take one accept it. Colours are values (copied); components are weak handles.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/bundle/Texture.h"
#include "platform/lua/Lua.h"
#include "platform/physics/Shapes.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/Drawable.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiSurface.h"
#include "platform/ui/Visual.h"
#include "ui/LuaExports.h"

QUILL_LUA_OWNERSHIP(quill::platform::TextureAsset, Shared);

namespace quill {

namespace lua = platform::lua;
using namespace platform;

namespace {

void RegisterVisuals(lua::State& state) {
  lua::Class<Colour>(state, "Colour")
      .Constructor<>()
      .Factory([](double r, double g, double b, std::optional<double> a) { return Colour{r, g, b, a.value_or(1)}; })
      .Field("r", &Colour::r)
      .Field("g", &Colour::g)
      .Field("b", &Colour::b)
      .Field("a", &Colour::a);
  lua::Class<Visual>(state, "Visual")
      .Base<Component>()
      .Property("colour", &Visual::GetColour, &Visual::SetColour)
      .Property("blocksPointer", &Visual::BlocksPointer, &Visual::SetBlocksPointer);
  lua::Class<PictureWidget>(state, "PictureWidget")
      .Base<Visual>()
      .Property("sprite", &PictureWidget::Sprite, &PictureWidget::SetSprite);
  lua::Class<Drawable>(state, "Drawable")
      .Base<Component>()
      .Property("sortOrder", &Drawable::SortOrder, &Drawable::SetSortOrder);
}

void RegisterLayers(lua::State& state) {
  lua::Class<UiSurface>(state, "UiSurface")
      .Base<Component>()
      .Property("sortOrder", &UiSurface::SortOrder, &UiSurface::SetSortOrder)
      .Property("overrideSorting", &UiSurface::OverridesSorting, &UiSurface::SetOverrideSorting)
      .Property("planeDistance", &UiSurface::PlaneDistance, &UiSurface::SetPlaneDistance);
  lua::Class<ScreenFit>(state, "ScreenFit")
      .Base<Component>()
      .Property("referenceResolution", &ScreenFit::ReferenceResolution, &ScreenFit::SetReferenceResolution)
      .Property("match", &ScreenFit::Match, &ScreenFit::SetMatch);
  lua::Class<OpacityGroup>(state, "OpacityGroup")
      .Base<Component>()
      .Property("opacity", &OpacityGroup::Opacity, &OpacityGroup::SetOpacity)
      .Property("interactable", &OpacityGroup::Interactable, &OpacityGroup::SetInteractable)
      .Property("blocksPointer", &OpacityGroup::BlocksPointer, &OpacityGroup::SetBlocksPointer);
  lua::Class<ClipMask>(state, "ClipMask").Base<Component>();
}

void RegisterMotion(lua::State& state) {
  lua::Class<AnimationPlayer>(state, "AnimationPlayer")
      .Base<Component>()
      .Property("speed", &AnimationPlayer::Speed, &AnimationPlayer::SetSpeed)
      .Property("isPlaying", &AnimationPlayer::IsPlaying)
      .Method("Play", [](AnimationPlayer& a, std::string name, std::optional<double> normalisedTime) {
        return a.Play(name, normalisedTime.value_or(0));
      })
      .Method("Stop", &AnimationPlayer::Stop)
      .Method("IsInState", &AnimationPlayer::IsInState);
  lua::Class<BoxCollider>(state, "BoxCollider")
      .Base<Collider>()
      .Field("center", &BoxCollider::center)
      .Field("size", &BoxCollider::size);
  lua::Class<SphereCollider>(state, "SphereCollider")
      .Base<Collider>()
      .Field("center", &SphereCollider::center)
      .Field("radius", &SphereCollider::radius);
  lua::Class<BoxCollider2D>(state, "BoxCollider2D")
      .Base<Collider>()
      .Field("offset", &BoxCollider2D::offset)
      .Field("size", &BoxCollider2D::size);
}

}  // namespace

void RegisterPlatformComponentsLua(lua::State& state) {
  RegisterVisuals(state);
  RegisterLayers(state);
  RegisterMotion(state);
}

}  // namespace quill
