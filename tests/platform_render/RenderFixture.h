/*
 * Turns a scene into pixels and judges them. DrawScene takes its size from the current screen, so
 * a test sets the screen before drawing. The resulting picture goes to ExpectMatchesReference,
 * which either stores it as the new reference or loads the stored one and compares. Files that
 * explain a failure land in the folder from RenderOutputDir.
 */
#pragma once
// Off-screen rendering against reference pictures: draws a scene's UI into a frame and compares it
// with reference/<name>.png, channel by channel within a tolerance. A failing comparison writes
// <name>.actual.png and <name>.diff.png (red where the pixels differ) under QUILL_TEST_TMP/render.
// QUILL_UPDATE_REFERENCES=1 writes the references instead (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Scene.h"
#include "platform/render/DrawList.h"
#include "platform/render/FrameRenderer.h"
#include "platform/render/Screenshot.h"
#include "platform/ui/Screen.h"

namespace quill::testing {

// Falls back to /tmp/render when the variable is unset. A folder that already exists is no error,
// so repeated calls are fine.
inline std::filesystem::path RenderOutputDir() {
  const char* tmp = std::getenv("QUILL_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "render";
  std::filesystem::create_directories(dir);
  return dir;
}

inline platform::render::Picture DrawScene(const platform::Scene& scene) {
  const platform::ScreenSize screen = platform::CurrentScreen();
  platform::render::FrameRenderer renderer;
  // EXPECT, because gtest's ASSERT returns without a value and can't be used in a function that
  // returns a Picture.
  EXPECT_TRUE(renderer.Draw(platform::render::CollectDrawList(scene, screen), screen,
                            {0, 0, 0, 1}))
      << renderer.Error();
  const auto pixels = renderer.Pixels();
  return {renderer.Width(), renderer.Height(), pixels};
}

// A fatal check in here leaves only this function; the calling test goes on.
inline void ExpectMatchesReference(const platform::render::Picture& actual, const std::string& name,
                                   int tolerance = 6) {
  namespace render = platform::render;
  const std::filesystem::path reference = std::filesystem::path(QUILL_RENDER_REFERENCES) / (name + ".png");
  const char* update = std::getenv("QUILL_UPDATE_REFERENCES");
  if (update != nullptr && std::string(update) == "1") {
    // SavePng's result tests true on failure, hence ASSERT_FALSE.
    ASSERT_FALSE(render::SavePng(reference, actual.width, actual.height, actual.rgba));
    return;
  }
  std::string error;
  const auto expected = render::LoadPicture(reference, error);
  ASSERT_TRUE(expected) << error;
  const render::Comparison comparison = render::ComparePictures(actual, *expected, tolerance);
  const std::filesystem::path out = RenderOutputDir();
  if (comparison.sameSize && comparison.differentPixels == 0) return;
  (void)render::SavePng(out / (name + ".actual.png"), actual.width, actual.height, actual.rgba);
  // Pictures of different sizes get no diff file, only the actual one.
  if (comparison.sameSize) {
    (void)render::SavePng(out / (name + ".diff.png"), comparison.difference.width,
                          comparison.difference.height, comparison.difference.rgba);
  }
  ADD_FAILURE() << name << ": " << comparison.differentPixels << " pixels differ (largest channel difference "
                << comparison.largestDifference << ", size " << actual.width << "x" << actual.height
                << " against " << expected->width << "x" << expected->height << "); see " << out.string();
}

}  // namespace quill::testing
