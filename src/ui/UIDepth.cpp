/*
 * Holds the one dialog register shared by all UIDepth objects.
 */
#include "ui/UIDepth.h"

namespace quill {

DialogRegister& UIDepth::Dialogs() {
  // Built on first use.
  static DialogRegister dialogs;
  return dialogs;
}

}  // namespace quill
