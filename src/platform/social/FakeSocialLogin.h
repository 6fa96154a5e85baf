#pragma once
// A scriptable social-login service for tests. Nothing happens by itself: the test decides when
// initialisation, a login or a graph request completes, and how.
//
//   auto fake = std::make_unique<FakeSocialLogin>();
//   FakeSocialLogin& social = *fake;
//   SocialLogin::Install(std::move(fake));
//   ... code under test calls LogInWithReadPermissions ...
//   social.CompleteLogin(true);                 // logged in; the login callback runs now
//   social.AnswerGraph(R"({"id":"7",...})");    // the oldest open graph request is answered
//
// Main thread only. Completing calls the stored callback directly (tests drive the timing).
#include <deque>
#include <string>
#include <vector>

#include "platform/social/SocialLogin.h"

namespace quill::platform {

class FakeSocialLogin final : public SocialLogin {
 public:
  struct GraphCall {
    std::string query;
    SocialHttpMethod method;
    FormData form;
  };

  bool IsInitialized() const override { return initialized; }
  void Init(InitCallback onInitComplete, HideCallback onHide) override;
  void ActivateApp() override { ++activations; }
  void LogInWithReadPermissions(std::vector<std::string> permissions,
                                LoginCallback callback) override;
  bool IsLoggedIn() const override { return loggedIn; }
  std::optional<SocialAccessToken> CurrentAccessToken() const override;
  std::string AppId() const override { return appId; }
  void GraphRequest(std::string query, SocialHttpMethod method, FormData form,
                    GraphCallback callback) override;
  void LogOut() override;

  // Marks the service initialised (or not) and runs the stored init callback.
  void CompleteInit(bool nowInitialized = true);
  // Runs the stored hide callback.
  void ShowGame(bool isGameShown);
  // Sets the logged-in state and runs the stored login callback; `loggedInNow` false is a cancel.
  void CompleteLogin(bool loggedInNow);
  // Answers the oldest open graph request.
  void AnswerGraph(std::string rawResult, std::string error = "");

  bool HasPendingLogin() const { return static_cast<bool>(loginCallback_); }
  size_t PendingGraphCount() const { return graphCallbacks_.size(); }

  // State the test may set directly.
  bool initialized = false;
  bool loggedIn = false;
  std::string appId = "test-app";
  SocialAccessToken token{"user-1", "token-secret-1"};

  // What the code under test did.
  int initCalls = 0;
  int activations = 0;
  int logouts = 0;
  std::vector<std::vector<std::string>> loginPermissions;
  std::vector<GraphCall> graphCalls;

 private:
  InitCallback initCallback_;
  HideCallback hideCallback_;
  LoginCallback loginCallback_;
  std::deque<GraphCallback> graphCallbacks_;
};

}  // namespace quill::platform
