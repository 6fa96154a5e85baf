/*
 * Resolves a surface's place among its ancestors and lays out its canvas in the world. Of finds
 * the enclosing surface, from which sort order and event camera follow; nothing is cached, so a
 * changed parent counts from the next call. The Canvas methods combine screen size, scale factor
 * and camera.
 */
#include "platform/ui/UiSurface.h"

#include "platform/SceneObject.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/ViewCamera.h"

namespace quill::platform {

ViewCamera* UiSurface::Camera() const { return camera_.Get(); }

void UiSurface::SetCamera(ViewCamera* camera) { camera_ = camera; }

UiSurface* UiSurface::Of(const SceneObject& object) {
  for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
    if (auto* s = o->GetComponent<UiSurface>()) return s;
  }
  return nullptr;
}

bool UiSurface::IsTopLevel() const {
  // The search starts at the parent, since Of on this object would find a surface here.
  const SceneObject* parent = Object().Parent();
  return parent == nullptr || Of(*parent) == nullptr;
}

const UiSurface* UiSurface::TopLevel() const {
  // While IsTopLevel is false, both a parent and a surface above it exist, so the loop never
  // dereferences null.
  const UiSurface* s = this;
  while (!s->IsTopLevel()) s = Of(*s->Object().Parent());
  return s;
}

int UiSurface::EffectiveSortOrder() const {
  if (IsTopLevel() || overrideSorting_) return sortOrder_;
  // Climbs until a surface is top level or overrides: order 5 nested plainly under order 2 draws
  // with 2.
  return Of(*Object().Parent())->EffectiveSortOrder();
}

const ViewCamera* UiSurface::EventCamera() const {
  const UiSurface* top = TopLevel();
  return top->mode_ == SurfaceMode::Camera ? top->camera_.Get() : nullptr;
}

double UiSurface::ScaleFactor() const {
  const auto* fit = Object().GetComponent<ScreenFit>();
  return fit != nullptr ? fit->ScaleFactor() : 1.0;
}

Vec2 UiSurface::CanvasSize() const {
  const ScreenSize screen = CurrentScreen();
  const double k = ScaleFactor();
  // At factor 2 a 1920 x 1080 screen gives 960 x 540, which CanvasScale enlarges again to cover
  // the screen.
  return {screen.width / k, screen.height / k};
}

double UiSurface::UnitsPerPixel() const {
  const ViewCamera* camera = camera_.Get();
  if (mode_ != SurfaceMode::Camera || camera == nullptr) return 1;
  return camera->UnitsPerPixelAt(planeDistance_);
}

Vec3 UiSurface::CanvasPosition() const {
  const ScreenSize screen = CurrentScreen();
  const ViewCamera* camera = camera_.Get();
  if (mode_ == SurfaceMode::Camera && camera != nullptr) {
    return camera->ScreenToWorldPoint({screen.width / 2.0, screen.height / 2.0, planeDistance_});
  }
  return {screen.width / 2.0, screen.height / 2.0, 0};
}

Rotation UiSurface::CanvasRotation() const {
  const ViewCamera* camera = camera_.Get();
  if (mode_ == SurfaceMode::Camera && camera != nullptr) return camera->WorldRotation();
  return {};
}

Vec3 UiSurface::CanvasScale() const {
  const double k = ScaleFactor() * UnitsPerPixel();
  return {k, k, k};
}

}  // namespace quill::platform
