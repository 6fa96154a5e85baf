// A window on SDL's dummy video driver (no display needed): resized, it draws at its new size
// and the screen fit scales the UI to it; on a high-density display its points are converted to
// the pixels the frame is drawn at.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>

#include "platform/render/Views.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScreenFit.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

TEST(WindowResize, TheCanvasRescalesToTheNewSizeAndTheFrameIsDrawnAtIt) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  testing::UiScene ui;
  auto* fit = ui.canvas->AddComponent<ScreenFit>();
  fit->SetReferenceResolution({320, 240});
  fit->SetMatch(0.5);
  // A square of 100 x 100 units in the middle.
  LayoutRect* square = ui.Rect("Square");
  square->Object().AddComponent<PictureWidget>()->SetColour({1, 1, 1, 1});

  auto opened = render::GameWindow::Open("resize test", {320, 240});
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<render::GameWindow>>(opened))
      << std::get<std::string>(opened);
  auto window = std::move(std::get<std::unique_ptr<render::GameWindow>>(opened));
  SDL_Window* sdlWindow = SDL_GetWindowFromID(window->Id());
  EXPECT_NE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_NE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_ALLOW_HIGHDPI, 0u);
  auto* view = ui.Scene().CreateObject("Window")->AddComponent<render::WindowView>(std::move(window));

  struct Step {
    ScreenSize size;
    double squarePixels;  // the square's side on screen
  };
  for (const Step& step : {Step{{320, 240}, 100}, Step{{640, 480}, 200}, Step{{640, 240}, 141.42}}) {
    SDL_SetWindowSize(sdlWindow, step.size.width, step.size.height);
    ui.engine.RunFrame();
    const std::string at = std::to_string(step.size.width) + "x" + std::to_string(step.size.height);
    EXPECT_EQ(CurrentScreen().width, step.size.width) << at;
    EXPECT_EQ(CurrentScreen().height, step.size.height) << at;
    EXPECT_EQ(view->Renderer().Width(), step.size.width) << at;
    EXPECT_EQ(view->Renderer().Height(), step.size.height) << at;
    const auto corners = square->WorldCorners();
    EXPECT_NEAR(corners[2].x - corners[0].x, step.squarePixels, 0.01) << at;
    EXPECT_NEAR((corners[0].x + corners[2].x) / 2, step.size.width / 2.0, 0.01) << at;
    // What the window shows is the frame at its own size, not a stretched copy of an older one.
    SDL_Surface* shown = SDL_GetWindowSurface(sdlWindow);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->w, step.size.width) << at;
    EXPECT_EQ(shown->h, step.size.height) << at;
  }
}

// Window points (the mouse's), top-left origin, to the frame's pixels with the origin at the
// lower-left corner.
TEST(WindowResize, PointsBecomeThePixelsOfTheDrawable) {
  struct Case {
    double x, y;
    ScreenSize points, pixels;
    Vec2 screen;
  };
  const Case cases[] = {
      {10, 20, {320, 240}, {320, 240}, {10, 220}},      // one pixel a point
      {10, 20, {320, 240}, {640, 480}, {20, 440}},      // twice as dense
      {160, 0, {320, 240}, {480, 360}, {240, 360}},     // 1.5 times, at the top edge
      {0, 240, {320, 240}, {640, 480}, {0, 0}},         // the lower-left corner
  };
  for (const Case& c : cases) {
    const Vec2 screen = render::WindowPointToScreen(c.x, c.y, c.points, c.pixels);
    EXPECT_DOUBLE_EQ(screen.x, c.screen.x) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(screen.y, c.screen.y) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace quill::platform
