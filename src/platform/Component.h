#pragma once
// A component: behaviour attached to a scene object, called by the engine's frame loop.
//
// Ownership: the scene object owns its components; everything else holds Ref<Component>.
// Lifecycle, in the order the engine calls it:
//   OnCreate       inside SceneObject::AddComponent, before it returns
//   OnStart        once, before the first OnFrame, in the first frame in which the component is
//                  enabled and its object active
//   OnFixedStep    once per fixed step (0.02 s of game time), before OnFrame
//   OnFrame        once per frame
//   OnLateFrame    once per frame, after every OnFrame and routine of that frame
//   OnDestroyed    when the object (or the component) is freed, at the end of the frame in which it
//                  was destroyed, or when the engine shuts down
// Events: OnPause(true/false) when the application goes to and returns from the background,
// OnQuit when it is about to quit, OnSceneLoaded after a scene load, OnTrigger* when another
// collider enters, stays in or leaves a trigger volume of the object, OnAnimationEvent when an
// animation of the object reaches an event.
// Hooks of disabled components and of inactive objects are skipped (OnCreate and OnDestroyed
// excepted). An exception escaping a hook is written to the log stream; the frame goes on.
// Main thread only.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/Ref.h"
#include "platform/Routine.h"

namespace quill::platform {

class SceneObject;
class Engine;
class Collider;

class Component : public Living {
 public:
  using MessageHandler = std::function<void(const std::string& argument)>;

  Component() = default;
  virtual ~Component() = default;

  SceneObject& Object() const { return *object_; }
  Engine& GetEngine() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  // Alive, enabled, and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;
  bool Started() const { return started_; }

  // Starts a routine owned by this component; it stops when the component is destroyed or its
  // object deactivated. On a destroyed component or inactive object the routine is dropped, an
  // error is logged, and the handle is done.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& handle);
  void StopAllRoutines();

  // Calls `call` once after `delaySeconds`, then every `periodSeconds` (game time) while the
  // component lives. A period of 0 or less calls it once.
  RoutineHandle InvokeRepeating(std::function<void()> call, double delaySeconds,
                                double periodSeconds);

  // Messages sent to this component's object by name (Engine::PostMessage). One handler per method
  // name; a new one replaces the old.
  void SetMessageHandler(std::string method, MessageHandler handler);
  // Returns false when this component has no handler for the method.
  bool ReceiveMessage(std::string_view method, const std::string& argument);

  virtual void OnCreate() {}
  virtual void OnStart() {}
  virtual void OnFixedStep() {}
  virtual void OnFrame() {}
  virtual void OnLateFrame() {}
  virtual void OnDestroyed() {}
  virtual void OnPause(bool /*paused*/) {}
  virtual void OnQuit() {}
  virtual void OnSceneLoaded(const std::string& /*sceneName*/) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  // `function` names the event ("OnAnimatorEvent"); `argument` is its text parameter.
  virtual void OnAnimationEvent(const std::string& /*function*/, const std::string& /*argument*/) {}

 private:
  friend class SceneObject;
  friend class Engine;

  SceneObject* object_ = nullptr;
  bool enabled_ = true;
  bool started_ = false;
  std::unordered_map<std::string, MessageHandler> messageHandlers_;
};

}  // namespace quill::platform
