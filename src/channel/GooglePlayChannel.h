#pragma once
// The store build's channel: opens the download page in the browser, installs through the native
// side, logs in with the social-login service ("facebook" only). Stored under "FACE_BOOK_INFO": the
// social profile record.
#include <cstdint>
#include <string>

#include "channel/BaseChannel.h"

namespace GameChannel {

class GooglePlayChannel final : public BaseChannel {
 public:
  enum class PLAYER_PREFS_KEY : int32_t { FACE_BOOK_INFO = 0 };

  void Init() override {}
  void DataTrackInit() override {}
  std::string GetBundleID() const override { return "com.vorn.android.quillmar"; }
  std::string GetPlatform() const override { return "ANDROID"; }
  std::string GetProductName() const override { return "Quillomar"; }
  // Opens element 0 with the system's URL handler; NullReferenceError when it is missing.
  void DownloadGame(const ParamList& paramList) override { OpenDownloadPage(paramList); }
  // The native side's "InstallApk", no arguments.
  void InstallApk() override;
  void Login(const std::string& type) override;
  // Empties the stored profile record, then logs out of the social-login service.
  void Logout() override;

  void LoginFacebook();
  void SaveFacebookInfo(const std::string& info);
  std::string GetFacebookInfo() const;
};

}  // namespace GameChannel
