#pragma once
// A visual: the base of UI widgets that draw something inside their object's LayoutRect
// (pictures, texts). It carries a colour, the material it draws with, and whether it is hit by the
// pointer. It is seen when it is active and enabled, sits below a UiSurface, and its opacity
// (colour alpha times group opacity) is above zero.
// Component of a scene object; main thread only.
#include <memory>

#include "platform/Component.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class DrawMaterial;
class LayoutRect;
class UiSurface;
class ViewCamera;

class Visual : public Component {
 public:
  Colour GetColour() const { return colour_; }
  void SetColour(Colour colour) { colour_ = colour; }
  // Whether pointer tests hit it (the default) or pass through it.
  bool BlocksPointer() const { return blocksPointer_; }
  void SetBlocksPointer(bool on) { blocksPointer_ = on; }

  // The material it draws with: its own, or the default UI material that every visual without
  // one shares.
  std::shared_ptr<DrawMaterial> Material() const;
  void SetMaterial(std::shared_ptr<DrawMaterial> material) { material_ = std::move(material); }
  bool HasOwnMaterial() const { return material_ != nullptr; }
  static std::shared_ptr<DrawMaterial> DefaultMaterial();

  LayoutRect* Rect() const;
  UiSurface* Surface() const;
  double EffectiveOpacity() const;
  bool IsSeen() const;

  // A pointer test: the point lies inside the rectangle and inside every ClipMask on the object
  // and its ancestors, and every HitFilter on the object and its ancestors up to the surface
  // accepts it.
  bool HitAt(Vec2 screen, const ViewCamera* camera) const;

 private:
  Colour colour_;
  bool blocksPointer_ = true;
  std::shared_ptr<DrawMaterial> material_;
};

}  // namespace quill::platform
