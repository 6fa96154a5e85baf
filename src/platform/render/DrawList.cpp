/*
 * Walks a scene's object tree and turns its visible pictures and texts into flat draw items in
 * frame pixels. CollectDrawList starts a Collector at each root; Visit narrows the clip box on the
 * way down and hands seen visuals to Add, which projects the corners, drops what cannot show,
 * works out the colour and fills in the picture or text fields. Items are appended in tree order
 * and sorted at the end by sorting order, so the walk decides between equal orders.
 */
#include "platform/render/DrawList.h"

#include <algorithm>
#include <cmath>

#include "platform/Scene.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Texture.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/DrawMaterial.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/UiSurface.h"

namespace quill::platform::render {

namespace {

Colour Times(Colour a, Colour b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// The tint of the buttons on the object (white without one).
Colour ButtonTint(const SceneObject& object) {
  // Several enabled buttons multiply together: state colours with red 0.5 and 0.8 tint by red 0.4.
  Colour tint;
  for (const ButtonWidget* button : object.GetComponents<ButtonWidget>()) {
    if (button->IsActiveAndEnabled()) tint = Times(tint, button->StateColour());
  }
  return tint;
}

class Collector {
 public:
  Collector(ScreenSize screen, std::vector<DrawItem>& items) : screen_(screen), items_(items) {}

  // `clip`: the clip box in effect above the object, in screen pixels (y upward).
  void Visit(const SceneObject& object, std::optional<Rect> clip) {
    // Stopping here skips the children too, whatever their own active state.
    if (!object.IsAlive() || !object.ActiveSelf()) return;
    for (const ClipMask* mask : object.GetComponents<ClipMask>()) {
      if (!mask->Enabled()) continue;
      // A mask without screen bounds leaves the clip as it was. The object's masks are applied
      // before its visuals are added, so they clip those as well; `clip` is this call's own copy,
      // so siblings do not see the narrowing.
      if (const std::optional<Rect> box = mask->ScreenBounds()) clip = clip ? ClipMask::Intersect(*clip, *box) : *box;
    }
    // Nothing below an empty clip can show.
    if (clip && (clip->width <= 0 || clip->height <= 0)) return;
    bool tinted = false;
    Colour tint;
    for (const auto& component : object.Components()) {
      const auto* visual = dynamic_cast<const Visual*>(component.get());
      if (visual == nullptr || !component->IsAlive() || !visual->IsSeen()) continue;
      // Worked out at most once per object, and only when it has a visual to draw.
      if (!tinted) tint = ButtonTint(object), tinted = true;
      Add(*visual, tint, clip);
    }
    for (const SceneObject* child : object.Children()) Visit(*child, clip);
  }

 private:
  // The screen box as a frame box (top-left corner, y downward).
  Rect ToFrame(const Rect& screen) const {
    // On a screen 1080 high, a box at y 100 with height 50 has its top edge at 150 and becomes y
    // 930.
    return {screen.x, screen_.height - screen.YMax(), screen.width, screen.height};
  }

  // Whether the box around the corners meets `clip` (edges included, so a rectangle of no size
  // inside it counts).
  static bool Meets(const std::array<Vec2, 4>& corners, const Rect& clip) {
    double left = corners[0].x, right = left, top = corners[0].y, bottom = top;
    for (const Vec2& c : corners) {
      left = std::min(left, c.x), right = std::max(right, c.x);
      top = std::min(top, c.y), bottom = std::max(bottom, c.y);
    }
    // `clip` is in frame coordinates here, so YMin is its upper edge. A rotated rectangle may pass
    // through its surrounding box alone; the clip then hides it when drawn.
    return left <= clip.XMax() && right >= clip.XMin() && top <= clip.YMax() && bottom >= clip.YMin();
  }

  Vec2 ToFrame(const ViewCamera* camera, Vec3 world) const {
    const Vec2 screen = UiWorldToScreen(camera, world);
    return {screen.x, screen_.height - screen.y};
  }

  void Add(const Visual& visual, Colour tint, const std::optional<Rect>& clip) {
    const LayoutRect* rect = visual.Rect();
    if (rect == nullptr) return;
    const UiSurface* surface = visual.Surface();
    const ViewCamera* camera = surface->EventCamera();
    DrawItem item;
    const std::array<Vec3, 4> world = rect->WorldCorners();
    for (size_t i = 0; i < world.size(); ++i) {
      item.corners[i] = ToFrame(camera, world[i]);
      // One infinite or NaN corner drops the whole item, so the comparisons and pixel rounding
      // that follow work on finite numbers.
      if (!std::isfinite(item.corners[i].x) || !std::isfinite(item.corners[i].y)) return;
    }
    if (clip) {
      item.clip = ToFrame(*clip);
      if (!Meets(item.corners, *item.clip)) return;
    }
    Colour colour = Times(visual.GetColour(), tint);
    // The effective opacity already contains the colour's own alpha, so it replaces the alpha of
    // the product above instead of multiplying it; only the button's alpha is added in.
    colour.a = visual.EffectiveOpacity() * tint.a;
    item.colour = colour;
    item.sortOrder = surface->EffectiveSortOrder();
    item.object = &visual.Object();
    if (const auto* picture = dynamic_cast<const PictureWidget*>(&visual)) {
      item.kind = DrawKind::Picture;
      // Without a usable sprite the texture stays null, which the renderer draws as a plain
      // colour.
      if (picture->Sprite() != nullptr && picture->Sprite()->Width() > 0) item.texture = picture->Sprite();
    } else if (const auto* text = dynamic_cast<const TextWidget*>(&visual)) {
      if (text->Text().empty()) return;
      item.kind = DrawKind::Text;
      item.text = text->Text();
      item.horizontal = text->Horizontal();
      item.vertical = text->Vertical();
      const auto material = text->Material();
      if (auto detail = material->Texture(kDetailTexture); detail != nullptr && detail->Width() > 0) {
        item.detail = std::move(detail);
        item.detailOffset = material->TextureOffset(kDetailTexture).value_or(Vec2{});
        item.detailScale = material->TextureScale(kDetailTexture).value_or(Vec2{1, 1});
      }
      // Pixels on screen per unit of the rectangle's own space, measured upward at its centre.
      const Matrix4 m = rect->WorldMatrix();
      const Vec2 centre = rect->GetRect().Centre();
      const Vec2 a = ToFrame(camera, m.TransformPoint(Vec3(centre)));
      const Vec2 b = ToFrame(camera, m.TransformPoint(Vec3(centre + Vec2{0, 1})));
      // Font size 24 on a rectangle shown at 1.5 pixels per unit gives 36.
      const double pixels = std::round(text->FontSize() * (a - b).Length());
      // Written as a negation so that NaN is rejected along with sizes below one pixel.
      if (!(pixels >= 1)) return;
      item.fontSize = static_cast<int>(std::min(pixels, 2048.0));
      if (text->Wrap()) item.wrapWidth = rect->GetRect().width * (a - b).Length();
    } else {
      return;
    }
    items_.push_back(std::move(item));
  }

  ScreenSize screen_;
  std::vector<DrawItem>& items_;
};

}  // namespace

// Compares the two ends of each side. A quarter turn fails, because the left side then lies flat;
// a half turn passes and looks like a rectangle mirrored on both axes.
bool IsAxisAligned(const std::array<Vec2, 4>& c) {
  constexpr double kSlack = 1e-6;
  auto same = [](double a, double b) { return std::abs(a - b) < kSlack; };
  return same(c[0].x, c[1].x) && same(c[2].x, c[3].x) && same(c[0].y, c[3].y) && same(c[1].y, c[2].y);
}

std::vector<DrawItem> CollectDrawList(const Scene& scene, ScreenSize screen) {
  std::vector<DrawItem> items;
  Collector collector(screen, items);
  for (const SceneObject* root : scene.Roots()) collector.Visit(*root, std::nullopt);
  // The sort must be stable: items of equal order keep their tree order, parents below children.
  std::stable_sort(items.begin(), items.end(),
                   [](const DrawItem& a, const DrawItem& b) { return a.sortOrder < b.sortOrder; });
  return items;
}

}  // namespace quill::platform::render
