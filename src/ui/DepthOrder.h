#pragma once
// What UIDepth and UIDepth_New share: a fixed sorting order applied to a canvas of the object's
// own or to every renderer below it, and a register of open dialogs per class so that each new
// dialog opens one above the highest one open. Not a component itself; each class keeps its own
// register (a DialogRegister) so the two stack separately. Main thread only.
#include <string>
#include <utility>
#include <vector>

#include "platform/Component.h"
#include "platform/Ref.h"

namespace quill {

// Open dialogs and their orders, in the order they opened.
class DialogRegister {
 public:
  static constexpr int kBase = 1000;

  // kBase, or the largest registered order when that is higher.
  int MaxOrder() const;
  // Registers (or re-registers) the object with `order`.
  void Set(const platform::SceneObject& object, int order);
  void Remove(const platform::SceneObject& object);
  // "(" then "<order>," for each entry, then the maximum, then ")": "(1001,1002,1002)", "(1000)".
  std::string Dump() const;

 private:
  std::vector<std::pair<const platform::SceneObject*, int>> entries_;
};

class DepthOrder : public platform::Component {
 public:
  static constexpr int ORDER_DEFAULT = 0;
  static constexpr int ORDER_CONTENT_BG = 100;
  static constexpr int ORDER_CONTENT = 200;
  static constexpr int ORDER_CONTENT_EFFECT = 300;
  static constexpr int ORDER_DIALOG = 1000;
  static constexpr int ORDER_MAX = 10000;
  static constexpr int baseDialogOrder = 1000;

  int order = 100;
  bool isUI = false;
  bool isDialog = false;

  void OnStart() override;
  void OnDestroyed() override;

 protected:
  explicit DepthOrder(DialogRegister& dialogs) : dialogs_(&dialogs) {}
  // Puts `order` on the canvas (isUI) or on every renderer of the object and its children.
  void Apply();

 private:
  DialogRegister* dialogs_;
};

}  // namespace quill
