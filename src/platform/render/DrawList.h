#pragma once
// What one frame of the UI looks like: the visible pictures and texts of a scene as a list of
// things to draw, back to front, in frame pixels (origin at the top-left corner, y downward).
//
// Order: lower effective sorting orders first; within one order, scene order, depth first (an
// object before its children), as the pointer's hit test sees it, so what is drawn on top is what
// a press hits. Something is drawn when its object is active, its component enabled, it sits
// below an enabled UiSurface, it has a LayoutRect, and its opacity (colour alpha times group
// opacity) is above zero.
//
//   picture   its rectangle, filled with its sprite tinted by its colour, or with its colour alone
//             when it has no sprite (or the sprite's pixels have been released)
//   text      its lines in its colour and alignment, at its font size times the rectangle's scale
//             on screen (a rotated text is drawn upright in the rectangle's bounds), a wrapping
//             text broken to the rectangle's width on screen; when its
//             material has a texture in kDetailTexture, the letters' colour is multiplied by that
//             texture laid over the rectangle's bounds at the property's offset and scale, repeated
//             (a gradient or shine that moves when the offset does)
// A button's state colour (Tint transition) multiplies the colours of the visuals on its own
// object. Below a ClipMask an item carries the mask's clip box (nested masks intersected) and
// shows only inside it; an item whose rectangle lies wholly outside its clip box is left out.
// Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Screen.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/Vector.h"

namespace quill::platform {
class Scene;
class SceneObject;
class TextureAsset;
}  // namespace quill::platform

namespace quill::platform::render {

enum class DrawKind { Picture, Text };

// The material property whose texture colours a text's letters.
inline constexpr const char* kDetailTexture = "_DetailTex";

struct DrawItem {
  DrawKind kind = DrawKind::Picture;
  // The rectangle's corners in frame pixels: lower-left, upper-left, upper-right, lower-right of
  // the rectangle as laid out (on screen the "lower" corners are the larger y).
  std::array<Vec2, 4> corners;
  // Colour with the opacity in alpha, each channel 0..1.
  Colour colour;
  std::shared_ptr<TextureAsset> texture;  // pictures; null: a plain colour
  std::string text;                       // texts
  std::shared_ptr<TextureAsset> detail;   // texts: the detail texture, or null
  Vec2 detailOffset;
  Vec2 detailScale{1, 1};
  int fontSize = 0;                       // texts: pixels on screen
  double wrapWidth = 0;                   // texts: break lines to this many pixels (0: never)
  HorizontalAlignment horizontal = HorizontalAlignment::Centre;
  VerticalAlignment vertical = VerticalAlignment::Middle;
  int sortOrder = 0;
  // Frame pixels outside this box are left as they are: x, y its top-left corner (y downward).
  // Never empty; nullopt: not clipped.
  std::optional<Rect> clip;
  const SceneObject* object = nullptr;    // what it belongs to (valid until the scene changes)
};

// True when the corners form a rectangle aligned with the frame's axes (no rotation, no
// perspective), so it can be drawn as a plain rectangle.
bool IsAxisAligned(const std::array<Vec2, 4>& corners);

// The draw list of `scene` seen on a screen of `screen` pixels.
std::vector<DrawItem> CollectDrawList(const Scene& scene, ScreenSize screen);

}  // namespace quill::platform::render
