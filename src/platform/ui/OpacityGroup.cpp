/*
 * Each query walks afresh from the object to the root, so nothing is cached and a changed group
 * counts from the next call on.
 */
#include "platform/ui/OpacityGroup.h"

#include <algorithm>

#include "platform/SceneObject.h"

namespace quill::platform {

void OpacityGroup::SetOpacity(double opacity) { opacity_ = std::clamp(opacity, 0.0, 1.0); }

namespace {
// Calls `visit` for each enabled group from `object` upward until one that ignores its parents;
// stops early when `visit` returns false.
template <class Visit>
void ForEachGroup(const SceneObject& object, Visit visit) {
  for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
    bool stop = false;
    // The stop flag is read only after this loop, so other enabled groups on the same object still
    // count beside one that ignores its parents.
    for (const OpacityGroup* g : o->GetComponents<OpacityGroup>()) {
      if (!g->Enabled()) continue;
      if (!visit(*g)) return;
      stop = stop || g->IgnoresParentGroups();
    }
    if (stop) return;
  }
}
}  // namespace

double OpacityGroup::EffectiveOpacity(const SceneObject& object) {
  double opacity = 1;
  ForEachGroup(object, [&](const OpacityGroup& g) {
    // Opacities 0.5 here and 0.4 on the parent give 0.2.
    opacity *= g.Opacity();
    return true;
  });
  return opacity;
}

bool OpacityGroup::AllowsInteraction(const SceneObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const OpacityGroup& g) {
    // One refusing group settles the answer, so the walk ends there.
    allowed = g.Interactable();
    return allowed;
  });
  return allowed;
}

bool OpacityGroup::AllowsPointer(const SceneObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const OpacityGroup& g) {
    allowed = g.BlocksPointer();
    return allowed;
  });
  return allowed;
}

}  // namespace quill::platform
