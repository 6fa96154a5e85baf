#pragma once
// The scripts' test for an engine object that is gone: a script that holds a scene object or a
// component cannot tell by itself that the object was destroyed meanwhile. Main thread only.
#include "platform/Ref.h"

namespace quill {

class EngineObjectExtention {
 public:
  // True for a null handle and for a scene object or component already destroyed.
  static bool IsNull(const platform::Ref<platform::Living>& o);
};

}  // namespace quill
