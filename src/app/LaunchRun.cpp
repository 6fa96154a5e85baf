#include "app/LaunchRun.h"

#include <unistd.h>

#include <iostream>
#include <string>

#include "foundation/Logger.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/TextView.h"
#include "platform/ui/UiSurface.h"
#include "startup/GameLaunch.h"
#include "startup/UINetworkTip.h"
#include "startup/URLSetting.h"

namespace quill::app {

namespace {

using platform::SceneObject;

// Prints what a player sees whenever it changes, and answers the network dialog.
class TerminalView : public platform::Component {
 public:
  TerminalView(std::string networkAnswer, bool interactive)
      : networkAnswer_(std::move(networkAnswer)), interactive_(interactive) {}

  void OnLateFrame() override {
    platform::TextView view(GetEngine().GetScene());
    const std::string screen = view.Render();
    if (screen != last_) {
      std::cout << "----\n" << screen << std::flush;
      last_ = screen;
    }
    AnswerNetworkDialog();
  }

 private:
  void AnswerNetworkDialog() {
    UINetworkTip& tip = UINetworkTip::Instance();
    if (!tip.IsShowing() || UINetworkTip::LastClickIndex() != -1 || tip.UIGameObject() == nullptr) {
      return;
    }
    std::string answer = networkAnswer_;
    if (answer.empty() && interactive_) {
      std::cout << "network dialog: type 'r' to reconnect or 'q' to quit: " << std::flush;
      std::string line;
      std::getline(std::cin, line);
      answer = !line.empty() && line[0] == 'q' ? "quit" : "reconnect";
    }
    if (answer.empty()) answer = "reconnect";
    const char* path = answer == "quit" ? "BgRoot/Bg/QuitBtn" : "BgRoot/Bg/ReconnectBtn";
    SceneObject* button = tip.UIGameObject()->FindChild(path);
    std::cout << "network dialog: " << answer << "\n";
    if (button != nullptr && button->GetComponent<platform::ButtonWidget>() != nullptr) {
      button->GetComponent<platform::ButtonWidget>()->Click();
    }
  }

  std::string networkAnswer_;
  bool interactive_;
  std::string last_;
};

void BuildStartScene(platform::Scene& scene) {
  SceneObject* uiRoot = scene.CreateObject("UIRoot");
  uiRoot->AddComponent<platform::LayoutRect>()->SetSizeDelta({1366, 1024});
  uiRoot->AddComponent<platform::UiSurface>();
  SceneObject* layer = scene.CreateObject("LuanchLayer", uiRoot);
  auto* rect = layer->AddComponent<platform::LayoutRect>();
  rect->SetAnchorMin({0, 0});
  rect->SetAnchorMax({1, 1});
  scene.CreateObject("GameLaunch")->AddComponent<GameLaunch>();
}

}  // namespace

int RunLaunch(const RunOptions& options, platform::Engine& engine, double seconds) {
  const auto settingsFile = options.buildSettings.value_or(
      (engine.GetPaths().packagedRoot / platform::kBuildSettingsFileName).string());
  platform::BuildSettings::Install(platform::BuildSettings::Load(settingsFile));
  const platform::BuildSettings& settings = platform::BuildSettings::Current();
  URLSetting::ConfigureStartUpUrl(
      settings.GetString("update.host", "localhost"),
      options.updateRoot.value_or(settings.GetString("update.developmentRoot")));
  std::cout << "update service: " << URLSetting::START_UP_URL() << "\n";

  platform::Scene& scene = engine.GetScene();
  BuildStartScene(scene);
  SceneObject* terminal = scene.CreateObject("TerminalView");
  terminal->AddComponent<TerminalView>(options.networkDialog,
                                       isatty(STDIN_FILENO) != 0);
  terminal->MarkSurviveSceneLoad();
  engine.RunFor(seconds);
  if (!engine.QuitRequested()) {
    std::cerr << "quill run: the launch did not finish within " << seconds << " s\n";
    for (const auto& record : LoggerInspection::ErrorList()) std::cerr << record << "\n";
    return 1;
  }
  return 0;
}

}  // namespace quill::app
