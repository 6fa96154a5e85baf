#pragma once
// UIDepth with an order that can be changed later (SetOrder). Its dialogs stack in a register of
// their own, apart from UIDepth's. Component; main thread only.
#include <string>

#include "ui/DepthOrder.h"

namespace quill {

class UIDepth_New : public DepthOrder {
 public:
  UIDepth_New() : DepthOrder(Dialogs()) {}
  static std::string Dump() { return Dialogs().Dump(); }
  static DialogRegister& Dialogs();

  // A new value is stored and applied at once; the dialog register is not changed.
  void SetOrder(int value);
};

}  // namespace quill
