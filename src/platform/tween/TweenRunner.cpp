/*
 * Owns the running tweens and advances them on each OnFrame. Add stamps a tween with the current
 * frame, OnFrame passes over those created in that frame, and ended ones are swept out after the
 * loop. Loops that can run callbacks work on a copy of the list, since a callback may add or
 * release tweens.
 */
#include "platform/tween/TweenRunner.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/SceneObject.h"

namespace quill::platform {

namespace {
constexpr char kRunnerObject[] = "TweenRunner";
}

TweenRunner& TweenRunner::Of(Engine& engine) {
  static Ref<TweenRunner> cached;
  // One cache serves every engine, so it is used only if its runner belongs to the engine asked
  // for.
  if (TweenRunner* runner = cached.Get(); runner != nullptr && &runner->GetEngine() == &engine) {
    return *runner;
  }
  SceneObject* object = engine.GetScene().FindRoot(kRunnerObject, true);
  TweenRunner* runner = object != nullptr ? object->GetComponent<TweenRunner>() : nullptr;
  if (runner == nullptr) {
    object = engine.GetScene().CreateObject(kRunnerObject);
    object->MarkSurviveSceneLoad();
    runner = object->AddComponent<TweenRunner>();
  }
  cached = runner;
  return *runner;
}

void TweenRunner::Add(std::shared_ptr<Tween> tween) {
  tween->createdFrame = GetEngine().GetTime().frameCount;
  tweens_.push_back(std::move(tween));
}

bool TweenRunner::Release(const Tween* tween) {
  auto it = std::find_if(tweens_.begin(), tweens_.end(), [&](const auto& t) { return t.get() == tween; });
  if (it == tweens_.end()) return false;
  // This drops the list's ownership; a caller that wants the tween must hold its own pointer.
  tweens_.erase(it);
  return true;
}

size_t TweenRunner::KillTweensOf(const LifeToken* token, bool complete) {
  const std::vector<std::shared_ptr<Tween>> running = tweens_;
  size_t killed = 0;
  for (const auto& tween : running) {
    // The status is read again for each tween, because the callback of an earlier kill may have
    // ended a later one.
    if (tween->GetStatus() == Tween::Status::Running && tween->Targets(token)) {
      tween->Kill(complete);
      ++killed;
    }
  }
  return killed;
}

size_t TweenRunner::RunningCount() const {
  return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(), [](const auto& t) {
    return t->GetStatus() == Tween::Status::Running;
  }));
}

void TweenRunner::OnFrame() {
  const Time& time = GetEngine().GetTime();
  // Callbacks may create tweens (they wait for the next frame) or kill any of these.
  const std::vector<std::shared_ptr<Tween>> running = tweens_;
  for (const auto& tween : running) {
    // A tween created in frame 10 first advances in frame 11. inChain is tested here because a
    // callback earlier in this loop may have moved a copied tween into a chain, which now advances
    // it.
    if (tween->createdFrame >= time.frameCount || tween->inChain) continue;
    double leftover = 0;
    tween->Advance(time.deltaTime, leftover);
  }
  std::erase_if(tweens_, [](const auto& t) { return t->GetStatus() != Tween::Status::Running; });
}

void TweenRunner::OnDestroyed() { tweens_.clear(); }

}  // namespace quill::platform
