#pragma once
// A drawable: something in the world drawn with one or more materials (a mesh, a sprite, a
// particle system — the kind is its C++ type). Materials are shared until a drawable asks for its
// own: Materials() replaces each shared slot with a copy once, and from then on returns those
// copies, so changing them leaves every other user of the shared material alone.
// Component of a scene object; main thread only.
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/ui/DrawMaterial.h"

namespace quill::platform {

class Drawable : public Component {
 public:
  using MaterialList = std::vector<std::shared_ptr<DrawMaterial>>;

  const MaterialList& SharedMaterials() const { return materials_; }
  void SetSharedMaterials(MaterialList materials);
  // The first shared material, or null.
  std::shared_ptr<DrawMaterial> SharedMaterial() const;
  // This drawable's own copies (made on first use, per slot).
  const MaterialList& Materials();
  // The first own copy, or null without materials.
  std::shared_ptr<DrawMaterial> Material();

  int SortOrder() const { return sortOrder_; }
  void SetSortOrder(int order) { sortOrder_ = order; }

 private:
  MaterialList materials_;
  std::vector<bool> owned_;
  int sortOrder_ = 0;
};

}  // namespace quill::platform
