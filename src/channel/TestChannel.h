#pragma once
// The test build's channel: downloads and installs through the native side; no login.
#include <string>

#include "channel/BaseChannel.h"

namespace GameChannel {

class TestChannel final : public BaseChannel {
 public:
  void Init() override {}
  void DataTrackInit() override {}
  std::string GetBundleID() const override { return "com.dravik.hostframework"; }
  std::string GetPlatform() const override { return "Android"; }
  std::string GetProductName() const override { return "hostframework"; }
  // The native side's "DownloadGame" with elements 0 and 1, each as text or, when it is anything
  // else (or missing), as null.
  void DownloadGame(const ParamList& paramList) override;
  void InstallApk() override;
  void Login(const std::string& /*type*/) override {}
  void Logout() override {}
};

}  // namespace GameChannel
