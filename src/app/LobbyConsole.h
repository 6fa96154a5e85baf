#pragma once
// The game lobby at the terminal: lets a person scroll the lobby's list and press its buttons with
// the real pointer path (drags on the list, taps on the buttons). Without a person (standard input
// is not a terminal) it takes a short tour of its own: two pages down, one up, PLAY, then QUIT.
// While the lobby's sub-game panel is up (a sub-game downloading or running) it waits.
// Main thread only.
#include <memory>

namespace quill::platform {
class Engine;
class PointerInput;
class TextView;
}  // namespace quill::platform

namespace quill::app {

class LobbyConsole {
 public:
  explicit LobbyConsole(bool interactive);
  ~LobbyConsole();

  // Called once a frame after the screen was printed; `view` numbered the buttons shown.
  void Step(platform::Engine& engine, platform::TextView& view);

 private:
  enum class Action { None, Down, Up, Press, Quit };
  Action NextTourAction(int& button, platform::TextView& view);
  Action AskPerson(int& button);
  // Drags the list by half its height: up (scrolls down) or down.
  void Scroll(platform::Engine& engine, bool down);
  platform::PointerInput& Input(platform::Engine& engine);

  bool interactive_;
  int quietFrames_ = 0;
  int tourStep_ = 0;
  std::unique_ptr<platform::PointerInput> ownInput_;
};

}  // namespace quill::app
