/*
 * Sends installs to the native side and routes the "facebook" login into the shared flow. Other
 * types, "apple" included, are ignored without a report.
 */
#include "channel/GooglePlayChannel.h"

#include "channel/AndroidSDKHelper.h"
#include "channel/SocialProfileLogin.h"
#include "platform/social/SocialLogin.h"

namespace GameChannel {

void GooglePlayChannel::InstallApk() { AndroidSDKHelper::FuncCall("InstallApk", {}); }

void GooglePlayChannel::Login(const std::string& type) {
  if (type == kFacebookLoginType) LoginFacebook();
}

void GooglePlayChannel::Logout() {
  StoreRecord(kFacebookInfoKey, "");
  quill::platform::SocialLogin::Current().LogOut();
}

void GooglePlayChannel::LoginFacebook() {
  // Logout is passed in so that the flow can clear this variant's own record when a session has
  // none.
  LoginFacebookFlow([this] { Logout(); }, /*logRawAnswer=*/false);
}

void GooglePlayChannel::SaveFacebookInfo(const std::string& info) {
  StoreRecord(kFacebookInfoKey, info);
}

std::string GooglePlayChannel::GetFacebookInfo() const { return ReadRecord(kFacebookInfoKey); }

}  // namespace GameChannel
