// The order of the engine's calls within one frame and across frames, and the application events.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

using Trace = std::vector<std::string>;

struct Recorder : Component {
  Trace* trace;
  std::string name;
  Recorder(Trace* t, std::string n) : trace(t), name(std::move(n)) {}
  void Note(const std::string& what) {
    trace->push_back(name + ":" + what + "@" + std::to_string(GetEngine().GetTime().frameCount));
  }
  void OnCreate() override { Note("create"); }
  void OnStart() override { Note("start"); }
  void OnFixedStep() override { Note("fixed"); }
  void OnFrame() override { Note("frame"); }
  void OnLateFrame() override { Note("late"); }
  void OnDestroyed() override { Note("destroyed"); }
  void OnPause(bool paused) override { Note(paused ? "pause" : "resume"); }
  void OnQuit() override { Note("quit"); }
};

// A spawns B during its first frame, runs a routine through a frame wait and a fixed-step wait,
// and destroys itself in its third late update.
struct Spawner : Recorder {
  using Recorder::Recorder;
  void OnStart() override {
    Recorder::OnStart();
    StartRoutine(Steps());
  }
  void OnFrame() override {
    Recorder::OnFrame();
    if (GetEngine().GetTime().frameCount == 1) {
      GetEngine().GetScene().CreateObject("B")->AddComponent<Recorder>(trace, "B");
    }
  }
  void OnLateFrame() override {
    Recorder::OnLateFrame();
    if (GetEngine().GetTime().frameCount == 3) GetEngine().Destroy(&Object());
  }
  Routine Steps() {
    Note("routine");
    co_await NextFrame{};
    Note("after-frame");
    co_await WaitFixedStep{};
    Note("after-fixed");
  }
};

TEST(LifecycleTest, CallsFollowTheFrameOrder) {
  testing::LogCapture log;
  Trace trace;
  // One fixed step of 0.02 s per frame.
  Engine engine(std::make_unique<VirtualClock>(0.02));
  engine.GetScene().CreateObject("A")->AddComponent<Spawner>(&trace, "A");
  engine.PostCall([&] { trace.push_back("queue@" + std::to_string(engine.GetTime().frameCount)); });
  engine.RunFrames(4);

  const Trace expected = {
      "A:create@0",
      // frame 1: queue, (no started component for the fixed step), start, frame, late
      "queue@1", "A:start@1", "A:routine@1", "A:frame@1", "B:create@1", "A:late@1",
      // frame 2: B starts after the fixed step; A's routine resumes after every frame update
      "A:fixed@2", "B:start@2", "A:frame@2", "B:frame@2", "A:after-frame@2", "A:late@2",
      "B:late@2",
      // frame 3: the fixed-step wait ends right after the fixed step; A goes at the end
      "A:fixed@3", "B:fixed@3", "A:after-fixed@3", "A:frame@3", "B:frame@3", "A:late@3",
      "B:late@3", "A:destroyed@3",
      // frame 4: only B
      "B:fixed@4", "B:frame@4", "B:late@4"};
  EXPECT_EQ(trace, expected);
  EXPECT_TRUE(log.entries.empty());
}

TEST(LifecycleTest, TheRealClockBeginsTheFirstFrameAtOnceAndPacesTheOthers) {
  // At two frames a second: the first frame does not wait half a second; the second one does.
  RealClock clock;
  EXPECT_LT(clock.BeginFrame(2), 0.5);
  EXPECT_GE(clock.BeginFrame(2), 0.5 - 1e-3);
}

TEST(LifecycleTest, EventsReachEnabledComponentsOfActiveObjects) {
  Trace trace;
  Engine engine;
  Scene& scene = engine.GetScene();
  scene.CreateObject("On")->AddComponent<Recorder>(&trace, "on");
  scene.CreateObject("Off")->AddComponent<Recorder>(&trace, "off")->Object().SetActive(false);
  scene.CreateObject("Disabled")->AddComponent<Recorder>(&trace, "disabled")->SetEnabled(false);
  trace.clear();

  engine.RunFrame();
  engine.RaisePause(true);
  engine.RaisePause(false);
  engine.RequestQuit();
  engine.RequestQuit();  // once only
  EXPECT_EQ(trace, (Trace{"on:start@1", "on:frame@1", "on:late@1", "on:pause@1", "on:resume@1",
                          "on:quit@1"}));
  EXPECT_TRUE(engine.QuitRequested());
}

TEST(LifecycleTest, InactiveComponentsStartWhenActivated) {
  Trace trace;
  Engine engine;
  SceneObject* object = engine.GetScene().CreateObject("Late");
  object->SetActive(false);
  object->AddComponent<Recorder>(&trace, "c");
  engine.RunFrames(2);
  object->SetActive(true);
  engine.RunFrame();
  EXPECT_EQ(trace, (Trace{"c:create@0", "c:start@3", "c:frame@3", "c:late@3"}));
}

TEST(LifecycleTest, AThrowingHookIsLoggedAndTheFrameGoesOn) {
  testing::LogCapture log;
  struct Thrower : Component {
    void OnFrame() override { throw std::runtime_error("boom"); }
  };
  Trace trace;
  Engine engine;
  engine.GetScene().CreateObject("T")->AddComponent<Thrower>();
  engine.GetScene().CreateObject("R")->AddComponent<Recorder>(&trace, "r");
  engine.RunFrame();
  EXPECT_EQ(log.Count(LogType::Exception, "boom"), 1u);
  EXPECT_EQ(trace.back(), "r:late@1");
}

TEST(LifecycleTest, EngineShutdownDestroysEverything) {
  Trace trace;
  {
    Engine engine;
    SceneObject* parent = engine.GetScene().CreateObject("P");
    engine.GetScene().CreateObject("C", parent)->AddComponent<Recorder>(&trace, "c");
    trace.clear();
  }
  EXPECT_EQ(trace, Trace{"c:destroyed@0"});
  EXPECT_EQ(Engine::CurrentOrNull(), nullptr);
}

}  // namespace
}  // namespace quill::platform

namespace quill::platform {
namespace {

struct ContactLog : Component {
  std::vector<std::string>* seen;
  explicit ContactLog(std::vector<std::string>* s) : seen(s) {}
  void OnTriggerEnter(Collider& other) override { seen->push_back(Object().Name() + " enter " + other.Object().Name()); }
  void OnTriggerStay(Collider& other) override { seen->push_back(Object().Name() + " stay " + other.Object().Name()); }
  void OnTriggerExit(Collider& other) override { seen->push_back(Object().Name() + " exit " + other.Object().Name()); }
  void OnAnimationEvent(const std::string& function, const std::string& argument) override {
    seen->push_back(Object().Name() + " " + function + "(" + argument + ")");
  }
};

TEST(LifecycleTest, TriggerAndAnimationEventsReachBothObjects) {
  Engine engine;
  std::vector<std::string> seen;
  SceneObject* door = engine.GetScene().CreateObject("Door");
  SceneObject* hero = engine.GetScene().CreateObject("Hero");
  auto* doorVolume = door->AddComponent<Collider>();
  auto* heroBody = hero->AddComponent<Collider>();
  door->AddComponent<ContactLog>(&seen);
  hero->AddComponent<ContactLog>(&seen);
  engine.RaiseTrigger(*doorVolume, *heroBody, TriggerPhase::Enter);
  engine.RaiseTrigger(*doorVolume, *heroBody, TriggerPhase::Stay);
  engine.RaiseAnimationEvent(*door, "OnAnimatorEvent", "opened");
  heroBody->SetEnabled(false);
  engine.RaiseTrigger(*doorVolume, *heroBody, TriggerPhase::Exit);  // a disabled collider: nothing
  EXPECT_EQ(seen, (std::vector<std::string>{"Door enter Hero", "Hero enter Door", "Door stay Hero",
                                            "Hero stay Door", "Door OnAnimatorEvent(opened)"}));
}

}  // namespace
}  // namespace quill::platform
