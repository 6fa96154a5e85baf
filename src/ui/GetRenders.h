#pragma once
// A diagnostic: when it starts, lists every renderer under its object (inactive ones included) on
// the console as one info message, a line "<object name> <renderer name> <renderer type>" each,
// and moves each renderer's own material copy to render queue 8000. Nothing afterwards.
// Component; main thread only.
#include "platform/Component.h"

namespace quill {

class GetRenders : public platform::Component {
 public:
  void OnStart() override;
};

}  // namespace quill
