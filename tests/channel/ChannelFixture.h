#pragma once
// An engine over a fresh scratch folder with the test doubles of the native side and the social
// login installed, the URL opener recording instead of opening, and empty build settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/Scratch.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/OpenUrl.h"
#include "platform/native/FakeNativeSide.h"
#include "platform/social/FakeSocialLogin.h"
#include "support/LogCapture.h"

namespace quill::testing {

inline platform::Paths ScratchPaths(const std::filesystem::path& folder) {
  platform::Paths paths;
  paths.packagedRoot = folder / "package";
  paths.persistentRoot = folder / "persistent";
  paths.temporaryCache = folder / "cache";
  std::filesystem::create_directories(paths.persistentRoot);
  return paths;
}

class ChannelTest : public ::testing::Test {
 protected:
  ChannelTest() {
    LoggerInspection::Reset();
    platform::BuildSettings::Install(platform::BuildSettings{});
    auto fakeNative = std::make_unique<platform::FakeNativeSide>(engine);
    native = fakeNative.get();
    platform::NativeSide::Install(std::move(fakeNative));
    auto fakeSocial = std::make_unique<platform::FakeSocialLogin>();
    social = fakeSocial.get();
    platform::SocialLogin::Install(std::move(fakeSocial));
    platform::SetUrlOpener([this](const std::string& address) {
      opened.push_back(address);
      return true;
    });
  }
  ~ChannelTest() override {
    platform::SetUrlOpener({});
    platform::NativeSide::Install(nullptr);
    platform::SocialLogin::Install(nullptr);
  }

  // True when some log line or error record contains `text`.
  bool Logged(const std::string& text) const {
    for (const auto& entry : log.entries) {
      if (entry.condition.find(text) != std::string::npos) return true;
    }
    for (const auto& record : LoggerInspection::ErrorList()) {
      if (record.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::filesystem::path folder = ScratchFolder();
  LogCapture log;
  platform::Engine engine{nullptr, ScratchPaths(folder)};
  platform::FakeNativeSide* native = nullptr;
  platform::FakeSocialLogin* social = nullptr;
  std::vector<std::string> opened;
};

}  // namespace quill::testing
