/*
 * Answers a visual's visibility, opacity and pointer tests from the current components of its
 * object and ancestors, keeping nothing between calls but the shared default material. HitAt
 * consults neither IsSeen nor BlocksPointer, so a caller that cares about them must check them
 * itself.
 */
#include "platform/ui/Visual.h"

#include "platform/SceneObject.h"
#include "platform/ui/ClipMask.h"
#include "platform/ui/DrawMaterial.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/Pointer.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/UiSurface.h"

namespace quill::platform {

std::shared_ptr<DrawMaterial> Visual::DefaultMaterial() {
  static const auto material = std::make_shared<DrawMaterial>("UI Default", "UI/Default", 3000);
  return material;
}

std::shared_ptr<DrawMaterial> Visual::Material() const {
  return material_ != nullptr ? material_ : DefaultMaterial();
}

LayoutRect* Visual::Rect() const { return Object().GetComponent<LayoutRect>(); }

UiSurface* Visual::Surface() const { return UiSurface::Of(Object()); }

double Visual::EffectiveOpacity() const {
  // Alpha 0.5 under a group opacity of 0.5 gives 0.25; if either factor is zero, IsSeen is false.
  return colour_.a * OpacityGroup::EffectiveOpacity(Object());
}

bool Visual::IsSeen() const {
  const UiSurface* surface = Surface();
  return IsActiveAndEnabled() && surface != nullptr && surface->IsActiveAndEnabled() &&
         EffectiveOpacity() > 0;
}

bool Visual::HitAt(Vec2 screen, const ViewCamera* camera) const {
  const LayoutRect* rect = Rect();
  if (rect == nullptr || !RectContainsScreenPoint(*rect, screen, camera)) return false;
  if (!ClipMask::AllowsPointerAt(Object(), screen)) return false;
  for (const SceneObject* o = &Object(); o != nullptr; o = o->Parent()) {
    for (const auto& component : o->Components()) {
      auto* filter = dynamic_cast<HitFilter*>(component.get());
      if (filter != nullptr && component->IsAlive() && component->Enabled() &&
          !filter->AcceptsPointerAt(screen, camera)) {
        return false;
      }
    }
    // Tested after this object's filters have run, so a filter beside the surface still counts,
    // while those above a nested surface do not.
    if (o->GetComponent<UiSurface>() != nullptr) break;
  }
  return true;
}

}  // namespace quill::platform
