#include "app/LaunchRun.h"

#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "app/LaunchRunFrames.h"
#include "app/LobbyConsole.h"
#include "assetbundles/ReconnectBackoff.h"
#include "assetbundles/UpdateFailures.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "platform/BuildSettings.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"
#include "platform/Timeline.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/TextView.h"
#include "platform/web/CaFile.h"
#include "platform/web/WebRequest.h"
#include "startup/ContentLaunches.h"
#include "startup/UINetworkTip.h"

namespace quill::app {

namespace {

using platform::SceneObject;

bool GameStartedNow() { return LuaManager::HasInstance() && LuaManager::Instance().HasGameStart(); }

// Prints what a player sees whenever it changes, and (when `answers`) answers the network dialog.
class TerminalView : public platform::Component {
 public:
  TerminalView(std::string networkAnswer, bool interactive, bool answers)
      : networkAnswer_(std::move(networkAnswer)),
        interactive_(interactive),
        answers_(answers),
        lobby_(interactive) {}

  // Whether the launch handed over to the game's main script.
  bool GameStarted() const { return gameStarted_; }

  void OnLateFrame() override {
    if (GameStartedNow()) gameStarted_ = true;
    platform::TextView view(GetEngine().GetScene());
    const std::string screen = view.Render();
    if (screen != last_) {
      std::cout << "----\n" << screen << std::flush;
      last_ = screen;
    }
    if (answers_) {
      AnswerNetworkDialog();
      lobby_.Step(GetEngine(), view);
    }
  }

 private:
  void AnswerNetworkDialog() {
    UINetworkTip& tip = UINetworkTip::Instance();
    if (!tip.IsShowing() || UINetworkTip::LastClickIndex() != -1 || tip.UIGameObject() == nullptr) {
      return;
    }
    std::string answer = networkAnswer_;
    if (answer.empty() && interactive_) {
      std::cout << "network dialog: " << tip.Message() << "\n"
                << "network dialog: type 'r' to reconnect or 'q' to quit: " << std::flush;
      std::string line;
      std::getline(std::cin, line);
      answer = !line.empty() && line[0] == 'q' ? "quit" : "reconnect";
    } else if (answer != "quit" && !WaitedForBackoff()) {
      return;  // an automatic reconnect waits; a person at the terminal is not held back
    }
    if (answer.empty()) answer = "reconnect";
    const char* path = answer == "quit" ? "BgRoot/Bg/QuitBtn" : "BgRoot/Bg/ReconnectBtn";
    SceneObject* button = tip.UIGameObject()->FindChild(path);
    platform::Log("network dialog: " + answer);
    if (button != nullptr && button->GetComponent<platform::ButtonWidget>() != nullptr) {
      button->GetComponent<platform::ButtonWidget>()->Click();
    }
  }

  // True once the back-off before an automatic reconnect has passed (it starts at the first call).
  bool WaitedForBackoff() {
    const double now = GetEngine().GetTime().unscaledTime;
    if (!reconnectAt_) {
      const double delay = ReconnectBackoff::NextDelay();
      reconnectAt_ = now + delay;
      std::cout << "network dialog: " << UINetworkTip::Instance().Message() << " Reconnecting in "
                << delay << " s\n";
    }
    if (now < *reconnectAt_) return false;
    reconnectAt_.reset();
    return true;
  }

  std::string networkAnswer_;
  std::optional<double> reconnectAt_;
  bool interactive_;
  bool answers_;
  LobbyConsole lobby_;
  bool gameStarted_ = false;
  std::string last_;
};

// The certificate authorities the update service's TLS is checked against (the build setting
// update.caFile, or the environment's CA bundle, or the system's store).
void TrustConfiguredCa(const platform::BuildSettings& settings, const std::filesystem::path& base) {
  const platform::CaChoice choice = platform::ChooseCaFile(settings.GetString("update.caFile"), base);
  if (!choice.problem.empty()) {
    platform::LogError("quill run: " + choice.problem);
    Logger::LogError(choice.problem);  // the error report's capture starts later, with the launch
  }
  if (choice.file.empty()) return;
  platform::WebSettings web = platform::WebRequest::Settings();
  web.caFile = choice.file;
  platform::WebRequest::Configure(web);
  platform::Log("trusted certificate authorities: " + choice.file + " (" + choice.source + ")");
}

}  // namespace

int RunLaunch(const RunOptions& options, platform::Engine& engine, double seconds) {
  const auto settingsFile = options.buildSettings.value_or(
      (engine.GetPaths().packagedRoot / platform::kBuildSettingsFileName).string());
  platform::BuildSettings::Install(platform::BuildSettings::Load(settingsFile));
  platform::MarkTimeline("build settings read");
  const platform::BuildSettings& settings = platform::BuildSettings::Current();
  // The update roots: --update-root, else the build settings' development roots, else their hosts
  // (each a text or a list of texts, tried in order).
  std::vector<std::string> hosts = settings.GetStrings("update.host");
  if (hosts.empty()) hosts.push_back("localhost");
  URLSetting::ConfigureStartUpUrls(hosts, options.updateRoots.empty() ? settings.GetStrings("update.developmentRoot")
                                                                      : options.updateRoots);
  for (const std::string& root : URLSetting::StartUpUrls()) platform::Log("update service: " + root);
  TrustConfiguredCa(settings, engine.GetPaths().packagedRoot);

  platform::Scene& scene = engine.GetScene();
  BuildStartScene(scene);
  SceneObject* terminal = scene.CreateObject("TerminalView");
  // In a window the player answers the dialogs by clicking.
  // A script may destroy the view with its object; the run goes on without it.
  const platform::Ref<TerminalView> view = terminal->AddComponent<TerminalView>(
      options.networkDialog, isatty(STDIN_FILENO) != 0, !options.views.window);
  terminal->MarkSurviveSceneLoad();
  platform::MarkTimeline("frame loop starts");
  engine.RunFor(seconds);
  if (LaunchFrameClock* frames = LaunchFrameClock::Current()) frames->LoopEnded();
  platform::MarkTimeline("frame loop ended");
  ContentLaunches::RunEnded();  // an end in order, not a crash
  ContentLaunches::Flush();     // and what the record says is on disk before the process goes
  // A game that started has done what a run is for, whether it quit or the time ran out (a
  // game's smoke test runs it for --seconds N).
  if (view ? view->GameStarted() : GameStartedNow()) return 0;
  if (!engine.QuitRequested()) {
    std::cerr << "quill run: the launch did not finish within " << seconds << " s\n";
  } else {
    std::cerr << "quill run: the application quit before the launch reached the game\n";
  }
  UpdateFailures::Conclude();  // repeats not yet counted in the error report
  for (const auto& record : LoggerInspection::ErrorList()) std::cerr << record << "\n";
  return 1;
}

}  // namespace quill::app
