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
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiSurface.h"
#include "platform_bundle/Fixtures.h"
#include "platform_render/RenderFixture.h"
#include "startup/GameLaunch.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::SceneObject;

class DemoScreensTest : public ::testing::Test {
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

  // The start scene as the shell builds it: the UI laid out for 1366 x 1024 and fitted to the
  // screen, the launch layer over all of it, and the launch component.
  void Start(platform::ScreenSize screen) {
    platform::SetScreen(screen);
    platform::Paths paths;
    paths.packagedRoot = root / "package";
    paths.persistentRoot = root / "persistent";
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    platform::Scene& scene = engine->GetScene();
    SceneObject* uiRoot = scene.CreateObject("UIRoot");
    uiRoot->AddComponent<platform::LayoutRect>()->SetSizeDelta({1366, 1024});
    uiRoot->AddComponent<platform::UiSurface>();
    auto* fit = uiRoot->AddComponent<platform::ScreenFit>();
    fit->SetReferenceResolution({1366, 1024});
    fit->SetMatch(0.5);
    auto* layer = scene.CreateObject("LuanchLayer", uiRoot)->AddComponent<platform::LayoutRect>();
    layer->SetAnchors({0, 0}, {1, 1});
    scene.CreateObject("GameLaunch")->AddComponent<GameLaunch>();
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
TEST_F(DemoScreensTest, TheLobbyClipsItsListAtRestAndAfterAScroll) {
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
