// A real window on a virtual X display (Xvfb): the UI is drawn into it, and a click made through the
// window system (xdotool) presses the button under it.
#include <gtest/gtest.h>
#include <SDL.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/Views.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/PictureWidget.h"
#include "platform_ui/UiFixture.h"

extern char** environ;

namespace quill::platform {
namespace {

using Clock = std::chrono::steady_clock;

pid_t Spawn(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of its own on a free display number, for the life of the test.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    for (int number = 90 + static_cast<int>(getpid() % 100); number < 400; ++number) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) {
        continue;
      }
      const std::string display = ":" + std::to_string(number);
      pid_ = Spawn({"Xvfb", display, "-screen", "0", "640x480x24", "-nolisten", "tcp"});
      if (pid_ < 0) return;
      // Up once its socket is there (bounded: the server fails fast or comes up within seconds).
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (Clock::now() < until) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
          display_ = display;
          setenv("DISPLAY", display.c_str(), 1);
          return;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // taken meanwhile: try the next
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      pid_ = -1;
    }
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait(pid_);
    }
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Window, AClickThroughTheWindowSystemPressesTheButton) {
  VirtualDisplay x;
  ASSERT_FALSE(x.Display().empty()) << "Xvfb could not start (scripts/setup.sh installs xvfb)";
  setenv("SDL_VIDEODRIVER", "x11", 1);

  testing::UiScene ui;
  auto opened = render::GameWindow::Open("window test", {320, 240});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<render::GameWindow>>(opened))
      << std::get<std::string>(opened);
  auto window = std::move(std::get<std::unique_ptr<render::GameWindow>>(opened));
  SDL_Window* sdlWindow = SDL_GetWindowFromID(window->Id());
  auto* view = ui.Scene().CreateObject("Window")->AddComponent<render::WindowView>(std::move(window));

  // A button over the right half of the window.
  LayoutRect* rect = ui.ScreenRect("Button", {160, 0}, {160, 240});
  rect->Object().AddComponent<PictureWidget>()->SetColour({0.2, 0.6, 1, 1});
  int clicks = 0;
  rect->Object().AddComponent<ButtonWidget>()->AddClickAction([&] { ++clicks; });
  for (int i = 0; i < 10; ++i) ui.engine.RunFrame();
  EXPECT_EQ(CurrentScreen().width, 320);
  EXPECT_EQ(CurrentScreen().height, 240);

  // The frame reached the window: its right half is the button's colour (tinted a little when
  // the pointer happens to be over it), its left half the background.
  const auto pixels = view->Renderer().Pixels();
  const size_t button = (120u * 320u + 240u) * 4u;
  EXPECT_NEAR(pixels[button], 51, 4);
  EXPECT_NEAR(pixels[button + 2], 250, 6);
  SDL_Surface* shown = SDL_GetWindowSurface(sdlWindow);
  ASSERT_NE(shown, nullptr);
  Uint8 r = 0, g = 0, b = 0;
  SDL_LockSurface(shown);
  const auto* row = static_cast<const uint8_t*>(shown->pixels) + 120 * shown->pitch;
  Uint32 value = 0;
  std::memcpy(&value, row + 240 * shown->format->BytesPerPixel, shown->format->BytesPerPixel);
  SDL_UnlockSurface(shown);
  SDL_GetRGB(value, shown->format, &r, &g, &b);
  EXPECT_EQ(r, pixels[button]);
  EXPECT_EQ(b, pixels[button + 2]);

  int left = 0, top = 0;
  SDL_GetWindowPosition(sdlWindow, &left, &top);
  const pid_t clicker = Spawn({"xdotool", "mousemove", "--sync", std::to_string(left + 240),
                               std::to_string(top + 120), "click", "1"});
  ASSERT_GT(clicker, 0) << "xdotool could not start (scripts/setup.sh installs xdotool)";
  // Frames go on while the window system delivers the click; bounded so a lost click fails.
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (clicks == 0 && Clock::now() < until) {
    ui.engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(Wait(clicker), 0);
  EXPECT_EQ(clicks, 1);

  // A click on the left half, beside the button, presses nothing.
  const pid_t beside = Spawn({"xdotool", "mousemove", "--sync", std::to_string(left + 60),
                              std::to_string(top + 120), "click", "1"});
  EXPECT_EQ(Wait(beside), 0);
  for (int i = 0; i < 30; ++i) {
    ui.engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace quill::platform
