#pragma once
// The default build's channel: the iOS-style build that opens the download page in the browser,
// logs in with the social-login service ("facebook") or replays a stored Apple sign-in ("apple").
//
// Stored under "FACE_BOOK_INFO": the social profile record; under "APPLE_INFO": the Apple sign-in
// record (LoginRecord.h for their form). The Apple record holds the identity token and the
// authorization code and is never logged.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "channel/BaseChannel.h"

namespace GameChannel {

class DefaultChannel final : public BaseChannel {
 public:
  enum class PLAYER_PREFS_KEY : int32_t { FACE_BOOK_INFO = 0, APPLE_INFO = 1 };
  enum class UserDetectionStatus : int32_t { LikelyReal = 0, Unknown = 1, Unsupported = 2 };

  // The result of an Apple sign-in. A missing text is nullopt.
  struct UserInfo {
    std::optional<std::string> userId;
    std::optional<std::string> email;
    std::optional<std::string> displayName;
    std::optional<std::string> idToken;
    std::optional<std::string> code;
    std::optional<std::string> error;
    UserDetectionStatus userDetectionStatus = UserDetectionStatus::LikelyReal;
  };
  using LoginAppleCompleted = std::function<void(int32_t result, const UserInfo& info)>;

  void Init() override {}
  void DataTrackInit() override {}
  std::string GetBundleID() const override { return "com.vorn.quillmar"; }
  std::string GetPlatform() const override { return "IOS"; }
  std::string GetProductName() const override { return "quill"; }
  // Opens element 0 with the system's URL handler; NullReferenceError when it is missing.
  void DownloadGame(const ParamList& paramList) override { OpenDownloadPage(paramList); }
  void InstallApk() override {}
  void Login(const std::string& type) override;
  // Empties both stored records, then logs out of the social-login service.
  void Logout() override;

  void LoginFacebook();
  void SaveFacebookInfo(const std::string& info);
  std::string GetFacebookInfo() const;

  // Reports the stored Apple record as "success"; reports nothing when none is stored.
  void LoginApple();
  static void SaveAppleInfo(const std::string& info);
  static std::string GetAppleInfo();

 private:
  friend struct DefaultChannelInspection;

  // The completion of an Apple sign-in: result 0 reports "fail"; any other stores the record made
  // from `info` and reports it as "success". Nothing in this program starts an Apple sign-in.
  static void LoginAppleCompletedCallback(int32_t result, const UserInfo& info);
};

// Tests reach the sign-in completion through this.
struct DefaultChannelInspection {
  static void CompleteAppleSignIn(int32_t result, const DefaultChannel::UserInfo& info) {
    DefaultChannel::LoginAppleCompletedCallback(result, info);
  }
};

}  // namespace GameChannel
