// The folder watch on a real folder: what a poll reports after files are written, made in new
// folders, moved and deleted. The kernel queues each event before the call that caused it returns,
// so a poll right after the change sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/FolderWatch.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

fs::path FreshFolder(const std::string& name) {
  const char* base = std::getenv("QUILL_TEST_TMP");
  const fs::path dir = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                       (name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

TEST(FolderWatchTest, ReportsWritesMovesAndDeletesAnywhereBelowTheRoot) {
  const fs::path root = FreshFolder("FolderWatch");
  Write(root / "Lua/Main.lua.bytes", "-- one");
  std::string error;
  auto watch = FolderWatch::Open(root, error);
  ASSERT_NE(watch, nullptr) << error;
  EXPECT_TRUE(watch->Poll().Empty());

  // A rewrite, a new file, a folder tree made at once (its files come before its watch), a move.
  Write(root / "Lua/Main.lua.bytes", "-- two");
  Write(root / "welcome.txt", "hello");
  Write(root / "UI/Lobby/Prefabs/Lobby.prefab", "{}");
  fs::rename(root / "welcome.txt", root / "Lua/welcome.txt");
  FolderChanges changes = watch->Poll();
  EXPECT_FALSE(changes.overflowed);
  for (const char* path : {"Lua/Main.lua.bytes", "welcome.txt", "Lua/welcome.txt",
                           "UI/Lobby/Prefabs/Lobby.prefab"}) {
    EXPECT_NE(std::find(changes.paths.begin(), changes.paths.end(), path), changes.paths.end())
        << path;
  }
  EXPECT_TRUE(std::is_sorted(changes.paths.begin(), changes.paths.end()));
  EXPECT_TRUE(watch->Poll().Empty());

  // The new folders are watched from then on; a delete counts too.
  Write(root / "UI/Lobby/Prefabs/Row.prefab", "{}");
  fs::remove(root / "Lua/Main.lua.bytes");
  changes = watch->Poll();
  EXPECT_EQ(changes.paths, (std::vector<std::string>{"Lua/Main.lua.bytes", "UI/Lobby/Prefabs/Row.prefab"}));

  // A folder that goes away stops being watched without harm.
  fs::remove_all(root / "UI");
  changes = watch->Poll();
  EXPECT_NE(std::find(changes.paths.begin(), changes.paths.end(), "UI"), changes.paths.end());
  Write(root / "UI/again.txt", "x");
  EXPECT_NE(watch->Poll().paths, std::vector<std::string>{});
  fs::remove_all(root);
}

TEST(FolderWatchTest, AMissingFolderIsAnError) {
  const fs::path root = FreshFolder("FolderWatchMissing");
  std::string error;
  EXPECT_EQ(FolderWatch::Open(root / "none", error), nullptr);
  EXPECT_NE(error.find("is not a folder"), std::string::npos) << error;
  fs::remove_all(root);
}

}  // namespace
}  // namespace quill::platform
