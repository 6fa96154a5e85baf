#pragma once
// The social-login service on this desktop platform, configured from the build settings:
//
//   social.appId                     the application identifier
//   social.graphRoot                 root address of the graph service ("https://graph.host/v9")
//   social.desktopUser.userId        the account that a login on this machine signs in as; with
//   social.desktopUser.accessToken   either missing, every login is cancelled (there is no login
//                                    screen here)
//
// Init completes in the next frame; the game is never hidden. A graph request is sent with the web
// client to <graphRoot>/<query> with the access token as a bearer "Authorization" header and
// answered when the transfer ends (the answer's text, or the transfer's error). The token is never
// logged. Main thread only; REQUIRES a running engine.
#include <string>

#include "platform/social/SocialLogin.h"

namespace quill::platform {

struct DesktopSocialConfig {
  std::string appId;
  std::string graphRoot;
  std::string userId;
  std::string accessToken;  // secret
};

class DesktopSocialLogin final : public SocialLogin {
 public:
  explicit DesktopSocialLogin(DesktopSocialConfig config) : config_(std::move(config)) {}
  static DesktopSocialConfig FromBuildSettings();

  bool IsInitialized() const override { return initialized_; }
  void Init(InitCallback onInitComplete, HideCallback onHide) override;
  void ActivateApp() override { ++activations_; }
  void LogInWithReadPermissions(std::vector<std::string> permissions,
                                LoginCallback callback) override;
  bool IsLoggedIn() const override { return loggedIn_; }
  std::optional<SocialAccessToken> CurrentAccessToken() const override;
  std::string AppId() const override { return config_.appId; }
  void GraphRequest(std::string query, SocialHttpMethod method, FormData form,
                    GraphCallback callback) override;
  void LogOut() override { loggedIn_ = false; }

  int ActivationCount() const { return activations_; }

 private:
  DesktopSocialConfig config_;
  bool initialized_ = false;
  bool loggedIn_ = false;
  int activations_ = 0;
  HideCallback onHide_;
};

}  // namespace quill::platform
