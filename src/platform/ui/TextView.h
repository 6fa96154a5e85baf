#pragma once
// A text rendering of what a player sees of the UI, for a terminal, and a way to press what it
// shows. One line per shown thing, in drawing order (lower sorting orders first, then scene
// order, depth first):
//   slider    "[#####.....] 50%"  (the bar `barWidth` cells wide, the value rounded down)
//   button    "[1] UPDATE"        numbered from 1; the caption is the first shown text below the
//                                 button, else its object's name; " (disabled)" when it is not
//                                 interactable
//   text      its text, one line per line of it (texts below a button are its caption)
//   picture   "<Panel1>"          a picture with a sprite, by object name, unless it belongs to a
//                                 button or a slider; only with `showPictures`
// The items of a scroll view's content are listed as they are laid out, top to bottom and then left
// to right, whatever their order in the scene (a recycling list reuses its items out of order).
// Something is shown when its object is active, its component enabled, it sits below an enabled
// UiSurface and its group opacity (and, for texts and pictures, its colour alpha) is above zero.
//
// Press(n) presses button n of the last Render as a tap of the primary pointer on it would
// (through PointerInput::Current(), or a dispatcher of its own when there is none), so buttons
// that react to the pointer rather than to clicks work too. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Ref.h"

namespace quill::platform {

class ButtonWidget;
class Scene;
class SceneObject;

class TextView {
 public:
  struct Options {
    int barWidth = 10;
    bool showPictures = true;
  };

  explicit TextView(Scene& scene) : scene_(&scene) {}
  TextView(Scene& scene, Options options) : scene_(&scene), options_(options) {}

  // The lines, each ending in a newline; empty when nothing is shown.
  std::string Render();
  // Buttons numbered by the last Render.
  size_t ButtonCount() const { return buttons_.size(); }
  // False when the number was not shown, or the button has since been destroyed, hidden or made
  // not interactable.
  bool Press(int number);
  // The number of the first button of the last Render whose caption is `caption` (ignoring ASCII
  // case), or 0: how an answer given by name (a command-line flag, say) finds its button.
  int FindButton(std::string_view caption) const;

 private:
  struct Line {
    int sortOrder;
    std::string text;
    Ref<ButtonWidget> button;  // numbered once the lines are in order
    std::string caption;
  };
  struct NumberedButton {
    Ref<ButtonWidget> button;
    std::string caption;
  };
  struct Scope {
    bool inButton = false;
    bool inSlider = false;
    const SceneObject* scrollContent = nullptr;  // of the nearest scroll view above
  };
  void Visit(SceneObject& object, Scope scope, std::vector<Line>& lines);
  static void AddButton(ButtonWidget& button, int sortOrder, std::vector<Line>& lines);

  Scene* scene_;
  Options options_;
  std::vector<NumberedButton> buttons_;
};

// "[#####.....] 50%" for a value of 0.5 and a width of 10.
std::string ProgressBar(double value, int width);

}  // namespace quill::platform
