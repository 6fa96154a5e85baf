// docs/tutorial.md as a reader follows it: its shell blocks, run as written one after another in
// an empty folder, take a new game from `quill-pack new` to a packaged run that takes an update
// from `quill serve`.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/QuillProcess.h"
#include "platform/image/ImageCodec.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::Ran;

// The ```sh blocks of a Markdown text, in order, as one script.
std::string ShellBlocks(const std::string& markdown) {
  std::istringstream lines(markdown);
  std::string script, line;
  bool inside = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      inside = !inside && line == "```sh";
      continue;
    }
    if (inside) script += line + "\n";
  }
  return script;
}

TEST(Tutorial, ItsCommandsTakeANewGameToAPackagedRunAndAnUpdate) {
  const fs::path dir = testing::FreshDir("Tutorial");
  const std::string script = ShellBlocks(testing::Text(fs::path(QUILL_DOCS) / "tutorial.md"));
  ASSERT_NE(script.find("quill-pack new"), std::string::npos) << script;
  testing::WriteFile(dir / "tutorial.sh",
                     "set -euo pipefail\ntrap 'kill $(jobs -p) 2>/dev/null || true' EXIT\n" + script);
  fs::create_directories(dir / "work");
  // The reader's PATH holds the two programs; the user folders are the test's own.
  const std::string bin = fs::path(QUILL_EXE).parent_path().string() + ":" +
                          fs::path(QUILL_PACK_EXE).parent_path().string();
  const Ran ran = testing::Shell("cd " + Quoted(dir / "work") + " && env -u DISPLAY -u WAYLAND_DISPLAY PATH=" +
                                 bin + ":\"$PATH\" HOME=" + Quoted(dir) + " XDG_DATA_HOME=" + Quoted(dir / "data") +
                                 " XDG_CACHE_HOME=" + Quoted(dir / "cache") + " bash " + Quoted(dir / "tutorial.sh"));
  EXPECT_EQ(ran.status, 0) << ran.output;
  for (const char* line : {"Hall.GameMain: started on content dev: Hello from my game",
                           "Hall.GameMain: the list holds 100 items, 11 rows made",
                           "Hall.GameMain: started on content 1.0.0: Hello from my game",
                           "Hall.GameMain: started on content 1.0.1: Hello from version 1.0.1",
                           "[##########] 100%"}) {
    EXPECT_TRUE(testing::Has(ran, line)) << line << "\n" << ran.output;
  }
  EXPECT_FALSE(testing::Has(ran, "script error")) << ran.output;
  // The first screen as the dev run drew it: the sample picture (its blue disc), the list's first
  // row and its text, each where the prefab puts it on the 1280x720 screen.
  const auto shot = platform::DecodeImage(testing::ReadFile(dir / "work/first.png"));
  ASSERT_TRUE(shot) << shot.Error().message;
  const auto pixel = [&](int x, int y) { return &shot->rgba[(static_cast<size_t>(y) * shot->width + x) * 4]; };
  ASSERT_EQ(shot->width, 1280);
  const uint8_t* disc = pixel(340, 300);
  EXPECT_GT(disc[2], disc[0] + 80) << "no picture where the logo goes";
  int lit = 0;  // white text pixels in the first row of the list
  for (int x = 760; x < 940; ++x) lit += pixel(x, 194)[0] > 200 ? 1 : 0;
  EXPECT_GT(lit, 5) << "the list's first row shows no text";
  EXPECT_TRUE(fs::is_regular_file(dir / "work/package/build_settings.json"));
}

// A game without one of the three launch prefabs stops at once, naming it, instead of waiting for a
// screen that never comes.
TEST(Tutorial, AGameWithoutALaunchPrefabStopsAtOnceNamingIt) {
  const fs::path dir = testing::FreshDir("TutorialNoLaunchPrefab");
  const std::string pack = QUILL_PACK_EXE;
  ASSERT_EQ(testing::Shell(pack + " new " + Quoted(dir / "game")).status, 0);
  fs::remove(dir / "game/Hall/UI/Common/Prefabs/UIDownloadTip.prefab");
  const Ran built = testing::Shell(pack + " build --assets " + Quoted(dir / "game") + " --out " +
                                   Quoted(dir / "package") + " --res-version 1.0.0 --app-version 1.0.0");
  ASSERT_EQ(built.status, 0) << built.output;
  const Ran ran = testing::Shell(std::string(QUILL_EXE) + " run --packaged-root " + Quoted(dir / "package") +
                                 " --persistent-root " + Quoted(dir / "device") + " --cache " +
                                 Quoted(dir / "cache") + " --virtual-clock --seconds 60");
  EXPECT_EQ(ran.status, 1) << ran.output;
  EXPECT_TRUE(testing::Has(ran, "the launch cannot go on: the content has no "
                                "Hall/UI/Common/Prefabs/UIDownloadTip.prefab"))
      << ran.output;
  EXPECT_TRUE(testing::Has(ran, "the application quit before the launch reached the game")) << ran.output;
}

}  // namespace
}  // namespace quill
