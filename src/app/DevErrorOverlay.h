#pragma once
// The script error of a `quill dev` session in the window (and its screenshots): a red band across
// the top of the screen with the error's first line, "script error: <file>:<line>: <message>",
// drawn over the game until the session clears it (a reload that runs without error).
#include <string>

#include "platform/Ref.h"

namespace quill::platform {
class Scene;
class SceneObject;
}  // namespace quill::platform

namespace quill::app {

class DevErrorOverlay {
 public:
  // Shows `error` (its first line), making the band the first time.
  void Show(platform::Scene& scene, const std::string& error);
  void Clear();
  bool Showing() const;

 private:
  platform::Ref<platform::SceneObject> root_;
};

}  // namespace quill::app
