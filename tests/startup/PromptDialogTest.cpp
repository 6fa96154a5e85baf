// The network and package dialogs over hand-built dialog instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "assetbundles/ReconnectBackoff.h"
#include "assetbundles/UpdateFailures.h"
#include "channel/ChannelManager.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/OpenUrl.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"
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
  // The animation test depends on this width: right after Show it expects 800, twice the 400 set
  // here.
  bgRoot->AddComponent<LayoutRect>()->SetSizeDelta({400, 300});
  SceneObject* bg = scene.CreateObject("Bg", bgRoot);
  bg->AddComponent<LayoutRect>();
  for (const char* name : buttons) {
    SceneObject* button = scene.CreateObject(name, bg);
    button->AddComponent<LayoutRect>();
    button->AddComponent<ButtonWidget>();
    // The download tip test reads the button's caption from this child, where it expects "UPDATE"
    // after Show(1).
    scene.CreateObject("Text", button)->AddComponent<platform::TextWidget>();
  }
  if (withPanels) {
    scene.CreateObject("Panel1", bg)->AddComponent<platform::PictureWidget>();
    scene.CreateObject("Panel2", bg)->AddComponent<platform::PictureWidget>();
  }
  return root;
}

// The path starts below the dialog's root, as in "BgRoot/Bg/QuitBtn". It must lead to an existing
// child with a ButtonWidget, because the result of FindChild is used unchecked.
ButtonWidget* Button(SceneObject* dialog, const char* path) {
  return dialog->FindChild(path)->GetComponent<ButtonWidget>();
}

// Turns the end of the tip's wait into a flag a test can poll between frames. The flag is written
// through a pointer, so it must outlive the routine.
platform::Routine Wait(UINetworkTip& tip, bool* ended) {
  co_await tip.WaitForResponse();
  *ended = true;
}

// Members are built in this order and destroyed in reverse: the log capture comes first, so the
// console stays quiet while the engine starts and stops, and `scene` refers into `engine`, so it
// must follow it.
class PromptDialogTest : public ::testing::Test {
 protected:
  // The error list is shared by the whole process. WithoutAnInstanceShowOnlyLogs counts its
  // records and would also count those of earlier tests.
  void SetUp() override { LoggerInspection::Reset(); }
  testing::LogCapture quiet;
  platform::Engine engine;
  platform::Scene& scene = engine.GetScene();
};

TEST_F(PromptDialogTest, NetworkTipReconnectHidesAndEndsTheWait) {
  UINetworkTip& tip = UINetworkTip::Instance();
  // The process starts with 0; a repeated run (--gtest_repeat) sees what the run before it left.
  static int runs = 0;
  // True only in the first run within the process. This test ends with a click on index 1, so a
  // repeated run could not expect LastClickIndex() to be 0.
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
  // Without a click the wait must survive several frames.
  engine.RunFrames(3);
  EXPECT_FALSE(ended);

  Button(dialog, "BgRoot/Bg/ReconnectBtn")->Click();
  // Show was called twice with an action, yet one click runs one action: the second Show replaced
  // the first one's binding instead of adding to it.
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(UINetworkTip::LastClickIndex(), 1);
  EXPECT_FALSE(dialog->ActiveSelf());
  // The click also unbinds the button, so the tip's button no longer holds the lambda that refers
  // to the local `reconnects`.
  EXPECT_EQ(Button(dialog, "BgRoot/Bg/ReconnectBtn")->ClickActionCount(), 0u);
  // The waiting routine gets one frame to see the answer; the flag is checked only after that.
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
  // Quit is index 0 and reconnect is index 1, as the test above shows.
  EXPECT_EQ(UINetworkTip::LastClickIndex(), 0);
}

TEST_F(PromptDialogTest, TheOpenAnimationSpringsThePanelInTwoSteps) {
  UINetworkTip& tip = UINetworkTip::Instance();
  SceneObject* dialog = MakeDialog(scene, {"QuitBtn", "ReconnectBtn"});
  tip.SetUIGameObject(dialog);
  tip.Show();
  auto* panel = dialog->FindChild("BgRoot")->GetComponent<LayoutRect>();
  // At the start the doubled width and the half scale cancel out: 800 * 0.5 shows the panel at its
  // original 400. It then overshoots to 1.1 and settles at 1.0, which is 800 wide.
  EXPECT_EQ(panel->SizeDelta().x, 800);
  EXPECT_EQ(panel->LocalScale().x, 0.5);
  engine.RunFrames(9);  // 0.15 s at 60 frames a second, counted from the frame after Show
  EXPECT_NEAR(panel->LocalScale().x, 1.1, 1e-9);
  // Six more frames are 0.1 s, the second step from 1.1 back to 1.0.
  engine.RunFrames(6);
  EXPECT_NEAR(panel->LocalScale().x, 1.0, 1e-9);
}

TEST_F(PromptDialogTest, WithoutAnInstanceShowOnlyLogs) {
  UINetworkTip::Instance().Show();
  UIDownloadTip::Instance().Show(1);
  size_t logged = 0;
  // Counts only the records with this text, so an unrelated error does not disturb the result. Two
  // are expected, one from each Show above.
  for (const auto& r : LoggerInspection::ErrorList()) {
    logged += r.find("You should set UIGameObject first!") != std::string::npos;
  }
  EXPECT_EQ(logged, 2u);
  EXPECT_FALSE(UIDownloadTip::Instance().isDone());  // no instance: never done
}

TEST_F(PromptDialogTest, DownloadTipOffersThePackageOnEveryPress) {
  std::vector<std::string> opened;
  // Replaces the process-wide opener, so a press records the address instead of opening it. The
  // lambda refers to the local `opened`, which is why the opener is reset before the test returns.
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
  // Unlike the reconnect button, this one keeps its action after a click and the dialog stays
  // open, so the second press opens the address again.
  go->Click();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/quill",
                                              "https://store.example/quill"}));
  EXPECT_EQ(UIDownloadTip::LastClickIndex(), 0);
  EXPECT_TRUE(dialog->ActiveSelf());
  EXPECT_EQ(dialog->FindChild("BgRoot/Bg/GoBtn/Text")->GetComponent<platform::TextWidget>()->Text(),
            "UPDATE");
  EXPECT_TRUE(dialog->FindChild("BgRoot/Bg/Panel1")->ActiveSelf());
  EXPECT_FALSE(dialog->FindChild("BgRoot/Bg/Panel2")->ActiveSelf());

  // The argument selects the layout: 1 shows Panel1 with the button, 2 shows Panel2 and hides the
  // button.
  tip.Show(2);
  EXPECT_FALSE(dialog->FindChild("BgRoot/Bg/GoBtn")->ActiveSelf());
  EXPECT_TRUE(dialog->FindChild("BgRoot/Bg/Panel2")->ActiveSelf());
  platform::SetUrlOpener({});
  URLSetting::ResetRuntimeAddresses();
}

TEST_F(PromptDialogTest, NetworkTipShowsAReasonOrItsOwnText) {
  UINetworkTip& tip = UINetworkTip::Instance();
  SceneObject* dialog = MakeDialog(scene, {"QuitBtn", "ReconnectBtn"});
  // The text must be in place before any reason is shown, since an empty reason has to bring it
  // back.
  scene.CreateObject("Message", dialog->FindChild("BgRoot/Bg"))
      ->AddComponent<platform::TextWidget>()
      ->SetText("The network is not reachable.");
  tip.SetUIGameObject(dialog);
  tip.Show();
  tip.ShowReason("no space left on the device while storing hall/lua.assetbundle");
  EXPECT_EQ(tip.Message(), "no space left on the device while storing hall/lua.assetbundle");
  tip.ShowReason("");
  EXPECT_EQ(tip.Message(), "The network is not reachable.");
}

// The waits of automatic reconnects: 1 s doubling to 30 s, each within a fifth, and 1 s again after
// a success.
TEST(ReconnectBackoffTest, DoublesToThirtySecondsWithJitterAndStartsOverAfterASuccess) {
  // The failure count is shared by the process, so each test that uses it starts and ends with
  // Succeeded().
  ReconnectBackoff::Succeeded();
  for (int round = 0; round < 2; ++round) {
    // Doubling 16 would give 32, so the base stops at 30 from the sixth failure on.
    for (const double base : {1.0, 2.0, 4.0, 8.0, 16.0, 30.0, 30.0, 30.0}) {
      const double delay = ReconnectBackoff::NextDelay();
      EXPECT_GE(delay, base * 0.8 - 1e-9);
      // The cap also holds after the jitter: a base of 16 allows 12.8 to 19.2 s, but a base of 30
      // allows 24 to 30 s, not 36.
      EXPECT_LE(delay, std::min(30.0, base * 1.2) + 1e-9);
    }
    // Each NextDelay() counts as one failure, so the eight delays of this round give 8.
    EXPECT_EQ(ReconnectBackoff::Failures(), 8);
    ReconnectBackoff::Succeeded();
  }
  // The waits are not all alike (many devices do not come back in step).
  std::set<double> seen;
  for (int i = 0; i < 8; ++i) {
    // Starting over before each draw keeps the base at 1 s, so differing values can come only from
    // the jitter.
    ReconnectBackoff::Succeeded();
    seen.insert(ReconnectBackoff::NextDelay());
  }
  EXPECT_GT(seen.size(), 1u);
  ReconnectBackoff::Succeeded();
}

TEST_F(PromptDialogTest, WithoutAnInstanceTheWaitStandsForAnAutomaticReconnectAfterTheBackoff) {
  ReconnectBackoff::Succeeded();
  UINetworkTip& tip = UINetworkTip::Instance();
  std::vector<double> waited;
  for (int i = 0; i < 3; ++i) {
    tip.Show();
    bool ended = false;
    // Measured in engine time, and the loop below gives up after 10 s of it, so a wait that never
    // ends fails the assertion instead of hanging the test.
    const double start = engine.GetTime().unscaledTime;
    tip.StartRoutine(Wait(tip, &ended));
    while (!ended && engine.GetTime().unscaledTime - start < 10) engine.RunFrame();
    ASSERT_TRUE(ended);
    waited.push_back(engine.GetTime().unscaledTime - start);
  }
  // Each tolerance is the jitter of a fifth plus 0.05 s for whole frames: 0.2, 0.4 and 0.8 become
  // 0.25, 0.45 and 0.85.
  EXPECT_NEAR(waited[0], 1.0, 0.25);
  EXPECT_NEAR(waited[1], 2.0, 0.45);
  EXPECT_NEAR(waited[2], 4.0, 0.85);
  ReconnectBackoff::Succeeded();
}

TEST(UpdateFailuresTest, AFailureIsToldAtOnceAndItsRepeatsAreCountedInOneRecord) {
  testing::LogCapture console;
  LoggerInspection::Reset();
  // Forgets a failure left by an earlier test, which could otherwise add a record of its repeats.
  UpdateFailures::Succeeded();
  for (int i = 0; i < 3; ++i) UpdateFailures::Report({"Download host manifest : HTTP 404", ""});
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 1u);
  // Repeats are held back only from the error list; the log stream still gets a warning for each
  // of the three reports.
  EXPECT_EQ(console.Count(platform::LogType::Warning, "Download host manifest : HTTP 404"), 3u);
  // Another failure: the repeats of the first are counted, the new one is told.
  UpdateFailures::Report({"Error when downloading file : hall/lua.assetbundle", "no space left on the device"});
  // Three records: the first failure, the summary of its repeats, and the new failure. The summary
  // says 2 because the first of the three reports was already told.
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 3u);
  EXPECT_NE(LoggerInspection::ErrorList()[1].find("failed 2 more times: Download host manifest : HTTP 404"),
            std::string::npos);
  EXPECT_NE(LoggerInspection::ErrorList()[2].find("hall/lua.assetbundle\n no space left on the device"),
            std::string::npos);
  // Past it: nothing was repeated, so nothing more is recorded.
  UpdateFailures::Succeeded();
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 3u);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
