// The demo game's shipped screens under the shell's start scene, drawn by the real renderer: the
// launch screen's dots as the launch animates them, the lobby covering the launch screen, and the
// lobby fitting the screens players have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Prefab.h"
#include "platform/prefab/Instantiate.h"
#include "platform/render/DrawList.h"
#include "platform/render/FrameRenderer.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/Screen.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/StartScene.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::SceneObject;

nlohmann::json ShippedPrefab(const std::string& path) {
  std::ifstream in(fs::path(QUILL_DEMO_CONTENT) / "v1" / path);
  return nlohmann::json::parse(in, nullptr, false);
}

class DemoScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetScreen({1280, 720});
    uiRoot = BuildUiRoot(engine.GetScene());
    layer = engine.GetScene().CreateObject("LuanchLayer", uiRoot);
    auto* rect = layer->AddComponent<platform::LayoutRect>();
    rect->SetAnchors({0, 0}, {1, 1});
  }

  SceneObject* Instantiate(const std::string& path, SceneObject* parent) {
    platform::InstantiateOptions options;
    options.parent = parent;
    auto made = platform::Instantiate(engine.GetScene(), ShippedPrefab(path), options);
    EXPECT_TRUE(made) << path << ": " << made.error;
    return made.root;
  }
  // The launch screen as the launch places it, with its update checker.
  AssetbundleUpdater* Launch() {
    SceneObject* screen = Instantiate("Hall/UI/Launch/Prefabs/UILaunch.prefab", layer);
    return screen != nullptr ? screen->AddComponent<AssetbundleUpdater>() : nullptr;
  }
  // The lobby as the game's main script opens it.
  SceneObject* Lobby() { return Instantiate("Hall/UI/Lobby/Prefabs/UILobby.prefab", uiRoot); }

  std::vector<uint8_t> Draw() {
    const platform::ScreenSize screen = platform::CurrentScreen();
    EXPECT_TRUE(renderer.Draw(platform::render::CollectDrawList(engine.GetScene(), screen), screen))
        << renderer.Error();
    return renderer.Pixels();
  }
  // The corners of `object`'s rectangle in frame pixels (y downward), lower-left and upper-right.
  static std::pair<platform::Vec2, platform::Vec2> OnScreen(const SceneObject& object) {
    const auto corners = object.GetComponent<platform::LayoutRect>()->WorldCorners();
    const double height = platform::CurrentScreen().height;
    return {{corners[0].x, height - corners[0].y}, {corners[2].x, height - corners[2].y}};
  }

  testing::LogCapture quiet;
  platform::Engine engine;  // 1/60 s frames on the virtual clock
  platform::render::FrameRenderer renderer;
  SceneObject* uiRoot = nullptr;
  SceneObject* layer = nullptr;
};

TEST_F(DemoScreensTest, TheLaunchDotsCountUpAsTheLaunchShowsThem) {
  AssetbundleUpdater* updater = Launch();
  ASSERT_NE(updater, nullptr);
  SceneObject* dots = layer->FindChild("UILaunch/ContentRoot/UpdateImg");
  ASSERT_NE(dots, nullptr);
  // The number of dots drawn: a dot's centre differs from the launch screen behind it.
  std::vector<platform::Vec2> centres;
  for (int i = 0; i < 3; ++i) {
    const auto [low, high] = OnScreen(*dots->FindChild("UpdateD" + std::to_string(i)));
    centres.push_back((low + high) * 0.5);
  }
  const platform::Vec2 beside = centres[0] + platform::Vec2{-40, 0};
  auto drawnDots = [&] {
    const std::vector<uint8_t> pixels = Draw();
    auto at = [&](platform::Vec2 p) {
      const size_t i = (static_cast<size_t>(p.y) * 1280 + static_cast<size_t>(p.x)) * 4;
      return std::vector<uint8_t>(pixels.begin() + static_cast<std::ptrdiff_t>(i),
                                  pixels.begin() + static_cast<std::ptrdiff_t>(i) + 3);
    };
    int drawn = 0;
    for (const platform::Vec2& centre : centres) drawn += at(centre) != at(beside);
    return drawn;
  };
  EXPECT_EQ(drawnDots(), 0);  // hidden until the update check starts them
  updater->StartRoutine(updater->AniTimer());
  const std::pair<double, int> expected[] = {{0.0, 1}, {0.3, 2}, {0.65, 3}, {0.95, 0}, {1.25, 1}};
  for (const auto& [seconds, shown] : expected) {
    while (engine.GetTime().time + 1e-9 < seconds) engine.RunFrame();
    EXPECT_EQ(drawnDots(), shown) << "at " << seconds << " s";
  }
}

// Until the launch screen goes, three seconds after the game started, the lobby hides all of it.
TEST_F(DemoScreensTest, TheLobbyCoversTheLaunchScreen) {
  for (const platform::ScreenSize size : {platform::ScreenSize{1280, 720}, platform::ScreenSize{1366, 1024},
                                          platform::ScreenSize{2340, 1080}}) {
    platform::SetScreen(size);
    AssetbundleUpdater* updater = Launch();
    ASSERT_NE(updater, nullptr);
    updater->StartRoutine(updater->AniTimer());
    SceneObject* lobby = Lobby();
    ASSERT_NE(lobby, nullptr);
    engine.RunFrame();
    const std::vector<uint8_t> over = Draw();
    layer->SetActive(false);
    EXPECT_TRUE(over == Draw()) << "the launch screen shows through the lobby at " << size.width << "x"
                                << size.height;
    layer->SetActive(true);
    engine.Destroy(&updater->Object());
    engine.Destroy(lobby);
    engine.RunFrame();
  }
}

// The lobby's widgets, the sub-game panel with its download bar among them, lie on the screen at
// the usual landscape shapes (4:3, 16:10, 16:9, 19.5:9), as the screen fit scales the lobby.
TEST_F(DemoScreensTest, TheLobbyAndItsDownloadBarAreOnScreenAtCommonSizes) {
  SceneObject* lobby = Lobby();
  ASSERT_NE(lobby, nullptr);
  lobby->FindChild("SubgamePanel")->SetActive(true);
  const char* widgets[] = {"Title", "List", "PlayBtn", "QuitBtn", "SubgamePanel/Text", "SubgamePanel/Bar"};
  for (const platform::ScreenSize size : {platform::ScreenSize{1024, 768}, platform::ScreenSize{1280, 800},
                                          platform::ScreenSize{1280, 720}, platform::ScreenSize{1920, 1080},
                                          platform::ScreenSize{2340, 1080}}) {
    platform::SetScreen(size);
    for (const char* path : widgets) {
      const auto [low, high] = OnScreen(*lobby->FindChild(path));
      const std::string where = std::string(path) + " at " + std::to_string(size.width) + "x" +
                                std::to_string(size.height);
      EXPECT_GE(low.x, 0) << where;
      EXPECT_LE(high.x, size.width) << where;
      EXPECT_GE(high.y, 0) << where;
      EXPECT_LE(low.y, size.height) << where;
    }
  }
}

}  // namespace
}  // namespace quill
