#pragma once
// The tween runner: the component that advances every running tween of an engine once per frame
// (in its OnFrame, by the frame's scaled delta). It lives on a top-level object "TweenRunner"
// that survives scene loads, created the first time a tween is made.
//
// Tweens created in a frame begin in the next one, wherever in the frame they were created, so a
// tween's values per frame do not depend on the order in which components run.
// Component of a scene object; main thread only.
#include <memory>
#include <vector>

#include "platform/Component.h"
#include "platform/tween/Tween.h"

namespace quill::platform {

class Engine;

class TweenRunner : public Component {
 public:
  // The engine's runner, created when it has none.
  static TweenRunner& Of(Engine& engine);

  // Starts running `tween` (from the next frame).
  void Add(std::shared_ptr<Tween> tween);
  // Takes a tween that has not begun out of the running list; false when it is not there.
  bool Release(const Tween* tween);
  // Kills every running tween that animates the object owning `token` (see Tween::Kill).
  size_t KillTweensOf(const LifeToken* token, bool complete);
  size_t RunningCount() const;

  void OnFrame() override;
  void OnDestroyed() override;

 private:
  std::vector<std::shared_ptr<Tween>> tweens_;
};

}  // namespace quill::platform
