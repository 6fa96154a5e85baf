/*
 * Keeps this class's own dialog register and applies changed orders.
 */
#include "ui/UIDepth_New.h"

namespace quill {

DialogRegister& UIDepth_New::Dialogs() {
  static DialogRegister dialogs;
  return dialogs;
}

void UIDepth_New::SetOrder(int value) {
  // An unchanged value skips the work of Apply.
  if (value == order) return;
  order = value;
  Apply();
}

}  // namespace quill
