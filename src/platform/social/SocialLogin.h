#pragma once
// The social-login service as the program sees it: initialise, report the application activated,
// log in with read permissions, the logged-in state and access token, graph requests, log out.
//
// Callbacks run on the main thread, never inside the call that registered them (at the earliest in
// the next frame), each exactly once. The access token's text is a secret: implementations never
// write it to the log, and neither may callers.
//
// One service serves the process: Current() gives the installed one, or the desktop stand-in
// (DesktopSocialLogin.h) when none was installed. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quill::platform {

struct SocialAccessToken {
  std::string userId;
  std::string tokenString;  // secret
};

// What a login attempt answered. Callers decide by IsLoggedIn() afterwards; this is for the record.
struct SocialLoginResult {
  bool cancelled = false;
  std::string error;
};

struct SocialGraphResult {
  std::string rawResult;  // the answer's text
  std::string error;      // empty on success
};

enum class SocialHttpMethod { Get, Post };

class SocialLogin {
 public:
  using InitCallback = std::function<void()>;
  // `isGameShown` false while the service's own screens cover the game, true once they are gone.
  using HideCallback = std::function<void(bool isGameShown)>;
  using LoginCallback = std::function<void(const SocialLoginResult&)>;
  using GraphCallback = std::function<void(const SocialGraphResult&)>;
  using FormData = std::vector<std::pair<std::string, std::string>>;

  SocialLogin() = default;
  SocialLogin(const SocialLogin&) = delete;
  SocialLogin& operator=(const SocialLogin&) = delete;
  virtual ~SocialLogin() = default;

  virtual bool IsInitialized() const = 0;
  virtual void Init(InitCallback onInitComplete, HideCallback onHide) = 0;
  virtual void ActivateApp() = 0;
  virtual void LogInWithReadPermissions(std::vector<std::string> permissions,
                                        LoginCallback callback) = 0;
  virtual bool IsLoggedIn() const = 0;
  virtual std::optional<SocialAccessToken> CurrentAccessToken() const = 0;
  // The application identifier the service is configured with.
  virtual std::string AppId() const = 0;
  // `query` is relative to the service root ("me?fields=id,name").
  virtual void GraphRequest(std::string query, SocialHttpMethod method, FormData form,
                            GraphCallback callback) = 0;
  virtual void LogOut() = 0;

  static SocialLogin& Current();
  // Replaces the process's service; nullptr goes back to the desktop stand-in.
  static void Install(std::unique_ptr<SocialLogin> service);
};

}  // namespace quill::platform
