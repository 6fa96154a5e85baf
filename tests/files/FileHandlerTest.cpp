// FileHandler: named text files of the scripts in the cache folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "files/Scratch.h"
#include "foundation/FileHandler.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::LogType;
using ::testing::ElementsAre;

// Each test builds an engine whose temporary cache lies in a scratch folder, then drives the
// FileHandler instance and checks both the files on disk and the captured log. The members
// initialise in declaration order, and that order matters: the cache path feeds the engine, the
// log capture is in place before the engine starts, and FileHandler is fetched once the engine
// exists.
class FileHandlerTest : public ::testing::Test {
 protected:
  static platform::Paths CacheAt(const fs::path& cache) {
    platform::Paths paths;
    paths.temporaryCache = cache;
    return paths;
  }
  fs::path cache = testing::ScratchFolder() / "cache";
  testing::LogCapture log;
  platform::Engine engine{nullptr, CacheAt(cache)};
  FileHandler& files = FileHandler::Instance();
  fs::path folder = cache / "FileCache";
};

TEST_F(FileHandlerTest, WritesWithAByteOrderMarkAndReadsItBack) {
  EXPECT_TRUE(fs::is_directory(folder));  // made when the component was created
  files.WriteAllText("save", "x");
  files.WriteAllText("data.json", "{\"a\":1}");
  files.WriteAllText("save", "second");  // replaces
  // A name without an extension is stored with ".txt" added, while "data.json" keeps its own. The
  // three leading bytes are the UTF-8 mark, which ReadAllText strips again.
  EXPECT_EQ(testing::Contents(folder / "save.txt"), "\xEF\xBB\xBFsecond");
  EXPECT_EQ(files.ReadAllText("save"), "second");
  EXPECT_EQ(files.ReadAllText("data.json"), "{\"a\":1}");

  testing::Put(folder / "plain.txt", "no mark");  // written elsewhere, without the mark
  EXPECT_EQ(files.ReadAllText("plain"), "no mark");
  EXPECT_THAT(testing::Tree(folder), ElementsAre("data.json", "plain.txt", "save.txt"));
}

TEST_F(FileHandlerTest, AMissingFileWarnsAndReadsEmpty) {
  EXPECT_EQ(files.ReadAllText("nope"), "");
  EXPECT_EQ(log.Count(LogType::Warning, "Cannot find file : nope"), 1u);
}

TEST_F(FileHandlerTest, TheCacheFolderComesBackWhenTheSystemClearedIt) {
  // This takes FileCache away as well, so the write has to recreate both levels.
  fs::remove_all(cache);
  files.WriteAllText("save", "x");
  EXPECT_EQ(files.ReadAllText("save"), "x");
}

TEST_F(FileHandlerTest, NamesThatLeaveTheFolderAreRefused) {
  const std::string names[] = {"",         "../escape", "sub/../../escape",
                               "/tmp/abs", "a\\b",      std::string("a\0b", 3)};
  for (const std::string& name : names) {
    files.WriteAllText(name, "x");
    EXPECT_EQ(files.ReadAllText(name), "") << name;
  }
  // Six names, each refused once by the write and once by the read, give 12 warnings.
  EXPECT_EQ(log.Count(LogType::Warning, "FileHandler refused the file name"), 2 * std::size(names));
  // From FileCache, "../escape" would land in the cache folder as escape.txt, so this listing
  // would show it.
  EXPECT_THAT(testing::Tree(cache), ElementsAre("FileCache/"));
  EXPECT_FALSE(fs::exists(cache.parent_path() / "escape.txt"));
}

TEST_F(FileHandlerTest, AFailedWriteIsAConsoleLineNotAnError) {
  // "taken" resolves to taken.txt, which is a folder here, so no file can be put in its place.
  fs::create_directories(folder / "taken.txt" / "inner");
  files.WriteAllText("taken", "x");
  EXPECT_EQ(log.Count(LogType::Log, "FileHandler.WriteAllText"), 1u);
  EXPECT_TRUE(fs::is_directory(folder / "taken.txt" / "inner"));
}

}  // namespace
}  // namespace quill
