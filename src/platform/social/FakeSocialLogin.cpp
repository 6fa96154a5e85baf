/*
 * Records what the code under test asks for and parks its callbacks until a test fires them. Init
 * and login each have a single slot, so a second call replaces the waiting callback, whereas graph
 * requests queue and are answered in order.
 */
#include "platform/social/FakeSocialLogin.h"

#include <utility>

namespace quill::platform {

void FakeSocialLogin::Init(InitCallback onInitComplete, HideCallback onHide) {
  ++initCalls;
  initCallback_ = std::move(onInitComplete);
  hideCallback_ = std::move(onHide);
}

void FakeSocialLogin::LogInWithReadPermissions(std::vector<std::string> permissions,
                                               LoginCallback callback) {
  loginPermissions.push_back(std::move(permissions));
  loginCallback_ = std::move(callback);
}

std::optional<SocialAccessToken> FakeSocialLogin::CurrentAccessToken() const {
  if (!loggedIn) return std::nullopt;
  return token;
}

void FakeSocialLogin::GraphRequest(std::string query, SocialHttpMethod method, FormData form,
                                   GraphCallback callback) {
  graphCalls.push_back({std::move(query), method, std::move(form)});
  graphCallbacks_.push_back(std::move(callback));
}

void FakeSocialLogin::LogOut() {
  ++logouts;
  loggedIn = false;
}

void FakeSocialLogin::CompleteInit(bool nowInitialized) {
  initialized = nowInitialized;
  // Emptying the slot first makes the callback run once and lets it call Init again without its
  // new callback being lost.
  if (InitCallback callback = std::exchange(initCallback_, nullptr)) callback();
}

void FakeSocialLogin::ShowGame(bool isGameShown) {
  // Left in place, unlike the init and login callbacks, so a test can hide and show the game
  // repeatedly.
  if (hideCallback_) hideCallback_(isGameShown);
}

void FakeSocialLogin::CompleteLogin(bool loggedInNow) {
  // Updated before the callback, which may query IsLoggedIn or CurrentAccessToken.
  loggedIn = loggedInNow;
  SocialLoginResult result;
  result.cancelled = !loggedInNow;
  if (LoginCallback callback = std::exchange(loginCallback_, nullptr)) callback(result);
}

void FakeSocialLogin::AnswerGraph(std::string rawResult, std::string error) {
  if (graphCallbacks_.empty()) return;
  GraphCallback callback = std::move(graphCallbacks_.front());
  graphCallbacks_.pop_front();
  if (callback) callback({std::move(rawResult), std::move(error)});
}

}  // namespace quill::platform
