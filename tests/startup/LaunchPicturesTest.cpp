// The demo's shipped launch screen as the launch places it and animates it, drawn by the real
// renderer at three moments of an update and compared with reference pictures: the dots count up
// (two, three, none) while the bar fills.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "platform/bundle/Prefab.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/SliderWidget.h"
#include "platform_render/RenderFixture.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/StartScene.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

TEST(LaunchPictures, TheShippedLaunchScreenAtThreeMomentsOfAnUpdate) {
  testing::LogCapture quiet;
  platform::SetScreen({320, 240});
  platform::Engine engine;  // 1/60 s frames on the virtual clock
  platform::Scene& scene = engine.GetScene();
  BuildStartScene(scene);
  std::ifstream in(std::filesystem::path(QUILL_DEMO_CONTENT) / "v1/Hall/UI/Launch/Prefabs/UILaunch.prefab");
  platform::InstantiateOptions options;
  options.parent = scene.Find("UIRoot/LuanchLayer");
  auto made = platform::Instantiate(scene, nlohmann::json::parse(in, nullptr, false), options);
  ASSERT_TRUE(made) << made.error;
  auto* updater = made.root->AddComponent<AssetbundleUpdater>();
  updater->StartRoutine(updater->AniTimer());
  auto* bar = made.root->FindChild("ContentRoot/SliderBar")->GetComponent<platform::SliderWidget>();

  const struct {
    const char* reference;
    double seconds;
    float progress;
  } moments[] = {
      {"launch-0.30s", 0.3, 0.2f},   // two dots, a fifth of the bar
      {"launch-0.65s", 0.65, 0.55f},  // three dots, over half
      {"launch-0.95s", 0.95, 0.9f},   // no dot, nearly full
  };
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.reference);
    while (engine.GetTime().time + 1e-9 < moment.seconds) engine.RunFrame();
    bar->SetValue(moment.progress);
    testing::ExpectMatchesReference(testing::DrawScene(scene), moment.reference, 24);
  }
}

}  // namespace
}  // namespace quill
