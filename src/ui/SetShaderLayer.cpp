/*
 * Gathers material pointers once in OnCreate, then writes the queue value through them in OnFrame.
 * The list shares ownership, so a material outlives its renderer here.
 */
#include "ui/SetShaderLayer.h"

#include "platform/SceneObject.h"
#include "platform/ui/Drawable.h"

namespace quill {

namespace {
void Collect(platform::SceneObject& object, std::vector<std::shared_ptr<platform::DrawMaterial>>& into) {
  for (platform::Drawable* drawable : object.GetComponents<platform::Drawable>()) {
    for (const auto& material : drawable->Materials()) {
      if (material != nullptr) into.push_back(material);
    }
  }
  for (platform::SceneObject* child : object.Children()) {
    // Only children are tested: the starting object is collected even when inactive, while an
    // inactive child hides its whole subtree.
    if (child->ActiveSelf()) Collect(*child, into);
  }
}
}  // namespace

void SetShaderLayer::OnCreate() { Collect(Object(), materials); }

void SetShaderLayer::OnFrame() {
  if (runOnlyOnce && hasRun) return;
  for (const auto& material : materials) material->SetRenderQueue(rendererQOffset);
  hasRun = true;
}

}  // namespace quill
