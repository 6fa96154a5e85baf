/*
 * Drives the scene frame by frame: RunFrame advances time, delivers posted calls, runs component
 * hooks and routines, and then frees what was destroyed. A component waits in pendingStart_ until
 * it can start and then moves to started_, the list the per-frame hooks go through. Destruction
 * has two stages: EndLife marks objects and stops their routines at once, while FreeDestroyed
 * releases the memory later, so raw pointers held during a frame stay usable.
 */
#include "platform/Engine.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/Log.h"
#include "platform/ReportedError.h"
#include "platform/Timeline.h"
#include "platform/ui/AudioOutput.h"

namespace quill::platform {

namespace {
Engine* gCurrent = nullptr;

// Keeps an exception from one component away from the rest of the pass. The handlers read the
// component's object for the message, which works even if the call destroyed it, because memory is
// released later.
template <class F>
void Guarded(const char* what, Component* component, F&& call) {
  try {
    call();
  } catch (const ReportedError&) {
    // Already on the console and in the error count where it happened.
  } catch (const std::exception& e) {
    LogException(std::string(what) + " of a component on '" + component->Object().Name() +
                 "' failed: " + e.what());
  } catch (...) {
    LogException(std::string(what) + " of a component on '" + component->Object().Name() +
                 "' failed with an unknown exception");
  }
}
}  // namespace

// A null clock is replaced by a VirtualClock. The check for a second engine throws before gCurrent
// is touched, so the first engine stays current.
Engine::Engine(std::unique_ptr<Clock> clock, Paths paths)
    : clock_(clock ? std::move(clock) : std::make_unique<VirtualClock>()),
      paths_(std::move(paths)),
      mainThread_(std::this_thread::get_id()),
      scene_(*this) {
  if (gCurrent != nullptr) throw std::logic_error("only one engine may exist at a time");
  gCurrent = this;
  LogStream::Instance().AttachMainThread(mainThread_, &queue_);
}

// The log stream lets go of queue_ before the queue dies. OnDestroyed hooks run in FreeDestroyed
// while gCurrent is still set, so they can still call Current() and Settings().
Engine::~Engine() {
  LogStream::Instance().AttachMainThread({}, nullptr);
  for (SceneObject* root : scene_.Roots()) EndLife(*root);
  FreeDestroyed();
  settings_.reset();
  gCurrent = nullptr;
}

Engine& Engine::Current() {
  if (gCurrent == nullptr) throw std::logic_error("no engine is running");
  return *gCurrent;
}

Engine* Engine::CurrentOrNull() { return gCurrent; }

void Engine::SetTimeScale(double scale) { time_.timeScale = scale < 0 ? 0 : scale; }

// Dropping the store makes the next Settings() call open one under the new root; references
// obtained earlier are dead from here on.
void Engine::SetPaths(Paths paths) {
  paths_ = std::move(paths);
  settings_.reset();
}

SettingsStore& Engine::Settings() {
  if (!settings_) {
    settings_ = std::make_unique<SettingsStore>(paths_.persistentRoot / "settings.sqlite3");
  }
  return *settings_;
}

// The order matters. Starting comes before OnFrame, so a component gets both in the same frame,
// but after the fixed steps, so its first OnFixedStep falls in a later frame. Freeing comes last,
// once no hook of this frame can still be using a destroyed object.
void Engine::RunFrame() {
  AdvanceTime();
  queue_.Drain();
  RunFixedSteps();
  StartPending();
  CallHooks(started_, [](Component* c) { c->OnFrame(); });
  routines_.StepAll(detail::Phase::Frame);
  CallHooks(started_, [](Component* c) { c->OnLateFrame(); });
  RunDelayedDestroys();
  FreeDestroyed();
}

void Engine::RunFrames(int count) {
  for (int i = 0; i < count; ++i) RunFrame();
}

// Counts unscaled time, so a time scale of 0 does not keep it running; the last frame may
// overshoot the end.
void Engine::RunFor(double seconds) {
  const double end = time_.unscaledTime + seconds;
  while (!quitRequested_ && time_.unscaledTime < end) RunFrame();
}

// Only game time is capped and scaled. With a maximum of 0.1 and a scale of 0.5, a frame of 0.3 s
// adds 0.3 to unscaledTime but 0.05 to time and to the fixed-step accumulator.
void Engine::AdvanceTime() {
  const double unscaled = std::max(0.0, clock_->BeginFrame(time_.targetFrameRate));
  ++time_.frameCount;
  time_.unscaledDeltaTime = unscaled;
  time_.unscaledTime += unscaled;
  time_.deltaTime = std::min(unscaled, time_.maximumDeltaTime) * time_.timeScale;
  time_.time += time_.deltaTime;
  fixedAccumulator_ += time_.deltaTime;
}

// Spends the accumulated game time in whole steps and carries the rest over: 0.05 s at a step of
// 0.02 runs two steps and leaves 0.01. The tolerance accepts a sum that rounding left just short
// of a step, and a step of 0 or less runs nothing instead of looping forever.
void Engine::RunFixedSteps() {
  const double step = time_.fixedDeltaTime;
  while (step > 0 && fixedAccumulator_ + kTimeTolerance >= step) {
    fixedAccumulator_ -= step;
    time_.fixedTime += step;
    ++time_.fixedStepCount;
    CallHooks(started_, [](Component* c) { c->OnFixedStep(); });
    routines_.StepAll(detail::Phase::FixedStep);
  }
}

void Engine::StartPending() {
  const size_t count = pendingStart_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = pendingStart_[i];
    if (c == nullptr || !c->IsActiveAndEnabled()) continue;
    // The slot is emptied rather than erased, since OnStart may attach components and grow this
    // list; the erase after the loop closes the gaps. A component that is not active yet keeps its
    // slot and is tried again next frame.
    pendingStart_[i] = nullptr;
    c->started_ = true;
    started_.push_back(c);
    Guarded("OnStart", c, [c] { c->OnStart(); });
  }
  std::erase(pendingStart_, nullptr);
}

template <class Hook>
void Engine::CallHooks(const std::vector<Component*>& list, Hook hook) {
  // Indexing over the size at the start: components added meanwhile wait for the next pass.
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    // Asked again for each component, because an earlier hook of the same pass may have disabled
    // or destroyed it.
    if (c->IsActiveAndEnabled()) Guarded("a frame hook", c, [&] { hook(c); });
  }
}

// Being in components_ from the start, a component can receive OnPause, OnQuit and OnSceneLoaded
// before its OnStart.
void Engine::OnComponentAttached(Component* component) {
  components_.push_back(component);
  pendingStart_.push_back(component);
}

void Engine::OnSubtreeDeactivated(SceneObject& object) {
  for (auto& component : object.components_) routines_.StopAll(component.get());
  for (SceneObject* child : object.children_) OnSubtreeDeactivated(*child);
}

void Engine::EndLife(SceneObject& object) {
  const size_t before = ended_.size();
  object.EndLifeOfSubtree(ended_);
  // Starts at the old size, as ended_ may already hold components whose routines were stopped
  // earlier.
  for (size_t i = before; i < ended_.size(); ++i) routines_.StopAll(ended_[i]);
}

void Engine::Destroy(SceneObject* object, double delaySeconds) {
  if (object == nullptr || !object->IsAlive()) return;
  if (delaySeconds > 0) {
    delayedDestroys_.push_back({Ref<SceneObject>(object), time_.time + delaySeconds});
    return;
  }
  EndLife(*object);
}

void Engine::Destroy(Component* component) {
  if (component == nullptr || !component->IsAlive()) return;
  component->EndLife();
  ended_.push_back(component);
  routines_.StopAll(component);
}

void Engine::RunDelayedDestroys() {
  if (delayedDestroys_.empty()) return;
  std::vector<SceneObject*> due;
  std::erase_if(delayedDestroys_, [&](const DelayedDestroy& d) {
    if (d.object.IsNull()) return true;
    if (time_.time + kTimeTolerance < d.dueTime) return false;
    due.push_back(d.object.Get());
    return true;
  });
  // Destroyed after the list has been filtered. If a parent and its child are both due, the
  // parent's turn ends the child too, and the child's own turn finds it no longer alive and does
  // nothing.
  for (SceneObject* object : due) Destroy(object);
}

void Engine::FreeDestroyed() {
  if (ended_.empty()) return;
  // OnDestroyed may destroy more; those are handled in this same pass.
  for (size_t i = 0; i < ended_.size(); ++i) {
    Component* c = ended_[i];
    Guarded("OnDestroyed", c, [c] { c->OnDestroyed(); });
  }
  // The lists must be cleared before FreeDead, because this test reads the components themselves.
  auto dead = [](const Component* c) { return c == nullptr || !c->IsAlive(); };
  std::erase_if(components_, dead);
  std::erase_if(pendingStart_, dead);
  std::erase_if(started_, dead);
  ended_.clear();
  scene_.FreeDead();
}

void Engine::PostCall(MainThreadQueue::Call call) { queue_.Post(std::move(call)); }

void Engine::PostMessage(std::string objectName, std::string method, std::string argument) {
  queue_.Post([this, objectName = std::move(objectName), method = std::move(method),
               argument = std::move(argument)] { DeliverMessage(objectName, method, argument); });
}

void Engine::DeliverMessage(const std::string& objectName, const std::string& method,
                            const std::string& argument) {
  SceneObject* object = scene_.Find(objectName);
  if (object == nullptr) {
    LogWarning("message " + method + " for '" + objectName + "': no such active object");
    return;
  }
  bool received = false;
  const size_t count = object->components_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = object->components_[i].get();
    if (!c->IsActiveAndEnabled()) continue;
    // The call stands left of `||` so that each active component gets the message even after
    // another has accepted it.
    Guarded("a message handler", c, [&] { received = c->ReceiveMessage(method, argument) || received; });
  }
  if (!received) LogWarning("message " + method + " for '" + objectName + "' has no receiver");
}

void Engine::RaisePause(bool paused) {
  if (AudioOutput* audio = AudioOutput::Current()) audio->SetApplicationPaused(paused);
  CallHooks(components_, [paused](Component* c) { c->OnPause(paused); });
}

void Engine::RequestQuit() {
  if (quitRequested_) return;
  // Set before the hooks run, so an OnQuit that requests a quit again returns at once.
  quitRequested_ = true;
  MarkTimeline("quit requested");
  CallHooks(components_, [](Component* c) { c->OnQuit(); });
}

static void TellObject(SceneObject& object, Collider& other, TriggerPhase phase) {
  const size_t count = object.Components().size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = object.Components()[i].get();
    if (!c->IsActiveAndEnabled() || !other.IsAlive()) continue;
    Guarded("a trigger hook", c, [&] {
      switch (phase) {
        case TriggerPhase::Enter: c->OnTriggerEnter(other); break;
        case TriggerPhase::Stay: c->OnTriggerStay(other); break;
        case TriggerPhase::Exit: c->OnTriggerExit(other); break;
      }
    });
  }
}

void Engine::RaiseTrigger(Collider& trigger, Collider& other, TriggerPhase phase) {
  if (!trigger.IsActiveAndEnabled() || !other.IsActiveAndEnabled()) return;
  TellObject(trigger.Object(), other, phase);
  // The first round may have destroyed the trigger; the other object is then not told about it.
  if (trigger.IsAlive()) TellObject(other.Object(), trigger, phase);
}

void Engine::RaiseAnimationEvent(SceneObject& object, const std::string& function,
                                 const std::string& argument) {
  const size_t count = object.Components().size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = object.Components()[i].get();
    if (c->IsActiveAndEnabled()) {
      Guarded("an animation event", c, [&] { c->OnAnimationEvent(function, argument); });
    }
  }
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
  sceneBuilders_[std::move(name)] = std::move(builder);
}

bool Engine::LoadScene(const std::string& name) {
  auto it = sceneBuilders_.find(name);
  if (it == sceneBuilders_.end()) {
    LogError("cannot load scene '" + name + "': no such scene");
    return false;
  }
  // Objects marked to survive below a root that goes are moved to the top level first.
  for (SceneObject* root : scene_.Roots()) {
    if (root->SurvivesSceneLoad()) continue;
    std::vector<SceneObject*> survivors;
    std::vector<SceneObject*> stack(root->Children().begin(), root->Children().end());
    while (!stack.empty()) {
      SceneObject* o = stack.back();
      stack.pop_back();
      if (o->SurvivesSceneLoad()) {
        // The walk does not go below a survivor, whose children move along with it. For a root A
        // with survivor B and B's child C, B alone is collected.
        survivors.push_back(o);
      } else {
        stack.insert(stack.end(), o->Children().begin(), o->Children().end());
      }
    }
    for (SceneObject* o : survivors) o->SetParent(nullptr);
    EndLife(*root);
  }
  scene_.name_ = name;
  it->second(scene_);
  // Reaches surviving and newly built components alike; those of the old scene are still listed
  // but no longer alive, so CallHooks passes over them.
  CallHooks(components_, [&name](Component* c) { c->OnSceneLoaded(name); });
  return true;
}

}  // namespace quill::platform
