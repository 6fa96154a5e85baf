// The network and package dialogs over hand-built dialog instances.
#include <gtest/gtest.h>

#include "channel/ChannelManager.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/OpenUrl.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"
#include "startup/URLSetting.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using platform::ButtonWidget;
using platform::LayoutRect;
using platform::SceneObject;

// "Root/BgRoot/Bg/<buttons>" with a 400 x 300 panel.
SceneObject* MakeDialog(platform::Scene& scene, const std::vector<const char*>& buttons,
                        bool withPanels = false) {
  SceneObject* root = scene.CreateObject("Dialog");
  root->AddComponent<LayoutRect>();
  SceneObject* bgRoot = scene.CreateObject("BgRoot", root);
  bgRoot->AddComponent<LayoutRect>()->SetSizeDelta({400, 300});
  SceneObject* bg = scene.CreateObject("Bg", bgRoot);
  bg->AddComponent<LayoutRect>();
  for (const char* name : buttons) {
    SceneObject* button = scene.CreateObject(name, bg);
    button->AddComponent<LayoutRect>();
    button->AddComponent<ButtonWidget>();
    scene.CreateObject("Text", button)->AddComponent<platform::TextWidget>();
  }
  if (withPanels) {
    scene.CreateObject("Panel1", bg)->AddComponent<platform::PictureWidget>();
    scene.CreateObject("Panel2", bg)->AddComponent<platform::PictureWidget>();
  }
  return root;
}

ButtonWidget* Button(SceneObject* dialog, const char* path) {
  return dialog->FindChild(path)->GetComponent<ButtonWidget>();
}

platform::Routine Wait(UINetworkTip& tip, bool* ended) {
  co_await tip.WaitForResponse();
  *ended = true;
}

class PromptDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { LoggerInspection::Reset(); }
  testing::LogCapture quiet;
  platform::Engine engine;
  platform::Scene& scene = engine.GetScene();
};

TEST_F(PromptDialogTest, NetworkTipReconnectHidesAndEndsTheWait) {
  UINetworkTip& tip = UINetworkTip::Instance();
  // The process starts with 0; a repeated run (--gtest_repeat) sees what the run before it left.
  static int runs = 0;
  const bool fresh = runs++ == 0;
  if (fresh) {
    EXPECT_EQ(UINetworkTip::LastClickIndex(), 0);
  }
  SceneObject* dialog = MakeDialog(scene, {"QuitBtn", "ReconnectBtn"});
  tip.SetUIGameObject(dialog);
  EXPECT_FALSE(dialog->ActiveSelf());  // bound hidden
  if (fresh) {
    EXPECT_TRUE(tip.isDone());  // 0 before the first Show
  }

  int reconnects = 0;
  tip.Show([&] { ++reconnects; });
  tip.Show([&] { ++reconnects; });  // a second Show leaves one action per button
  EXPECT_EQ(Button(dialog, "BgRoot/Bg/QuitBtn")->ClickActionCount(), 1u);
  EXPECT_EQ(Button(dialog, "BgRoot/Bg/ReconnectBtn")->ClickActionCount(), 1u);
  EXPECT_TRUE(dialog->ActiveSelf());
  EXPECT_FALSE(tip.isDone());
  bool ended = false;
  tip.StartRoutine(Wait(tip, &ended));
  engine.RunFrames(3);
  EXPECT_FALSE(ended);

  Button(dialog, "BgRoot/Bg/ReconnectBtn")->Click();
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(UINetworkTip::LastClickIndex(), 1);
  EXPECT_FALSE(dialog->ActiveSelf());
  EXPECT_EQ(Button(dialog, "BgRoot/Bg/ReconnectBtn")->ClickActionCount(), 0u);
  engine.RunFrame();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(engine.QuitRequested());
}

TEST_F(PromptDialogTest, NetworkTipQuitEndsTheApplication) {
  UINetworkTip& tip = UINetworkTip::Instance();
  SceneObject* dialog = MakeDialog(scene, {"QuitBtn", "ReconnectBtn"});
  tip.SetUIGameObject(dialog);
  tip.Show();
  Button(dialog, "BgRoot/Bg/QuitBtn")->Click();
  EXPECT_TRUE(engine.QuitRequested());
  EXPECT_EQ(UINetworkTip::LastClickIndex(), 0);
}

TEST_F(PromptDialogTest, TheOpenAnimationSpringsThePanelInTwoSteps) {
  UINetworkTip& tip = UINetworkTip::Instance();
  SceneObject* dialog = MakeDialog(scene, {"QuitBtn", "ReconnectBtn"});
  tip.SetUIGameObject(dialog);
  tip.Show();
  auto* panel = dialog->FindChild("BgRoot")->GetComponent<LayoutRect>();
  EXPECT_EQ(panel->SizeDelta().x, 800);
  EXPECT_EQ(panel->LocalScale().x, 0.5);
  engine.RunFrames(9);  // 0.15 s at 60 frames a second, counted from the frame after Show
  EXPECT_NEAR(panel->LocalScale().x, 1.1, 1e-9);
  engine.RunFrames(6);
  EXPECT_NEAR(panel->LocalScale().x, 1.0, 1e-9);
}

TEST_F(PromptDialogTest, WithoutAnInstanceShowOnlyLogs) {
  UINetworkTip::Instance().Show();
  UIDownloadTip::Instance().Show(1);
  size_t logged = 0;
  for (const auto& r : LoggerInspection::ErrorList()) {
    logged += r.find("You should set UIGameObject first!") != std::string::npos;
  }
  EXPECT_EQ(logged, 2u);
  EXPECT_FALSE(UIDownloadTip::Instance().isDone());  // no instance: never done
}

TEST_F(PromptDialogTest, DownloadTipOffersThePackageOnEveryPress) {
  std::vector<std::string> opened;
  platform::SetUrlOpener([&](const std::string& address) {
    opened.push_back(address);
    return true;
  });
  platform::BuildSettings::Install(platform::BuildSettings{});
  GameChannel::ChannelManager::Instance().Init("Default");
  URLSetting::APP_DOWNLOAD_URL = "https://store.example/quill";
  UIDownloadTip& tip = UIDownloadTip::Instance();
  SceneObject* dialog = MakeDialog(scene, {"GoBtn"}, true);
  tip.SetUIGameObject(dialog);
  tip.Show(1);
  ButtonWidget* go = Button(dialog, "BgRoot/Bg/GoBtn");
  go->Click();
  go->Click();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/quill",
                                              "https://store.example/quill"}));
  EXPECT_EQ(UIDownloadTip::LastClickIndex(), 0);
  EXPECT_TRUE(dialog->ActiveSelf());
  EXPECT_EQ(dialog->FindChild("BgRoot/Bg/GoBtn/Text")->GetComponent<platform::TextWidget>()->Text(),
            "UPDATE");
  EXPECT_TRUE(dialog->FindChild("BgRoot/Bg/Panel1")->ActiveSelf());
  EXPECT_FALSE(dialog->FindChild("BgRoot/Bg/Panel2")->ActiveSelf());

  tip.Show(2);
  EXPECT_FALSE(dialog->FindChild("BgRoot/Bg/GoBtn")->ActiveSelf());
  EXPECT_TRUE(dialog->FindChild("BgRoot/Bg/Panel2")->ActiveSelf());
  platform::SetUrlOpener({});
  URLSetting::ResetRuntimeAddresses();
}

}  // namespace
}  // namespace quill
