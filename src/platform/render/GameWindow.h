#pragma once
// A real window on the desktop (SDL2): shows the frames a FrameRenderer draws, and turns the mouse
// and touches on it into the pointer events the UI already routes.
//
//   left mouse button    the primary pointer (id 0): press, move (also while not pressed, for
//                        hover), release
//   touches              pointer ids from 1 upward, in the order the fingers came down
//   closing the window   the application's quit (Engine::RequestQuit), as the phone's back-out
//                        would be
// The window can be resized, and on a high-density display its pixels are finer than the window
// system's points: frames are drawn at its size in pixels (Size()), so the screen fit scales the UI
// to those and it stays sharp, and pointer positions, which come in points, are converted to those
// pixels and flipped to the UI's screen (origin at the lower-left corner).
//
// One window at a time; owned by its creator. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/ui/Screen.h"
#include "platform/ui/Vector.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace quill::platform {
class Engine;
class PointerInput;
}  // namespace quill::platform

namespace quill::platform::render {

// A window point (x, y from the top-left corner, in points) as a point of the UI's screen: in
// pixels of a drawable of `pixels`, from the lower-left corner.
Vec2 WindowPointToScreen(double x, double y, ScreenSize points, ScreenSize pixels);

class GameWindow {
 public:
  // Opens a window of `size` pixels; on failure the text says why (no display, say).
  static std::variant<std::unique_ptr<GameWindow>, std::string> Open(const std::string& title,
                                                                     ScreenSize size);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Handles the events that arrived since the last call: pointer events to `input`, closing to
  // `engine`'s quit.
  void HandleEvents(PointerInput& input, Engine& engine);
  // Shows `frame` (the size of the window; a frame of another size is scaled to fit).
  void Present(SDL_Surface* frame);
  // The size in pixels: what frames are drawn at.
  ScreenSize Size() const;
  // The size in the window system's points (the mouse's coordinates).
  ScreenSize PointSize() const;
  bool Closed() const { return closed_; }
  uint32_t Id() const;

 private:
  explicit GameWindow(SDL_Window* window) : window_(window) {}
  void HandleEvent(const SDL_Event& event, PointerInput& input, Engine& engine);
  int TouchPointer(int64_t finger, bool add);

  SDL_Window* window_;
  bool closed_ = false;
  std::map<int64_t, int> fingers_;  // finger id -> pointer id
};

}  // namespace quill::platform::render
