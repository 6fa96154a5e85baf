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

// Textures cross into Lua with shared ownership, unlike the components below, so a script may hold
// the one it read from `sprite` or assign it to several pictures.
QUILL_LUA_OWNERSHIP(quill::platform::TextureAsset, Shared);

namespace quill {

namespace lua = platform::lua;
using namespace platform;

namespace {

// Registers bases ahead of what derives from them: Colour for the tint, then Visual, then
// PictureWidget. TextWidget, registered elsewhere, also builds on Visual.
void RegisterVisuals(lua::State& state) {
  // An omitted opacity becomes 1, so Colour(1, 0, 0) is opaque red while Colour() is opaque white.
  // Since colours are copied, changing a component of a colour read from a widget leaves the
  // widget as it was until the colour is assigned back.
  lua::Class<Colour>(state, "Colour", "a colour value: `Colour(r, g, b[, a])`, components 0..1")
      .Constructor<>("opaque white")
      .Factory([](double r, double g, double b, std::optional<double> a) { return Colour{r, g, b, a.value_or(1)}; },
               lua::Doc("a colour from its components (opacity 1 when left out)", {"r", "g", "b", "a"}))
      .Field("r", &Colour::r, "red, 0..1")
      .Field("g", &Colour::g, "green, 0..1")
      .Field("b", &Colour::b, "blue, 0..1")
      .Field("a", &Colour::a, "opacity, 0..1");
  lua::Class<Visual>(state, "Visual", "what pictures and texts share: a tint and whether the pointer stops at them")
      .Base<Component>()
      .Property("colour", &Visual::GetColour, &Visual::SetColour, "the tint (a `Colour`)")
      .Property("blocksPointer", &Visual::BlocksPointer, &Visual::SetBlocksPointer,
                "whether a press on the rectangle stops here");
  lua::Class<PictureWidget>(state, "PictureWidget",
                            "the rectangle filled with its sprite tinted by its colour, or its colour alone")
      .Base<Visual>()
      .Property("sprite", &PictureWidget::Sprite, &PictureWidget::SetSprite,
                "the texture drawn; nil draws the colour alone");
  // Derives from Component and not from Visual, so world drawables have no `colour` or
  // `blocksPointer` in Lua.
  lua::Class<Drawable>(state, "Drawable", "a mesh or sprite drawn in the world with its materials")
      .Base<Component>()
      .Property("sortOrder", &Drawable::SortOrder, &Drawable::SetSortOrder,
                "the drawing order among drawables; higher on top");
}

void RegisterLayers(lua::State& state) {
  // For a nested surface, `sortOrder` matters only together with `overrideSorting`, so a script
  // that wants a nested layer on top sets both.
  lua::Class<UiSurface>(state, "UiSurface", "the root of a UI layer drawn as one")
      .Base<Component>()
      .Property("sortOrder", &UiSurface::SortOrder, &UiSurface::SetSortOrder, "the layer's order; higher on top")
      .Property("overrideSorting", &UiSurface::OverridesSorting, &UiSurface::SetOverrideSorting,
                "whether a nested surface takes its own order")
      .Property("planeDistance", &UiSurface::PlaneDistance, &UiSurface::SetPlaneDistance,
                "the distance from the camera of a camera-mode surface");
  // With a reference of 1280 by 720 on a screen of 2560 by 720, fitting the width (match 0)
  // doubles the scale and fitting the height (match 1) leaves it at 1.
  lua::Class<ScreenFit>(state, "ScreenFit", "the scale of a UI surface on screen")
      .Base<Component>()
      .Property("referenceResolution", &ScreenFit::ReferenceResolution, &ScreenFit::SetReferenceResolution,
                "the screen size the layout was made for")
      .Property("match", &ScreenFit::Match, &ScreenFit::SetMatch,
                "0 fits the reference width, 1 its height, between mixes them");
  // Groups combine down the tree: a group at 0.5 inside another at 0.5 draws its contents at 0.25.
  // The two switches are separate, so turning off `interactable` disables the buttons below
  // without letting the pointer through.
  lua::Class<OpacityGroup>(state, "OpacityGroup", "opacity and pointer switches for the object and everything below")
      .Base<Component>()
      .Property("opacity", &OpacityGroup::Opacity, &OpacityGroup::SetOpacity,
                "multiplies the opacity of everything below, 0..1")
      .Property("interactable", &OpacityGroup::Interactable, &OpacityGroup::SetInteractable,
                "false turns off the buttons and inputs below")
      .Property("blocksPointer", &OpacityGroup::BlocksPointer, &OpacityGroup::SetBlocksPointer,
                "false lets the pointer pass through everything below");
  // Has no members; registering it lets GetComponent return it under its own type.
  lua::Class<ClipMask>(state, "ClipMask",
                       "shows what the object and everything below draw only inside the object's rectangle")
      .Base<Component>();
}

// The three shapes name Collider as their base, which RegisterValues registers, so that function
// has to run before this one.
void RegisterMotion(lua::State& state) {
  lua::Class<AnimationPlayer>(state, "AnimationPlayer", "named animation states (the prefab's `states`) with events")
      .Base<Component>()
      .Property("speed", &AnimationPlayer::Speed, &AnimationPlayer::SetSpeed, "the playback rate (1 = as authored)")
      .Property("isPlaying", &AnimationPlayer::IsPlaying, "whether a state is playing")
      .Method("Play", [](AnimationPlayer& a, std::string name, std::optional<double> normalisedTime) {
        // Without a start time the state plays from 0, its beginning. The time is normalised, so
        // 0.5 starts halfway through whatever the state's length in seconds.
        return a.Play(name, normalisedTime.value_or(0));
      }, lua::Doc("plays the named state from the given normalised time (default 0); false for an unknown state",
                  {"name", "normalisedTime"}))
      .Method("Stop", &AnimationPlayer::Stop, "stops playing")
      .Method("IsInState", &AnimationPlayer::IsInState,
              lua::Doc("whether the named state is the current one", {"name"}));
  // Centre and size are in local space, so the object's own placement and scale carry over to the
  // box that rays meet.
  lua::Class<BoxCollider>(state, "BoxCollider", "a box that ray casts hit, in the object's local space")
      .Base<Collider>()
      .Field("center", &BoxCollider::center, "the box's centre in local space")
      .Field("size", &BoxCollider::size, "the box's size in local space");
  // Using the largest axis keeps the shape a sphere under uneven scale: radius 0.5 on an object
  // scaled (1, 3, 2) gives a world radius of 1.5.
  lua::Class<SphereCollider>(state, "SphereCollider", "a sphere that ray casts hit, in the object's local space")
      .Base<Collider>()
      .Field("center", &SphereCollider::center, "the sphere's centre in local space")
      .Field("radius", &SphereCollider::radius, "the sphere's radius, scaled by the largest axis of the world scale");
  lua::Class<BoxCollider2D>(state, "BoxCollider2D",
                            "a flat rectangle in the object's XY plane that ray casts hit from either side")
      .Base<Collider>()
      .Field("offset", &BoxCollider2D::offset, "the rectangle's centre in local space")
      .Field("size", &BoxCollider2D::size, "the rectangle's size in local space");
}

}  // namespace

// Called by RegisterPlatformUiLua between the placements and the widgets. It relies on Component
// and Collider being registered already, and TextWidget relies on the Visual registered here.
void RegisterPlatformComponentsLua(lua::State& state) {
  RegisterVisuals(state);
  RegisterLayers(state);
  RegisterMotion(state);
}

}  // namespace quill
