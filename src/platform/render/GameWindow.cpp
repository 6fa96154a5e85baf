/*
 * Wraps one SDL window: Open creates it, HandleEvents turns queued SDL events into PointerInput
 * calls and quit requests, and Present copies a finished frame onto it. Pointer positions pass
 * through WindowPointToScreen, which needs the window's size both in points and in pixels. The
 * mouse goes through the calls without a pointer id, while each finger holds an id from fingers_
 * between touching down and lifting.
 */
#include "platform/render/GameWindow.h"

#include <SDL.h>

#include <algorithm>

#include "platform/Engine.h"
#include "platform/ui/PointerInput.h"

namespace quill::platform::render {

std::variant<std::unique_ptr<GameWindow>, std::string> GameWindow::Open(const std::string& title,
                                                                        ScreenSize size) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return std::string("cannot open a window (no display?): ") + SDL_GetError();
  }
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        size.width, size.height,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    return std::string("cannot open a window: ") + SDL_GetError();
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<GameWindow>(new GameWindow(window));
}

// The video subsystem stays up once started: shutting it down unloads the window system's libraries,
// and opening the next window would load them again.
GameWindow::~GameWindow() { SDL_DestroyWindow(window_); }

uint32_t GameWindow::Id() const { return SDL_GetWindowID(window_); }

// With 800x600 points on 1600x1200 pixels, both factors are 2, so (100, 50) becomes (200, 1200 -
// 100) = (200, 1100). The lower bound of 1 keeps an empty window from dividing by zero.
Vec2 WindowPointToScreen(double x, double y, ScreenSize points, ScreenSize pixels) {
  const double across = static_cast<double>(pixels.width) / std::max(points.width, 1);
  const double down = static_cast<double>(pixels.height) / std::max(points.height, 1);
  return {x * across, pixels.height - y * down};
}

ScreenSize GameWindow::Size() const {
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(window_, &width, &height);
  return {std::max(width, 1), std::max(height, 1)};
}

ScreenSize GameWindow::PointSize() const {
  int width = 0, height = 0;
  SDL_GetWindowSize(window_, &width, &height);
  return {std::max(width, 1), std::max(height, 1)};
}

void GameWindow::HandleEvents(PointerInput& input, Engine& engine) {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event, input, engine);
}

// Returns the finger's pointer id, or -1 for an unknown finger when `add` is false. A new finger
// gets the lowest id no other finger holds: with 1 and 2 down and 1 lifted, the next finger gets 1
// again.
int GameWindow::TouchPointer(int64_t finger, bool add) {
  auto it = fingers_.find(finger);
  if (it != fingers_.end()) return it->second;
  if (!add) return -1;
  int id = 1;
  // The map is ordered by finger, not by id, so each candidate is checked against all entries; the
  // loop ends on a pass that finds no match.
  for (bool taken = true; taken; ) {
    taken = false;
    for (const auto& [f, pointer] : fingers_) taken = taken || pointer == id;
    if (taken) ++id;
  }
  fingers_[finger] = id;
  return id;
}

void GameWindow::HandleEvent(const SDL_Event& event, PointerInput& input, Engine& engine) {
  const ScreenSize size = Size();
  const ScreenSize points = PointSize();
  auto screen = [&](double x, double y) { return WindowPointToScreen(x, y, points, size); };
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      engine.RequestQuit();
      break;
    case SDL_WINDOWEVENT:
      // Events of every window arrive in the same queue, so the id is compared first.
      if (event.window.event == SDL_WINDOWEVENT_CLOSE && event.window.windowID == Id()) {
        closed_ = true;
        engine.RequestQuit();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under SDL_TOUCH_MOUSEID; without this test one
      // touch would press twice.
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
        input.Press(screen(event.button.x, event.button.y));
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID) {
        input.Release(screen(event.button.x, event.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (event.motion.which != SDL_TOUCH_MOUSEID) input.Move(screen(event.motion.x, event.motion.y));
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as fractions of the window, so they are scaled to points first:
      // 0.5 across 800 points is 400.
      const Vec2 at = screen(event.tfinger.x * points.width, event.tfinger.y * points.height);
      const int pointer = TouchPointer(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
      // A move or lift of a finger whose press was not seen here is dropped.
      if (pointer < 0) break;
      if (event.type == SDL_FINGERDOWN) input.Press(at, pointer);
      if (event.type == SDL_FINGERMOTION) input.Move(at, pointer);
      if (event.type == SDL_FINGERUP) {
        input.Release(at, pointer);
        // Erased only after the release has used the id, which is then free for the next finger.
        fingers_.erase(event.tfinger.fingerId);
      }
      break;
    }
    default:
      break;
  }
}

void GameWindow::Present(SDL_Surface* frame) {
  // Fetched for every frame, because SDL invalidates the window surface when the window is
  // resized.
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr || frame == nullptr) return;
  if (frame->w == target->w && frame->h == target->h) {
    SDL_BlitSurface(frame, nullptr, target, nullptr);
  } else {
    // Stretches to the whole surface, each axis by its own factor, so proportions change if the
    // shapes differ.
    SDL_BlitScaled(frame, nullptr, target, nullptr);
  }
  SDL_UpdateWindowSurface(window_);
}

}  // namespace quill::platform::render
