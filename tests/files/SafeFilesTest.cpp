// The Safe family: replaced files, neutral results, logged failures, and what a crash leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "files/Scratch.h"
#include "foundation/GameUtility.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Contents;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Put;
using testing::Tree;

// These tests run the Safe functions of GameUtility on real files and check three things together:
// the returned value, the tree left on disk, and the error records held by LoggerInspection.
// Comparing the whole tree also exposes leftover temporary files. Two tests do their write in a
// forked child with a file size limit, so that a write can be broken off midway while the parent
// survives to inspect the result. The error records are shared state, so the fixture clears them
// around each test.
class SafeFilesTest : public ::testing::Test {
 protected:
  // This runs after the members are built, so records logged while the engine started are dropped
  // as well.
  void SetUp() override { LoggerInspection::Reset(); }
  void TearDown() override { LoggerInspection::Reset(); }

  // The default mode of fs::permissions replaces all bits, so the owner's write permission goes
  // too.
  static void MakeReadOnly(const fs::path& file) { fs::permissions(file, fs::perms::owner_read); }
  static std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

  testing::LogCapture quiet;
  platform::Engine engine;
  fs::path dir = testing::ScratchFolder();
  std::string d = dir.string();
};

TEST_F(SafeFilesTest, WritesCreateFoldersAndReplaceReadOnlyFilesWithoutLeftovers) {
  Put(dir / "ro.bytes", "old");
  MakeReadOnly(dir / "ro.bytes");
  // The zero bytes would cut the data short if it were handled as a C string.
  const std::vector<uint8_t> bytes = {0, 1, 255, 0};

  EXPECT_TRUE(GameUtility::SafeWriteAllText(d + "/new/deep/v.bytes", "1.0.2"));
  // Opening this file for writing would be denied to an ordinary user, yet the call must succeed.
  EXPECT_TRUE(GameUtility::SafeWriteAllBytes(d + "/ro.bytes", bytes));
  // "new" exists by now because the first write created it, so the path resolves to dots.txt
  // directly in the scratch folder.
  EXPECT_TRUE(GameUtility::SafeWriteAllText(d + "/new/../dots.txt", "up"));
  EXPECT_TRUE(GameUtility::SafeWriteAllLines(d + "/lines.txt", {"a", "", "b"}));
  EXPECT_TRUE(GameUtility::SafeWriteAllText(d + "/empty.txt", ""));

  EXPECT_EQ(Contents(dir / "new/deep/v.bytes"), "1.0.2");
  EXPECT_EQ(GameUtility::SafeReadAllBytes(d + "/ro.bytes"), bytes);
  EXPECT_EQ(Contents(dir / "dots.txt"), "up");
  // Every line gets a "\n", the last one included, so three lines give three breaks.
  EXPECT_EQ(Contents(dir / "lines.txt"), "a\n\nb\n");
  // An existing empty file reads as an empty text, which is distinct from the empty optional of a
  // missing file.
  EXPECT_EQ(GameUtility::SafeReadAllText(d + "/empty.txt"), "");
  EXPECT_THAT(Tree(dir), ElementsAre("dots.txt", "empty.txt", "lines.txt", "new/", "new/deep/",
                                     "new/deep/v.bytes", "ro.bytes"));
  EXPECT_THAT(LoggerInspection::ErrorList(), IsEmpty());
}

TEST_F(SafeFilesTest, ReadersAcceptAByteOrderMarkAndEveryLineBreak) {
  const struct {
    std::string stored, text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\nc\rd", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"\xEF\xBB\xBFx\n", "x\n", {"x"}},
      {"\n\n", "\n\n", {"", ""}},
      {"", "", {}},
      {"\xEF\xBB\xBF", "", {}},
      {"a\r\r\nb", "a\r\r\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) {
    Put(dir / "f.txt", c.stored);
    // The text reader drops the mark but leaves the line breaks as stored.
    EXPECT_EQ(GameUtility::SafeReadAllText(d + "/f.txt"), c.text) << c.stored;
    // "\r\n", "\n" and a lone "\r" each end one line, and a final break adds no empty line after
    // it. In "a\r\r\nb" the first "\r" ends "a" and the following "\r\n" ends an empty line,
    // giving "a", "", "b".
    EXPECT_EQ(GameUtility::SafeReadAllLines(d + "/f.txt"), c.lines) << c.stored;
    EXPECT_EQ(GameUtility::SafeReadAllBytes(d + "/f.txt"), Bytes(c.stored));  // bytes stay raw
  }
}

TEST_F(SafeFilesTest, EmptyPathsAndMissingFilesGiveTheNeutralResultSilently) {
  fs::create_directory(dir / "folder");
  const std::string missing = d + "/missing.txt";
  const std::string folder = d + "/folder";
  const struct {
    const char* call;
    // Returns true when the call gave its neutral result. That is false for writes and an empty
    // optional for reads, but true for clearing and deleting, since there is nothing to remove.
    // Rename and copy differ on a missing source: rename counts it as done, copy reports false. An
    // empty source is false for both.
    std::function<bool()> neutral;
  } cases[] = {
      {"write bytes, empty", [] { return !GameUtility::SafeWriteAllBytes("", {}); }},
      {"write lines, empty", [] { return !GameUtility::SafeWriteAllLines("", {"x"}); }},
      {"write text, empty", [] { return !GameUtility::SafeWriteAllText("", "x"); }},
      {"read bytes, empty", [] { return !GameUtility::SafeReadAllBytes(""); }},
      {"read lines, missing", [&] { return !GameUtility::SafeReadAllLines(missing); }},
      {"read text, missing", [&] { return !GameUtility::SafeReadAllText(missing); }},
      {"read text, a folder", [&] { return !GameUtility::SafeReadAllText(folder); }},
      {"clear dir, empty", [] { return GameUtility::SafeClearDir(""); }},
      {"delete dir, empty", [] { return GameUtility::SafeDeleteDir(""); }},
      {"delete dir, missing", [&] { return GameUtility::SafeDeleteDir(d + "/no-dir"); }},
      {"delete file, empty", [] { return GameUtility::SafeDeleteFile(""); }},
      {"delete file, missing", [&] { return GameUtility::SafeDeleteFile(missing); }},
      {"delete file, a folder", [&] { return GameUtility::SafeDeleteFile(folder); }},
      {"rename, empty source", [&] { return !GameUtility::SafeRenameFile("", missing); }},
      {"rename, missing source", [&] { return GameUtility::SafeRenameFile(missing, d + "/x"); }},
      {"copy, empty source", [&] { return !GameUtility::SafeCopyFile("", d + "/x"); }},
      {"copy, missing source", [&] { return !GameUtility::SafeCopyFile(missing, d + "/x"); }},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.neutral()) << c.call;
  EXPECT_THAT(Tree(dir), ElementsAre("folder/"));  // nothing made, nothing deleted
  EXPECT_THAT(LoggerInspection::ErrorList(), IsEmpty());
}

TEST_F(SafeFilesTest, FailuresAreLoggedWithThePathAndNeverThrown) {
  Put(dir / "file", "f");
  Put(dir / "full/inside", "i");
  fs::create_directory(dir / "folder");
  // The explicit length keeps the NUL and the "b"; built from the literal alone, the string would
  // end at "a".
  const std::string nul("a\0b", 3);
  // 300 characters exceed the usual limit of 255 for one file name, so the system reports an error
  // and not merely a missing file.
  const std::string tooLong = d + "/" + std::string(300, 'n');
  // The /proc rows rely on Linux: no folder can be created there, and /proc/self/mem opens
  // normally but fails on reading at offset 0, where nothing is mapped. That reaches the read
  // error path, which a missing file does not.
  const struct {
    const char* why;
    std::function<bool()> failed;
    std::string message;  // the start of the one error record
  } cases[] = {
      {"a file where a folder must be",
       [&] { return !GameUtility::SafeWriteAllText(d + "/file/x", "x"); },
       "SafeWriteAllText failed! path = " + d + "/file/x with err = "},
      {"a folder where the file goes",
       [&] { return !GameUtility::SafeWriteAllBytes(d + "/folder", Bytes("x")); },
       "SafeWriteAllBytes failed! path = " + d + "/folder with err = "},
      {"a folder nobody may write",
       [] { return !GameUtility::SafeWriteAllLines("/proc/quill-x/y", {"x"}); },
       "SafeWriteAllLines failed! path = /proc/quill-x/y with err = "},
      {"a NUL in the path", [&] { return !GameUtility::SafeWriteAllText(nul, "x"); },
       "SafeWriteAllText failed! path = " + nul + " with err = "},
      {"a read that fails (EIO)", [] { return !GameUtility::SafeReadAllText("/proc/self/mem"); },
       "SafeReadAllText failed! path = /proc/self/mem with err = "},
      {"a name too long", [&] { return !GameUtility::SafeReadAllBytes(tooLong); },
       "SafeReadAllBytes failed! path = " + tooLong + " with err = "},
      {"lines, a NUL in the path", [&] { return !GameUtility::SafeReadAllLines(nul); },
       "SafeReadAllLines failed! path = " + nul + " with err = "},
      {"clearing a file", [&] { return !GameUtility::SafeClearDir(d + "/file"); },
       "SafeClearDir failed! path = " + d + "/file with err = "},
      {"deleting a NUL dir", [&] { return !GameUtility::SafeDeleteDir(nul); },
       "SafeDeleteDir failed! path = " + nul + " with err: "},
      {"deleting a NUL file", [&] { return !GameUtility::SafeDeleteFile(nul); },
       "SafeDeleteFile failed! path = " + nul + " with err: "},
      {"renaming onto a full folder",
       [&] { return !GameUtility::SafeRenameFile(d + "/file", d + "/full"); },
       "SafeRenameFile failed! path = " + d + "/file with err: "},
      {"copying onto a folder",
       [&] { return !GameUtility::SafeCopyFile(d + "/file", d + "/folder"); },
       "SafeCopyFile failed! formFile = " + d + "/file, toFile = " + d + "/folder, with err = "},
      {"copying below a file",
       [&] { return !GameUtility::SafeCopyFile(d + "/file", d + "/file/x"); },
       "SafeCopyFile failed! formFile = " + d + "/file, toFile = " + d + "/file/x, with err = "},
  };
  for (const auto& c : cases) {
    // Clearing per case makes the count below belong to this call alone.
    LoggerInspection::Reset();
    EXPECT_TRUE(c.failed()) << c.why;
    const std::vector<std::string> messages = testing::ErrorMessages();
    // An assertion and not an expectation, because the next lines index the first message.
    ASSERT_EQ(messages.size(), 1u) << c.why;
    EXPECT_TRUE(messages[0].starts_with(c.message)) << c.why << ": " << messages[0];
    // A message longer than the expected start proves that some error text follows it; the wording
    // itself is left open.
    EXPECT_GT(messages[0].size(), c.message.size()) << c.why << ": the error text is missing";
  }
  // What the failed calls were pointed at is as it was, and no temporary file was left behind.
  EXPECT_THAT(Tree(dir), ElementsAre("file", "folder/", "full/", "full/inside"));
  EXPECT_EQ(Contents(dir / "file"), "f");
}

TEST_F(SafeFilesTest, RenameReplacesTheDestinationOrChangesNothing) {
  Put(dir / "src", "new");
  // Renaming depends on the permissions of the folders and not of the file, so a read-only source
  // must still move.
  MakeReadOnly(dir / "src");
  Put(dir / "dst", "old");
  EXPECT_TRUE(GameUtility::SafeRenameFile(d + "/src", d + "/dst"));
  EXPECT_EQ(Contents(dir / "dst"), "new");
  EXPECT_THAT(Tree(dir), ElementsAre("dst"));

  // A missing source counts as success and must leave the destination from the first call
  // untouched.
  EXPECT_TRUE(GameUtility::SafeRenameFile(d + "/src", d + "/dst"));  // the source is gone now
  EXPECT_EQ(Contents(dir / "dst"), "new");
}

TEST_F(SafeFilesTest, RenameMovesAcrossFileSystems) {
  // The process id keeps simultaneous runs apart in this shared folder.
  const fs::path other = fs::path("/dev/shm") / ("quill-files-" + std::to_string(::getpid()));
  struct stat here {
  }, there{};
  // Different device numbers mean that a plain rename fails with EXDEV, so the file has to be
  // copied and its source removed. On a single device the test would not reach that path, so it is
  // skipped before anything is created.
  if (::stat("/dev/shm", &there) != 0 || ::stat(d.c_str(), &here) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system at /dev/shm";
  }
  Put(other / "src", "payload");
  Put(dir / "dst", "old");
  EXPECT_TRUE(GameUtility::SafeRenameFile((other / "src").string(), d + "/dst"));
  EXPECT_EQ(Contents(dir / "dst"), "payload");
  EXPECT_FALSE(fs::exists(other / "src"));
  EXPECT_THAT(Tree(dir), ElementsAre("dst"));
  // This folder lies outside the scratch folder, so the next run's cleanup there would not reach
  // it.
  fs::remove_all(other);
}

TEST_F(SafeFilesTest, CopyReplacesTheDestinationAndKeepsAFileCopiedOntoItself) {
  Put(dir / "a", "content");
  Put(dir / "b", "old");
  MakeReadOnly(dir / "b");
  EXPECT_TRUE(GameUtility::SafeCopyFile(d + "/a", d + "/b"));
  EXPECT_TRUE(GameUtility::SafeCopyFile(d + "/a", d + "/new/c"));
  // Truncating the destination before reading the source would empty the file here, as both are
  // the same one.
  EXPECT_TRUE(GameUtility::SafeCopyFile(d + "/a", d + "/a"));
  EXPECT_EQ(Contents(dir / "a"), "content");
  EXPECT_EQ(Contents(dir / "b"), "content");
  EXPECT_EQ(Contents(dir / "new/c"), "content");
  EXPECT_THAT(Tree(dir), ElementsAre("a", "b", "new/", "new/c"));
}

TEST_F(SafeFilesTest, DeletingNeverFollowsALinkOutOfTheTree) {
  Put(dir / "outside/keep", "k");
  Put(dir / "tree/ro", "r");
  MakeReadOnly(dir / "tree/ro");
  Put(dir / "tree/sub/file", "f");
  // Both links sit inside the tree to be deleted but point outside it. The links themselves must
  // go, while "outside/keep" has to survive.
  fs::create_directory_symlink(dir / "outside", dir / "tree/sub/link");
  fs::create_symlink(dir / "outside/keep", dir / "tree/filelink");
  Put(dir / "single", "s");
  MakeReadOnly(dir / "single");

  EXPECT_TRUE(GameUtility::SafeDeleteDir(d + "/tree"));
  // The read-only file is deleted too, since removal needs write permission on its folder and not
  // on the file.
  EXPECT_TRUE(GameUtility::SafeDeleteFile(d + "/single"));
  EXPECT_THAT(Tree(dir), ElementsAre("outside/", "outside/keep"));
  EXPECT_THAT(LoggerInspection::ErrorList(), IsEmpty());
}

TEST_F(SafeFilesTest, ClearDirLeavesAnEmptyFolder) {
  Put(dir / "cache/a/b", "x");
  EXPECT_TRUE(GameUtility::SafeClearDir(d + "/cache"));
  // Clearing a folder that does not exist creates it, parents included.
  EXPECT_TRUE(GameUtility::SafeClearDir(d + "/fresh/one"));
  EXPECT_THAT(Tree(dir), ElementsAre("cache/", "fresh/", "fresh/one/"));
}

// Runs `body` in a child process limited to `maxFileBytes` per file and returns its wait status.
int InChildWithFileSizeLimit(rlim_t maxFileBytes, const std::function<int()>& body) {
  // The size limit set in the child does not affect the parent, whose later tests still need to
  // write freely.
  const pid_t child = ::fork();
  // The child leaves through _exit, which skips destructors and exit handlers, so it neither tears
  // down the fixture nor goes on running tests.
  if (child == 0) {
    const rlimit limit{maxFileBytes, maxFileBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // This is the raw status: it has to be taken apart with WIFEXITED or WIFSIGNALED before the exit
  // code or signal is read.
  return status;
}

TEST_F(SafeFilesTest, AWriterKilledMidWriteLeavesTheOldFileWhole) {
  Put(dir / "res_version.bytes", "1.0.1");
  // 1,048,576 bytes are 16 times the 65,536 allowed, so the write cannot finish.
  const std::vector<uint8_t> large(1 << 20, 'n');
  // Crossing the size limit kills the writer with SIGXFSZ in the middle of the write.
  const int status = InChildWithFileSizeLimit(64 * 1024, [&] {
    GameUtility::SafeWriteAllBytes(d + "/res_version.bytes", large);
    // Reached only if the write was not killed; the normal exit then fails the WIFSIGNALED check.
    return 0;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // The old content survives only if the new bytes did not go straight into this file. The tree is
  // not compared here, as a killed writer gets no chance to tidy up.
  EXPECT_EQ(Contents(dir / "res_version.bytes"), "1.0.1");
}

TEST_F(SafeFilesTest, AWriteFailingMidwayKeepsTheOldFileAndCleansUp) {
  Put(dir / "manifest", "old manifest");
  const std::vector<uint8_t> large(1 << 20, 'n');
  const int status = InChildWithFileSizeLimit(64 * 1024, [&] {
    // Set in the child after the fork, so the parent keeps its own handling of the signal.
    std::signal(SIGXFSZ, SIG_IGN);  // the write now fails with EFBIG instead
    const bool written = GameUtility::SafeWriteAllBytes(d + "/manifest", large);
    // The child has to check the log itself: its records live in its own copy of the memory and
    // never reach the parent.
    const std::vector<std::string> messages = testing::ErrorMessages();
    const bool logged =
        messages.size() == 1 && messages[0].find("File too large") != std::string::npos;
    // The exit code carries the verdict to the parent: 0 when the write failed and logged the one
    // expected message.
    return !written && logged ? 0 : 1;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success or logged something else";
  EXPECT_EQ(Contents(dir / "manifest"), "old manifest");
  // Unlike the killed writer, this one regains control after the error and must remove what it had
  // begun.
  EXPECT_THAT(Tree(dir), ElementsAre("manifest"));
}

}  // namespace
}  // namespace quill
