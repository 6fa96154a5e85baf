#pragma once
// A UI surface: the root of a tree of UI objects that is drawn as one layer, with a sorting order
// that decides what is drawn over what (higher on top).
//
// A top-level surface (no surface on an ancestor) covers the screen. In Overlay mode its world
// units are screen pixels: its rectangle is the screen divided by the scale factor, centred on the
// screen, scaled back up by the factor. In Camera mode it stands in front of a camera at
// `planeDistance`, sized so that it fills the camera's view. The scale factor comes from a
// ScreenFit on the same object (1 without one).
//
// A nested surface draws with its parent surface's sorting order unless it overrides sorting.
// Component of a scene object; main thread only.
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/ui/Vector.h"

namespace quill::platform {

class ViewCamera;

enum class SurfaceMode { Overlay, Camera };

class UiSurface : public Component {
 public:
  int SortOrder() const { return sortOrder_; }
  void SetSortOrder(int order) { sortOrder_ = order; }
  bool OverridesSorting() const { return overrideSorting_; }
  void SetOverrideSorting(bool on) { overrideSorting_ = on; }

  SurfaceMode Mode() const { return mode_; }
  void SetMode(SurfaceMode mode) { mode_ = mode; }
  ViewCamera* Camera() const;
  void SetCamera(ViewCamera* camera);
  double PlaneDistance() const { return planeDistance_; }
  void SetPlaneDistance(double distance) { planeDistance_ = distance; }

  // No UiSurface on any ancestor.
  bool IsTopLevel() const;
  // The nearest surface on this object or an ancestor, or null.
  static UiSurface* Of(const SceneObject& object);
  // This surface's top-level surface (itself when top level).
  const UiSurface* TopLevel() const;
  // The order this surface draws with: its own when top level or overriding, else its parent's.
  int EffectiveSortOrder() const;
  // The camera pointer positions are projected with: the top-level surface's camera in Camera
  // mode, null in Overlay mode (screen pixels are world units).
  const ViewCamera* EventCamera() const;

  double ScaleFactor() const;
  // Layout of a top-level surface's rectangle (see LayoutRect).
  Vec2 CanvasSize() const;
  Vec3 CanvasPosition() const;
  Rotation CanvasRotation() const;
  Vec3 CanvasScale() const;

 private:
  // World units per screen pixel on the camera plane; 1 in Overlay mode or without a camera.
  double UnitsPerPixel() const;

  int sortOrder_ = 0;
  bool overrideSorting_ = false;
  SurfaceMode mode_ = SurfaceMode::Overlay;
  Ref<ViewCamera> camera_;
  double planeDistance_ = 100;
};

}  // namespace quill::platform
