/*
 * Keeps a drawable's material slots and swaps shared materials for private copies on demand.
 */
#include "platform/ui/Drawable.h"

namespace quill::platform {

void Drawable::SetSharedMaterials(MaterialList materials) {
  materials_ = std::move(materials);
  // New materials count as shared, so the next Materials() copies them again.
  owned_.assign(materials_.size(), false);
}

std::shared_ptr<DrawMaterial> Drawable::SharedMaterial() const {
  return materials_.empty() ? nullptr : materials_.front();
}

const Drawable::MaterialList& Drawable::Materials() {
  for (size_t i = 0; i < materials_.size(); ++i) {
    // Copying only unowned slots keeps earlier changes to own copies.
    if (!owned_[i] && materials_[i] != nullptr) materials_[i] = materials_[i]->Copy();
    owned_[i] = true;
  }
  return materials_;
}

std::shared_ptr<DrawMaterial> Drawable::Material() {
  const MaterialList& own = Materials();
  return own.empty() ? nullptr : own.front();
}

}  // namespace quill::platform
