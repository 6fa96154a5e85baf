#pragma once
// Starts the social-login service when it is created (on every platform, despite the name): an
// initialised service is told that the application was activated; otherwise the service is
// initialised, and once it reports itself initialised it is told so too. While the service's own
// screens cover the game it reports the game hidden, and the engine's time scale goes to 0 until
// the game is shown again (then 1), so the game stands still meanwhile.
//
// A singleton component created by ChannelManager::Init, after AndroidSDKListener. Main thread.
#include "core/MonoSingleton.h"

namespace GameChannel {

class IosSDKListener : public quill::MonoSingleton<IosSDKListener> {
 protected:
  void Init() override;
};

}  // namespace GameChannel
