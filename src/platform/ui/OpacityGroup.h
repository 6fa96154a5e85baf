#pragma once
// Group opacity: an opacity for an object and everything below it, multiplied down the tree, and
// two switches for the same subtree: whether its widgets can be interacted with and whether they
// are hit by the pointer at all. A group that ignores parent groups starts the chain afresh.
// A disabled group has no effect. Component of a scene object; main thread only.
#include "platform/Component.h"

namespace quill::platform {

class SceneObject;

class OpacityGroup : public Component {
 public:
  double Opacity() const { return opacity_; }
  // Clamped to 0..1.
  void SetOpacity(double opacity);
  bool Interactable() const { return interactable_; }
  void SetInteractable(bool on) { interactable_ = on; }
  bool BlocksPointer() const { return blocksPointer_; }
  void SetBlocksPointer(bool on) { blocksPointer_ = on; }
  bool IgnoresParentGroups() const { return ignoreParents_; }
  void SetIgnoresParentGroups(bool on) { ignoreParents_ = on; }

  // The product of the opacities of the enabled groups on `object` and its ancestors.
  static double EffectiveOpacity(const SceneObject& object);
  static bool AllowsInteraction(const SceneObject& object);
  static bool AllowsPointer(const SceneObject& object);

 private:
  double opacity_ = 1;
  bool interactable_ = true;
  bool blocksPointer_ = true;
  bool ignoreParents_ = false;
};

}  // namespace quill::platform
