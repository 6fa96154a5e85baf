// Screenshots taken by the frame loop at given times: the right frame for each time, failures with
// their reason and no half-written file, shots the run never reached left pending, and the quit
// after the last shot.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/render/Screenshot.h"
#include "platform/render/Views.h"
#include "platform/ui/PictureWidget.h"
#include "platform_render/RenderFixture.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using render::Screenshot;
using render::ScreenshotView;
using testing::UiScene;

// Red until half a second of game time, blue after.
struct TurnsBlue : Component {
  // Needs a PictureWidget on the same object. The red at the start is set by the test, not here,
  // and the blue is simply set again on each later frame.
  void OnFrame() override {
    if (GetEngine().GetTime().time >= 0.5) Object().GetComponent<PictureWidget>()->SetColour({0, 0, 1, 1});
  }
};

// Emptied first, so that files of an earlier run can't satisfy the checks for existence.
std::filesystem::path Folder(const std::string& name) {
  const auto dir = testing::RenderOutputDir() / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::array<uint8_t, 4> CentrePixel(const std::filesystem::path& file) {
  std::string error;
  const auto picture = render::LoadPicture(file, error);
  EXPECT_TRUE(picture) << error;
  // An unreadable file gives four zeros, which match no expected colour since those all have alpha
  // 255.
  if (!picture) return {};
  EXPECT_EQ(picture->width, 64);
  EXPECT_EQ(picture->height, 48);
  // Byte offset of the middle pixel, row by row: (24 * 64 + 32) * 4 = 6272.
  const size_t at = (static_cast<size_t>(picture->height / 2) * static_cast<size_t>(picture->width) +
                     static_cast<size_t>(picture->width / 2)) * 4;
  return {picture->rgba[at], picture->rgba[at + 1], picture->rgba[at + 2], picture->rgba[at + 3]};
}

TEST(Screenshots, EachTimeGetsItsFrameAndFailuresAreReported) {
  UiScene ui;
  SetScreen({64, 48});
  LayoutRect* rect = ui.Rect("Square");
  rect->SetAnchors({0, 0}, {1, 1});
  rect->SetSizeDelta({-16, -16});
  rect->Object().AddComponent<PictureWidget>()->SetColour({1, 0, 0, 1});
  rect->Object().AddComponent<TurnsBlue>();

  const auto dir = Folder("shots");
  // The shots are out of time order and two share 0.25, so neither the order of the list nor a
  // failure beside it may cost a shot its frame. Nothing creates "missing-folder", which makes the
  // third one fail.
  auto* view = ui.Scene().CreateObject("Shots")->AddComponent<ScreenshotView>(
      std::vector<Screenshot>{{1.0, dir / "late.png"},
                              {0.25, dir / "early.png"},
                              {0.25, dir / "missing-folder" / "x.png"},
                              {100, dir / "never.png"},
                              {render::kAtEnd, dir / "end.png"}},
      false);
  ui.engine.RunFor(2);
  // Two seconds of running must not write the end shot; that is left to Finish.
  EXPECT_FALSE(std::filesystem::exists(dir / "end.png"));
  view->Finish();

  // 0.25 s is before TurnsBlue's switch at 0.5 s, 1.0 s and the end are after it.
  EXPECT_EQ(CentrePixel(dir / "early.png"), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(CentrePixel(dir / "late.png"), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(CentrePixel(dir / "end.png"), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // The five shots split up fully: early, late and end saved, one failed, and the one at 100 s
  // pending.
  EXPECT_EQ(view->Saved().size(), 3u);
  ASSERT_EQ(view->Failures().size(), 1u);
  EXPECT_NE(view->Failures()[0].find("missing-folder does not exist"), std::string::npos) << view->Failures()[0];
  ASSERT_EQ(view->Pending().size(), 1u);
  EXPECT_EQ(view->Pending()[0].file, dir / "never.png");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // A leftover .part file would be a picture that was only half written.
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
  EXPECT_FALSE(ui.engine.QuitRequested());
}

TEST(Screenshots, QuitsAfterTheLastShotWhenAsked) {
  const auto dir = Folder("quit");
  {
    UiScene ui;
    SetScreen({64, 48});
    ui.Scene().CreateObject("Shots")->AddComponent<ScreenshotView>(
        std::vector<Screenshot>{{0.1, dir / "a.png"}}, true);
    ui.engine.RunFor(10);
    EXPECT_TRUE(ui.engine.QuitRequested());
    // RunFor was given 10 seconds; a clock still under 0.5 shows that the quit after the shot at
    // 0.1 s cut the run short.
    EXPECT_LT(ui.engine.GetTime().unscaledTime, 0.5);
    EXPECT_TRUE(std::filesystem::exists(dir / "a.png"));
  }
  // A shot that waits for the end keeps the run going.
  UiScene more;
  more.Scene().CreateObject("Shots")->AddComponent<ScreenshotView>(
      std::vector<Screenshot>{{0.1, dir / "b.png"}, {render::kAtEnd, dir / "c.png"}}, true);
  more.engine.RunFor(1);
  // Finish isn't called here, so c.png is still waiting and the view may not ask to quit, though
  // b.png was due long before.
  EXPECT_FALSE(more.engine.QuitRequested());
}

}  // namespace
}  // namespace quill::platform
