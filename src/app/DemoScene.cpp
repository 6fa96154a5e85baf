/*
 * Plays a short scripted scene and gathers what happened in one DemoReport. RunDemoScene owns the
 * report and hands its address to the components and the LaunchDemo routine, which write their
 * counters into it while the engine runs. The routine goes in order through the settings store,
 * messages posted from another thread, slowed game time and a scene load; the frame, time and
 * scene figures are read from the engine once RunFor returns.
 */
#include "app/DemoScene.h"

#include <sstream>
#include <thread>

#include "core/MonoSingleton.h"
#include "platform/Log.h"

namespace quill::app {

namespace {

using platform::Log;
using platform::NextFrame;
using platform::Routine;
using platform::WaitSeconds;
using platform::WaitUntil;

constexpr const char* kLaunchCountKey = "demo_launch_count";

// Stands for the receiver of callbacks from the native side.
class NativeListener : public platform::Component {
 public:
  explicit NativeListener(DemoReport* report) : report_(report) {}
  void OnCreate() override {
    SetMessageHandler("OnNativeEvent", [this](const std::string& text) {
      ++report_->messagesReceived;
      Log("native side says: " + text);
    });
  }

 private:
  DemoReport* report_;
};

// Counts what the frame loop does.
class Ticker : public platform::Component {
 public:
  explicit Ticker(DemoReport* report) : report_(report) {}
  void OnFixedStep() override { ++report_->fixedSteps; }

 private:
  DemoReport* report_;
};

class LaunchDemo : public MonoSingleton<LaunchDemo> {
 public:
  DemoReport* report = nullptr;

  Routine Launch() {
    Note("counting launches");
    auto& settings = GetEngine().Settings();
    settings.SetInt(kLaunchCountKey, settings.GetInt(kLaunchCountKey) + 1);
    // Read back from the store instead of reusing the sum, so the report shows what the store
    // really holds.
    report->launchCount = settings.GetInt(kLaunchCountKey);
    co_await WaitSeconds{0.5};

    Note("native side posts three callbacks from its own thread");
    std::thread native([engine = &GetEngine()] {
      for (int i = 1; i <= 3; ++i) {
        engine->PostMessage("NativeListener", "OnNativeEvent", "callback " + std::to_string(i));
      }
    });
    // A std::thread destroyed while still joinable terminates the program, so it is joined before
    // the routine suspends. The join covers the posting alone; the wait below covers the handling.
    native.join();
    co_await WaitUntil{[this] { return report->messagesReceived == 3; }};

    Note("half-speed game time for 0.5 game seconds");
    // At scale 0.5 the 0.5 game seconds below last about 1 real second (0.5 / 0.5).
    GetEngine().SetTimeScale(0.5);
    co_await WaitSeconds{0.5};
    GetEngine().SetTimeScale(1);

    Note("loading the scene \"Lobby\"");
    GetEngine().LoadScene("Lobby");
    co_await NextFrame{};
    Note("the lobby is up");
  }

 protected:
  void Init() override { Log("-------- LaunchDemo Start --------"); }

 private:
  void Note(const std::string& text) {
    ++report->routineSteps;
    Log("[frame " + std::to_string(GetEngine().GetTime().frameCount) + "] " + text);
  }
};

}  // namespace

DemoReport RunDemoScene(platform::Engine& engine, double seconds) {
  DemoReport report;
  platform::Scene& scene = engine.GetScene();
  scene.CreateObject("LaunchScreen")->AddComponent<Ticker>(&report);
  // The object's name is the address PostMessage uses, so the two must match.
  scene.CreateObject("NativeListener")->AddComponent<NativeListener>(&report)->Object()
      .MarkSurviveSceneLoad();
  engine.RegisterScene("Lobby", [&report](platform::Scene& s) {
    s.CreateObject("LobbyRoot")->AddComponent<Ticker>(&report);
  });

  LaunchDemo& demo = LaunchDemo::Instance();
  // Must be set before the routine starts, as Note writes through it.
  demo.report = &report;
  demo.StartRoutine(demo.Launch());
  // A routine that gets to its end leaves routineSteps at 5; a short run stops it earlier.
  engine.RunFor(seconds);

  const platform::Time& time = engine.GetTime();
  report.frames = time.frameCount;
  report.gameSeconds = time.time;
  report.finalScene = scene.Name();
  return report;
}

std::string FormatReport(const DemoReport& report) {
  std::ostringstream out;
  out << "frames: " << report.frames << ", fixed steps: " << report.fixedSteps
      << ", game seconds: " << report.gameSeconds << "\n"
      << "routine steps: " << report.routineSteps
      << ", native callbacks received: " << report.messagesReceived << "\n"
      << "launches counted in the settings store: " << report.launchCount << "\n"
      << "scene at the end: " << report.finalScene << "\n";
  return out.str();
}

}  // namespace quill::app
