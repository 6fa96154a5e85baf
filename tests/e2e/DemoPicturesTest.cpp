// What a player sees of the demo game, drawn off-screen and compared with reference pictures: the
// shipped lobby, filled by the game's own script, at rest and after a scroll of its room list.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "e2e/PackSupport.h"
#include "e2e/UpdateServer.h"
#include "platform/Engine.h"
#include "platform/RealWork.h"
#include "platform/ui/PointerInput.h"
#include "platform_bundle/Fixtures.h"
#include "platform_render/RenderFixture.h"
#include "startup/StartScene.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class DemoPicturesTest : public ::testing::Test {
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

  // The start scene as the shell builds it, on a screen of `screen` pixels.
  void Start(platform::ScreenSize screen) {
    platform::SetScreen(screen);
    platform::Paths paths;
    paths.packagedRoot = root / "package";
    paths.persistentRoot = root / "persistent";
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    BuildStartScene(engine->GetScene());
  }

  // Runs frames until `done` holds (false after 30 s of real time or a quit).
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (engine->QuitRequested() || std::chrono::steady_clock::now() > deadline) return false;
      platform::RealWork::WaitForIdle(deadline);
      engine->RunFrame();
    }
    return true;
  }

  testing::LogCapture quiet;
  fs::path root;
  std::unique_ptr<testing::UpdateServer> server;
  std::unique_ptr<platform::Engine> engine;
};

// The list of rooms shows only the rows inside its panel, at rest and after the player dragged it
// up by a row and a half.
TEST_F(DemoPicturesTest, TheLobbyClipsItsListAtRestAndAfterAScroll) {
  Start({480, 360});
  platform::Scene& scene = engine->GetScene();
  ASSERT_TRUE(RunUntil([&] {
    return scene.Find("UIRoot/UILobby") != nullptr && scene.Find("UIRoot/LuanchLayer/UILaunch") == nullptr &&
           quiet.Count(platform::LogType::Log, "rows alive") > 0;
  })) << "the lobby did not open";
  engine->RunFrame();
  testing::ExpectMatchesReference(testing::DrawScene(scene), "demo-lobby", 24);

  // Rows are 50 canvas units, 17.6 pixels on this screen; the drag starts 10 pixels after the
  // press, so the list moves 26 pixels.
  platform::PointerInput input(scene);
  input.Press({240, 150});
  input.Move({240, 160});
  input.Move({240, 186});
  input.Release({240, 186});
  ASSERT_TRUE(RunUntil([&] { return quiet.Count(platform::LogType::Log, "the lobby shows rooms from 2,") > 0; }));
  engine->RunFrame();
  testing::ExpectMatchesReference(testing::DrawScene(scene), "demo-lobby-scrolled", 24);
}

}  // namespace
}  // namespace quill
