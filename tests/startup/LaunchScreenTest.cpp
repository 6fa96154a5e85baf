// The launch screen's dots and progress bar, frame by frame on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Engine.h"
#include "platform/bundle/Prefab.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiSurface.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/SliderWidget.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/GameLaunch.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using platform::SceneObject;

class LaunchScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Scene& scene = engine.GetScene();
    SceneObject* screen = scene.CreateObject("UILaunch");
    SceneObject* content = scene.CreateObject("ContentRoot", screen);
    slider = scene.CreateObject("SliderBar", content)->AddComponent<platform::SliderWidget>();
    SceneObject* img = scene.CreateObject("UpdateImg", content);
    for (int i = 0; i < 3; ++i) {
      dots[i] = scene.CreateObject("UpdateD" + std::to_string(i), img);
      dots[i]->AddComponent<platform::PictureWidget>();
    }
    updater = screen->AddComponent<AssetbundleUpdater>();
  }
  int ShownDots() const {
    return static_cast<int>(std::count_if(std::begin(dots), std::end(dots),
                                          [](SceneObject* d) { return d->ActiveSelf(); }));
  }

  testing::LogCapture quiet;
  platform::Engine engine;  // 1/60 s frames
  platform::SliderWidget* slider = nullptr;
  SceneObject* dots[3] = {};
  AssetbundleUpdater* updater = nullptr;
};

// The background is scaled down to a launch layer smaller than 2732 x 2048 both ways, never up.
TEST(LaunchBackgroundTest, ScalesDownOnlyToALayerSmallerBothWays) {
  const struct {
    platform::Vec2 layer;
    double scale;
  } cases[] = {
      {{1366, 1024}, 0.5}, {{1366, 2048}, 1.0}, {{2732, 1024}, 1.0}, {{2732, 2048}, 1.0}, {{4000, 3000}, 1.0},
      {{2049, 1024}, 0.75},  // the larger of the two ratios
  };
  const platform::PrefabAsset prefab(
      "UILaunch", "",
      {{"name", "UILaunch"},
       {"components", {{{"type", "LayoutRect"}}}},
       {"children", {{{"name", "BG"}, {"components", {{{"type", "LayoutRect"}}}}}}}});
  for (const auto& c : cases) {
    testing::LogCapture quiet;
    platform::Engine engine;
    platform::Scene& scene = engine.GetScene();
    SceneObject* uiRoot = scene.CreateObject("UIRoot");
    uiRoot->AddComponent<platform::LayoutRect>()->SetSizeDelta(c.layer);
    uiRoot->AddComponent<platform::UiSurface>();
    scene.CreateObject("LuanchLayer", uiRoot)->AddComponent<platform::LayoutRect>()->SetSizeDelta(c.layer);
    auto* launch = scene.CreateObject("GameLaunch")->AddComponent<GameLaunch>();
    SceneObject* screen = launch->InstantiateGameObject(prefab);
    ASSERT_NE(screen, nullptr);
    const platform::Vec3 scale = screen->FindChild("BG")->GetComponent<platform::LayoutRect>()->LocalScale();
    EXPECT_NEAR(scale.x, c.scale, 1e-9) << c.layer.x << "x" << c.layer.y;
    EXPECT_NEAR(scale.y, c.scale, 1e-9) << c.layer.x << "x" << c.layer.y;
    EXPECT_EQ(scale.z, 1.0) << c.layer.x << "x" << c.layer.y;
  }
}

TEST_F(LaunchScreenTest, DotsCountUpEveryThreeTenthsOfASecond) {
  EXPECT_EQ(ShownDots(), 0);  // hidden at creation
  EXPECT_EQ(slider->Value(), 0.0f);
  updater->StartRoutine(updater->AniTimer());
  // (seconds, dots shown): one at once, two at 0.3, three at 0.6, none at 0.9, one at 1.2.
  const std::pair<double, int> expected[] = {{0.0, 1}, {0.3, 2}, {0.6, 3}, {0.9, 0}, {1.2, 1}};
  for (const auto& [seconds, shown] : expected) {
    while (engine.GetTime().time + 1e-9 < seconds) engine.RunFrame();
    EXPECT_EQ(ShownDots(), shown) << "at " << seconds << " s";
  }
}

TEST_F(LaunchScreenTest, TheBarFillsByOneHundredthEachFixedStep) {
  int expectedSteps = 0;
  for (float v = 0; v < 1.0f; v = std::min(1.0f, v + 0.01f)) ++expectedSteps;
  auto fill = updater->StartRoutine(updater->SliderProgressAni());
  const uint64_t firstStep = engine.GetTime().fixedStepCount;
  float last = slider->Value();
  while (!fill.IsDone() && engine.GetTime().frameCount < 1000) {
    engine.RunFrame();
    EXPECT_LE(slider->Value() - last, 0.01f * 2 + 1e-6f);  // at most one step per fixed step
    last = slider->Value();
  }
  EXPECT_TRUE(fill.IsDone());
  EXPECT_EQ(slider->Value(), 1.0f);
  // One increment at once, then one after each fixed step; the last increment is followed by
  // one more wait before the loop sees the full bar.
  EXPECT_EQ(static_cast<int>(engine.GetTime().fixedStepCount - firstStep), expectedSteps);
  EXPECT_EQ(expectedSteps, 101);  // 32-bit accumulation needs one step more than 100

  // A full bar (after a resource update) ends at once.
  EXPECT_TRUE(updater->StartRoutine(updater->SliderProgressAni()).IsDone());
}

}  // namespace
}  // namespace quill
