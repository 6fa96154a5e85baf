#pragma once
// A fixed sorting order for an object, as a UI canvas of its own (`isUI`) or on all its renderers;
// with `isDialog` it takes, when it starts, the order one above the highest UIDepth dialog open
// (1001 for the first), and frees it when destroyed. Component; main thread only.
#include <string>

#include "ui/DepthOrder.h"

namespace quill {

class UIDepth : public DepthOrder {
 public:
  UIDepth() : DepthOrder(Dialogs()) {}
  // The register of open UIDepth dialogs as text, e.g. "(1001,1002,1002)".
  static std::string Dump() { return Dialogs().Dump(); }
  static DialogRegister& Dialogs();
};

}  // namespace quill
