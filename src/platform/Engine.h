#pragma once
// The engine: runs the frame loop over the scene and owns everything the frame loop needs — the
// scene, the clock and time, the routine scheduler, the main-thread queue, the settings store and
// the content roots.
//
// One engine exists at a time; Engine::Current() reaches it from anywhere on the main thread. The
// constructing thread is the main thread. Only PostCall and PostMessage may be called from other
// threads.
//
// One frame (RunFrame), in order:
//   1. calls and messages posted to the main-thread queue since the last frame
//   2. fixed steps for the game time accumulated (OnFixedStep, then routines waiting for the step)
//   3. OnStart of components not yet started
//   4. OnFrame
//   5. routines
//   6. OnLateFrame
//   7. delayed destroys that are due
//   8. OnDestroyed of everything destroyed, then freeing it
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Collider.h"
#include "platform/MainThreadQueue.h"
#include "platform/Paths.h"
#include "platform/Ref.h"
#include "platform/RoutineScheduler.h"
#include "platform/Scene.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace quill::platform {

class Engine {
 public:
  using SceneBuilder = std::function<void(Scene&)>;

  // A virtual clock of 1/60 s unless another is given.
  explicit Engine(std::unique_ptr<Clock> clock = nullptr, Paths paths = Paths{});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  // Destroys every object (OnDestroyed runs) and detaches from the log stream.
  ~Engine();

  // The running engine. REQUIRES: one exists (CurrentOrNull otherwise).
  static Engine& Current();
  static Engine* CurrentOrNull();

  Scene& GetScene() { return scene_; }
  const Time& GetTime() const { return time_; }
  void SetTimeScale(double scale);
  void SetTargetFrameRate(int framesPerSecond) { time_.targetFrameRate = framesPerSecond; }
  const Paths& GetPaths() const { return paths_; }
  void SetPaths(Paths paths);
  // The settings store in the persistent root, opened on first use.
  SettingsStore& Settings();
  RoutineScheduler& Routines() { return routines_; }
  bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }
  // True when the shell runs inside the authoring tools rather than as the game; services that
  // only make sense in the game (error capture and reporting, say) stay off.
  bool IsEditorMode() const { return editorMode_; }
  void SetEditorMode(bool editor) { editorMode_ = editor; }

  void RunFrame();
  void RunFrames(int count);
  // Runs frames until `seconds` of unscaled time have passed or a quit was requested.
  void RunFor(double seconds);

  // Any thread. Runs `call` on the main thread at the start of the next frame.
  void PostCall(MainThreadQueue::Call call);
  // Any thread. At the start of the next frame, calls the handler for `method` on the components of
  // the first active object named `objectName`; with no such object or handler, a warning is logged.
  void PostMessage(std::string objectName, std::string method, std::string argument);
  MainThreadQueue& Queue() { return queue_; }

  // Destroys at once (every Ref tests null from now on) or after `delaySeconds` of game time.
  void Destroy(SceneObject* object, double delaySeconds = 0);
  void Destroy(Component* component);

  // Application events, raised by the executable or by tests.
  // Pausing also silences the installed audio output until the application resumes.
  void RaisePause(bool paused);
  void RequestQuit();  // delivers OnQuit; RunFor stops after the current frame
  // A contact between the trigger volume `trigger` and `other`: the components of the trigger's
  // object hear about `other`, and those of other's object about `trigger`.
  void RaiseTrigger(Collider& trigger, Collider& other, TriggerPhase phase);
  // An animation event of `object`, heard by its enabled components.
  void RaiseAnimationEvent(SceneObject& object, const std::string& function,
                           const std::string& argument);
  bool QuitRequested() const { return quitRequested_; }

  // Scene loads: objects not marked to survive go, the named builder fills the scene, then every
  // component hears OnSceneLoaded. An unknown name logs an error and changes nothing.
  void RegisterScene(std::string name, SceneBuilder builder);
  bool LoadScene(const std::string& name);

 private:
  friend class SceneObject;
  friend class Component;

  void OnComponentAttached(Component* component);
  void OnSubtreeDeactivated(SceneObject& object);
  void EndLife(SceneObject& object);

  void AdvanceTime();
  void RunFixedSteps();
  void StartPending();
  template <class Hook>
  void CallHooks(const std::vector<Component*>& list, Hook hook);
  void RunDelayedDestroys();
  void FreeDestroyed();
  void DeliverMessage(const std::string& objectName, const std::string& method,
                      const std::string& argument);

  std::unique_ptr<Clock> clock_;
  Time time_;
  double fixedAccumulator_ = 0;
  Paths paths_;
  std::unique_ptr<SettingsStore> settings_;
  std::thread::id mainThread_;
  MainThreadQueue queue_;
  RoutineScheduler routines_;
  std::vector<Component*> components_;     // every live component, in creation order
  std::vector<Component*> pendingStart_;   // created, not started yet
  std::vector<Component*> started_;        // started, in start order
  std::vector<Component*> ended_;          // destroyed, OnDestroyed not called yet
  struct DelayedDestroy {
    Ref<SceneObject> object;
    double dueTime;
  };
  std::vector<DelayedDestroy> delayedDestroys_;
  std::map<std::string, SceneBuilder> sceneBuilders_;
  bool quitRequested_ = false;
  bool editorMode_ = false;
  Scene scene_;  // last: destroyed first, while everything above still exists
};

}  // namespace quill::platform
