// The whole launch over the demo content packed by quill-pack: version stamps, the launch screen,
// the dialogs, the update from a local server, the game start and the launch screen's removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "e2e/PackSupport.h"
#include "e2e/StartScene.h"
#include "e2e/UpdateServer.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "pack/PackBuild.h"
#include "pack/SigningKey.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/RealWork.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiSurface.h"
#include "platform_bundle/Fixtures.h"
#include "startup/GameLaunch.h"
#include "startup/UIDownloadTip.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string publicKey = testing::NewSigningKey(root);
    ASSERT_FALSE(publicKey.empty());
    ASSERT_NO_FATAL_FAILURE(testing::PackDemoContent(root));
    server = std::make_unique<testing::UpdateServer>(root / "server");
    testing::UseUpdateService(publicKey, server->Root());
  }
  void TearDown() override {
    engine.reset();
    server.reset();
    testing::ForgetUpdateService();
  }

  // Builds the start scene and runs until the game script asks to quit.
  void Launch() {
    testing::Started started = testing::StartApplication(root);
    engine = std::move(started.engine);
    launch = started.launch;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!engine->QuitRequested() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      if (gameStartedAt < 0 && quiet.Count(platform::LogType::Log, "Hall.GameMain: content") > 0) {
        gameStartedAt = engine->GetTime().time;
        launchScreenAtGameStart = engine->GetScene().Find("UIRoot/LuanchLayer/UILaunch") != nullptr;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(engine->QuitRequested());
  }

  std::string PersistentText(const std::string& path) {
    auto bytes = testing::ReadFile(root / "persistent" / path);
    return std::string(bytes.begin(), bytes.end());
  }

  testing::LogCapture quiet;
  fs::path root;
  std::unique_ptr<testing::UpdateServer> server;
  std::unique_ptr<platform::Engine> engine;
  platform::Ref<GameLaunch> launch;
  double gameStartedAt = -1;  // game time of the frame GameMain.Start ran in
  bool launchScreenAtGameStart = false;
};

TEST_F(LaunchTest, AFirstStartUpdatesAndStartsTheGameThenTheLaunchScreenGoes) {
  Launch();
  EXPECT_EQ(PersistentText("Hall_AB/app_version.bytes"), "1.0.0");
  EXPECT_EQ(PersistentText("Hall_AB/res_version.bytes"), "1.0.1");
  // The game sees the downloaded picture and text, not the packaged ones.
  EXPECT_EQ(quiet.Count(platform::LogType::Log, "Hall/Textures/banner.png is a 96x48 picture"), 1u);
  EXPECT_EQ(quiet.Count(platform::LogType::Log, "version 1.0.1 - downloaded from the update"), 1u);
  // The lobby lists 1,000 rooms with only the rows in sight (and one more line) alive.
  EXPECT_EQ(quiet.Count(platform::LogType::Log, "the lobby lists 1000 rooms with 11 rows alive"), 1u);
  platform::Scene& scene = engine->GetScene();
  EXPECT_TRUE(launchScreenAtGameStart);
  // The launch screen goes 3 s (game time) after the game start routine's last step, which waits
  // for the network dialog to be read again from the new content.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (scene.Find("UIRoot/LuanchLayer/UILaunch") != nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    engine->RunFrame();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_EQ(scene.Find("UIRoot/LuanchLayer/UILaunch"), nullptr);
  ASSERT_GE(gameStartedAt, 0);
  EXPECT_GE(engine->GetTime().time - gameStartedAt, 3.0);
  EXPECT_NE(scene.FindRoot("UINetworkTip", true), nullptr);  // the reloaded dialog
  EXPECT_NE(scene.FindRoot("UIDownloadTip", true), nullptr);
}

TEST_F(LaunchTest, TheLaunchWaitsNoFrameForAStampAndAsksForWhatTheUpdateNeedsOnceOnItsWay) {
  // Every frame begins once the network has answered, so what reached the server before the
  // update check starts was asked for during the launch sequence.
  testing::Started started = testing::StartApplication(root);
  engine = std::move(started.engine);
  launch = started.launch;
  const std::string list = "/version/version_android_1.0.0.json";
  const std::string manifest = "/Android/Hall/1.0.1/Hall_AB";
  const std::string sizes = "/Android/Hall/1.0.1/assetbundls_size.bytes";
  const auto asked = [&](const std::string& path) {
    const auto requested = server->Requested();
    return std::count(requested.begin(), requested.end(), path);
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int frames = 0;
  while (launch && !launch->updater && std::chrono::steady_clock::now() < deadline) {
    platform::RealWork::WaitForIdle(deadline);
    engine->RunFrame();
    ++frames;
  }
  ASSERT_TRUE(launch && launch->updater);
  // The stamps are read together at the start and the screens load with the scripts, so the
  // launch screen waits only for what needs what came before: the version stamp, the module's
  // manifest and map, the scripts and screens.
  EXPECT_LE(frames, 4);
  EXPECT_EQ(asked(list), 1);
  // What had reached the server by the frame in which the dialogs are ready and the update check
  // starts.
  std::vector<std::string> beforeCheck;
  while (!engine->QuitRequested() && std::chrono::steady_clock::now() < deadline) {
    platform::RealWork::WaitForIdle(deadline);
    engine->RunFrame();
    if (beforeCheck.empty() && UIDownloadTip::Instance().UIGameObject() != nullptr) beforeCheck = server->Requested();
  }
  ASSERT_TRUE(engine->QuitRequested());
  EXPECT_EQ(PersistentText("Hall_AB/res_version.bytes"), "1.0.1");
  // The list's signature and the version the list names are known when the list comes: its
  // signature, the host manifest and the size list go out then, together, while the launch goes
  // on (the update check starts after the dialogs), and the check takes them instead of asking
  // again.
  const std::string signature =
      platform::ContentNamedSignaturePath(list, testing::ReadFile(root / "server" / list.substr(1)));
  ASSERT_GE(beforeCheck.size(), 4u);
  EXPECT_EQ(beforeCheck[0], list);
  EXPECT_EQ(std::set<std::string>(beforeCheck.begin() + 1, beforeCheck.begin() + 4),
            (std::set<std::string>{manifest, sizes, signature}));
  for (const std::string& path : {list, manifest, sizes, signature}) EXPECT_EQ(asked(path), 1) << path;
}

TEST_F(LaunchTest, ANewerPackageDiscardsWhatAnOlderOneDownloaded) {
  testing::WriteFile(root / "persistent/Hall_AB/app_version.bytes", "0.9.0");
  testing::WriteFile(root / "persistent/Hall_AB/hall/stale.assetbundle", "old");
  Launch();
  EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB/hall/stale.assetbundle"));
  EXPECT_EQ(PersistentText("Hall_AB/app_version.bytes"), "1.0.0");
}

TEST_F(LaunchTest, AnEqualOrNewerStampKeepsTheDownloads) {
  for (const char* stamp : {"1.0.0", "1.1.0"}) {
    testing::WriteFile(root / "persistent/Hall_AB/app_version.bytes", stamp);
    testing::WriteFile(root / "persistent/Hall_AB/hall/kept.txt", "kept");
    Launch();
    EXPECT_TRUE(fs::exists(root / "persistent/Hall_AB/hall/kept.txt")) << stamp;
    EXPECT_EQ(PersistentText("Hall_AB/app_version.bytes"), "1.0.0") << stamp;
    engine.reset();
  }
}

}  // namespace
}  // namespace quill
