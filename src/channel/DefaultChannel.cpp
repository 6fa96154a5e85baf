/*
 * Picks a login path by the type text and keeps each sign-in record as text in the settings store.
 * Facebook goes to the shared LoginFacebookFlow, while Apple replays what
 * LoginAppleCompletedCallback stored earlier. Any other type does nothing and reports nothing.
 */
#include "channel/DefaultChannel.h"

#include <nlohmann/json.hpp>

#include "channel/LoginRecord.h"
#include "channel/SocialProfileLogin.h"
#include "platform/social/SocialLogin.h"

namespace GameChannel {

namespace {

// Writes an explicit null, so the key stays in the record and a missing text differs from an empty
// one.
nlohmann::ordered_json TextOrNull(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

void DefaultChannel::Login(const std::string& type) {
  if (type == kAppleLoginType) {
    LoginApple();
  } else if (type == kFacebookLoginType) {
    LoginFacebook();
  }
}

void DefaultChannel::Logout() {
  StoreRecord(kFacebookInfoKey, "");
  StoreRecord(kAppleInfoKey, "");
  quill::platform::SocialLogin::Current().LogOut();
}

void DefaultChannel::LoginFacebook() {
  // The flow runs this lambda before it returns or not at all, so the captured `this` is not kept.
  LoginFacebookFlow([this] { Logout(); }, /*logRawAnswer=*/true);
}

void DefaultChannel::SaveFacebookInfo(const std::string& info) {
  StoreRecord(kFacebookInfoKey, info);
}

std::string DefaultChannel::GetFacebookInfo() const { return ReadRecord(kFacebookInfoKey); }

void DefaultChannel::LoginApple() {
  const std::string stored = GetAppleInfo();
  if (stored.empty()) return;
  ReportLogin("success", stored);
}

void DefaultChannel::SaveAppleInfo(const std::string& info) { StoreRecord(kAppleInfoKey, info); }

std::string DefaultChannel::GetAppleInfo() { return ReadRecord(kAppleInfoKey); }

void DefaultChannel::LoginAppleCompletedCallback(int32_t result, const UserInfo& info) {
  if (result == 0) {
    ReportLogin("fail", std::nullopt);
    return;
  }
  nlohmann::ordered_json record;
  record["idToken"] = TextOrNull(info.idToken);
  record["userId"] = TextOrNull(info.userId);
  record["code"] = TextOrNull(info.code);
  record["name"] = TextOrNull(info.displayName);
  const std::string text = WriteLoginRecord(record);
  SaveAppleInfo(text);
  // The stored text is also the reported one, so a later LoginApple gives the script the same
  // record.
  ReportLogin("success", text);
}

}  // namespace GameChannel
