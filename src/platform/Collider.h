#pragma once
// A contact volume of a scene object. When another collider enters, stays in or leaves a trigger
// volume, the engine tells the components of both objects (Engine::RaiseTrigger); physics proper
// (who touches whom) is the caller's, a test's or the executable's. Main thread only.
#include "platform/Component.h"

namespace quill::platform {

class Collider : public Component {
 public:
  bool isTrigger = true;
};

enum class TriggerPhase { Enter, Stay, Exit };

}  // namespace quill::platform
