/*
 * Plays the social-login service with one account taken from the build settings. Init must come
 * before a login, and a login before a graph request; each step checks the state the earlier one
 * left in the object. Answers known at once are posted to the engine for later, while a graph
 * request is polled each frame until its transfer ends.
 */
#include "platform/social/DesktopSocialLogin.h"

#include <memory>

#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/native/FramePoll.h"
#include "platform/web/WebRequest.h"

namespace quill::platform {

namespace {

void OnNextFrame(std::function<void()> call) { Engine::Current().PostCall(std::move(call)); }

}  // namespace

DesktopSocialConfig DesktopSocialLogin::FromBuildSettings() {
  const BuildSettings& settings = BuildSettings::Current();
  return {settings.GetString("social.appId"), settings.GetString("social.graphRoot"),
          settings.GetString("social.desktopUser.userId"),
          settings.GetString("social.desktopUser.accessToken")};
}

void DesktopSocialLogin::Init(InitCallback onInitComplete, HideCallback onHide) {
  initialized_ = true;
  onHide_ = std::move(onHide);
  if (onInitComplete) OnNextFrame(std::move(onInitComplete));
}

// The logged-in state changes at once, before the callback is posted. A failed or cancelled
// attempt leaves an earlier login in place.
void DesktopSocialLogin::LogInWithReadPermissions(std::vector<std::string> /*permissions*/,
                                                  LoginCallback callback) {
  SocialLoginResult result;
  if (!initialized_) {
    result.error = "the service is not initialised";
  } else if (config_.userId.empty() || config_.accessToken.empty()) {
    result.cancelled = true;
  } else {
    loggedIn_ = true;
  }
  if (callback) OnNextFrame([callback = std::move(callback), result] { callback(result); });
}

std::optional<SocialAccessToken> DesktopSocialLogin::CurrentAccessToken() const {
  if (!loggedIn_) return std::nullopt;
  return SocialAccessToken{config_.userId, config_.accessToken};
}

void DesktopSocialLogin::GraphRequest(std::string query, SocialHttpMethod method, FormData form,
                                      GraphCallback callback) {
  // Captures by reference, so it may only run before this method returns and before the callback
  // is moved into the poll below.
  auto fail = [&](std::string error) {
    if (callback) {
      OnNextFrame([callback, error = std::move(error)] { callback({"", error}); });
    }
  };
  if (!loggedIn_) return fail("not logged in");
  if (config_.graphRoot.empty()) return fail("no graph service in the build settings");
  std::string root = config_.graphRoot;
  // The root is known to be non-empty here, as back() needs. Root "v9" and query "me" join as
  // "v9/me".
  if (root.back() != '/') root += '/';
  WebRequestOptions options;
  options.headers.emplace_back("Authorization", "Bearer " + config_.accessToken);
  // A graph answer is a profile or a short list: a few kilobytes.
  options.maxBodyBytes = int64_t{1} << 20;
  // Shared with the poll, which keeps the request alive after this method returns. Logging out
  // meanwhile does not stop the answer.
  auto request = std::make_shared<WebRequest>(
      method == SocialHttpMethod::Get ? WebRequest::Get(root + query, options)
                                      : WebRequest::PostForm(root + query, form, options));
  PollEachFrame([request, callback = std::move(callback)] {
    if (!request->IsDone()) return false;
    if (callback) callback({std::string(request->Text()), request->Error()});
    return true;
  });
}

}  // namespace quill::platform
