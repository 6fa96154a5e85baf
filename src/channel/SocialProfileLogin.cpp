/*
 * Runs the social login as a chain of callbacks: LoginFacebookFlow starts it, OnLoginAnswer
 * requests the profile and OnProfileAnswer turns the answer into a record. Outcomes reach
 * ChannelManager::OnLogin through Report. The steps share no object of their own; each looks up
 * the current service again and passes on just the logging flag.
 */
#include "channel/SocialProfileLogin.h"

#include "channel/ChannelManager.h"
#include "channel/LoginRecord.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/social/SocialLogin.h"

namespace GameChannel {

namespace {

using quill::Logger;
using quill::platform::SocialLogin;

void Report(const std::string& msg, const std::optional<std::string>& info) {
  ChannelManager::Instance().OnLogin(msg, info);
}

void OnProfileAnswer(const quill::platform::SocialGraphResult& answer, bool logRawAnswer) {
  if (logRawAnswer) Logger::Log("LoginFacebook profile answer: {0}", answer.rawResult);
  std::string why;
  // The app id comes from the service, since the profile query does not ask for it.
  std::optional<std::string> record =
      BuildProfileRecord(SocialLogin::Current().AppId(), answer.rawResult, &why);
  if (!record) {
    Logger::LogError("LoginFacebook: {0}{1}", why,
                     answer.error.empty() ? std::string() : " (" + answer.error + ")");
    Report("fail", std::nullopt);  // the script's login callback still hears of it
    return;
  }
  Logger::Log("LoginFacebook profile: {0}", *record);
  // Stored before it is reported, so a script that reads the record inside its login callback
  // finds the new one.
  StoreRecord(kFacebookInfoKey, *record);
  Report("success", *record);
}

void OnLoginAnswer(bool logRawAnswer) {
  SocialLogin& social = SocialLogin::Current();
  if (!social.IsLoggedIn()) {
    Report("fail", std::nullopt);
    return;
  }
  std::optional<quill::platform::SocialAccessToken> token = social.CurrentAccessToken();
  // The token is optional even for a logged-in user; the log then shows an empty id.
  Logger::Log("LoginFacebook user id: {0}", token ? token->userId : std::string());
  social.GraphRequest(kProfileQuery, quill::platform::SocialHttpMethod::Get, {},
                      [logRawAnswer](const quill::platform::SocialGraphResult& answer) {
                        OnProfileAnswer(answer, logRawAnswer);
                      });
}

}  // namespace

std::string ReadRecord(const char* key) {
  // A missing key and an emptied record both read as "", which is why storing "" is enough to
  // clear one.
  return quill::platform::Engine::Current().Settings().GetString(key, "");
}

void StoreRecord(const char* key, const std::string& value) {
  quill::platform::Engine::Current().Settings().SetString(key, value);
}

void LoginFacebookFlow(const std::function<void()>& logout, bool logRawAnswer) {
  SocialLogin& social = SocialLogin::Current();
  if (social.IsLoggedIn()) {
    std::string stored = ReadRecord(kFacebookInfoKey);
    if (stored.empty()) {
      // A session without a record has no profile to report. Logging out first lets the next
      // attempt take the full login path, even one started from inside the "fail" callback.
      logout();
      Report("fail", std::nullopt);
    } else {
      Report("success", stored);
    }
    return;
  }
  // The login result is ignored, because OnLoginAnswer asks the service itself whether a user is
  // logged in.
  social.LogInWithReadPermissions({"public_profile", "email"},
                                  [logRawAnswer](const quill::platform::SocialLoginResult&) {
                                    OnLoginAnswer(logRawAnswer);
                                  });
}

}  // namespace GameChannel
