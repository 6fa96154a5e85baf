/*
 * Gives an object its sorting order when it starts: a dialog first takes the number above the
 * register's maximum, then Apply writes the order to the object's canvas or to its renderers and
 * those below. Changing order later has no effect until Apply runs again, and the register entry
 * ends with the object.
 */
#include "ui/DepthOrder.h"

#include <algorithm>
#include <functional>

#include "platform/SceneObject.h"
#include "platform/ui/Drawable.h"
#include "platform/ui/UiSurface.h"

namespace quill {

int DialogRegister::MaxOrder() const {
  int most = kBase;
  for (const auto& [object, order] : entries_) most = std::max(most, order);
  return most;
}

void DialogRegister::Set(const platform::SceneObject& object, int order) {
  // The linear search keeps one entry per object, and a second Set updates it without changing its
  // place in the opening order.
  for (auto& entry : entries_) {
    if (entry.first == &object) {
      entry.second = order;
      return;
    }
  }
  entries_.emplace_back(&object, order);
}

void DialogRegister::Remove(const platform::SceneObject& object) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == &object; });
}

std::string DialogRegister::Dump() const {
  std::string text = "(";
  for (const auto& [object, order] : entries_) text += std::to_string(order) + ",";
  return text + std::to_string(MaxOrder()) + ")";
}

namespace {
void ForEachDrawable(platform::SceneObject& object, const std::function<void(platform::Drawable&)>& call) {
  for (platform::Drawable* drawable : object.GetComponents<platform::Drawable>()) call(*drawable);
  for (platform::SceneObject* child : object.Children()) ForEachDrawable(*child, call);
}
}  // namespace

void DepthOrder::OnStart() {
  if (isDialog) {
    // With 1001 and 1002 open the next dialog gets 1003; if 1002 closes first, it gets 1002.
    order = dialogs_->MaxOrder() + 1;
    dialogs_->Set(Object(), order);
  }
  Apply();
}

void DepthOrder::Apply() {
  if (isUI) {
    platform::UiSurface* surface = Object().GetComponent<platform::UiSurface>();
    if (surface == nullptr) surface = Object().AddComponent<platform::UiSurface>();
    if (surface == nullptr) return;
    surface->SetOverrideSorting(true);
    surface->SetSortOrder(order);
    return;
  }
  ForEachDrawable(Object(), [this](platform::Drawable& d) { d.SetSortOrder(order); });
}

// The register holds raw pointers, so an entry must not outlive its object; for an object that is
// no dialog nothing matches.
void DepthOrder::OnDestroyed() { dialogs_->Remove(Object()); }

}  // namespace quill
