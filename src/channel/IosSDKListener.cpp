/*
 * Activates the social-login service, at once or after initialisation, and ties the engine's time
 * scale to its visibility callback.
 */
#include "channel/IosSDKListener.h"

#include "platform/Engine.h"
#include "platform/social/SocialLogin.h"

namespace GameChannel {

using quill::platform::SocialLogin;

void IosSDKListener::Init() {
  SocialLogin& social = SocialLogin::Current();
  if (social.IsInitialized()) {
    social.ActivateApp();
    return;
  }
  social.Init(
      [] {
        SocialLogin& service = SocialLogin::Current();
        // The completion callback alone does not prove success, so the state is asked again.
        if (service.IsInitialized()) service.ActivateApp();
      },
      [](bool isGameShown) {
        // With no current engine the visibility change is dropped.
        if (auto* engine = quill::platform::Engine::CurrentOrNull()) {
          engine->SetTimeScale(isGameShown ? 1.0 : 0.0);
        }
      });
}

}  // namespace GameChannel
