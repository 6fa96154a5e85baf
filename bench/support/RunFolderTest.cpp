// The run's folder is its own per process and goes away with the process, however it ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/RunFolder.h"

namespace {

namespace fs = std::filesystem;

enum class End { Exit, Kill, KeepThenExit };

// Runs a child process that writes a file in its run folder and then ends as `end` says; returns
// the folder's path once the child and its watcher are both gone.
fs::path RunChild(End end) {
  // Orphans (the child's watcher) come back to this process, so that waiting for them is exact.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const fs::path& folder = bench::RunFolder();
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "file") << "x";
    if (end == End::KeepThenExit) bench::KeepRunFolder();
    const std::string path = folder.string();
    (void)!::write(ends[1], path.data(), path.size());
    ::close(ends[1]);
    if (end == End::Kill) ::pause();
    std::exit(0);
  }
  ::close(ends[1]);
  std::string path;
  char buffer[256];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) path.append(buffer, static_cast<size_t>(got));
  ::close(ends[0]);
  if (end == End::Kill) ::kill(child, SIGKILL);
  while (::waitpid(-1, nullptr, 0) > 0) {
  }
  return path;
}

TEST(RunFolder, IsRemovedWhenTheProcessEndsUnlessKept) {
  const struct {
    End end;
    bool remains;
  } cases[] = {{End::Exit, false}, {End::Kill, false}, {End::KeepThenExit, true}};
  for (const auto& c : cases) {
    const fs::path folder = RunChild(c.end);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(fs::exists(folder / "sub" / "file"), c.remains) << folder;
    EXPECT_EQ(fs::exists(folder), c.remains) << folder;
    fs::remove_all(folder);
  }
}

TEST(RunFolder, IsMadeUnderTmpdirAndDiffersBetweenRuns) {
  const fs::path tmp = fs::path(::testing::TempDir()) / "run-folder-test";
  fs::create_directories(tmp);
  ::setenv("TMPDIR", tmp.c_str(), 1);
  const fs::path first = RunChild(End::KeepThenExit);
  const fs::path second = RunChild(End::KeepThenExit);
  ::unsetenv("TMPDIR");
  EXPECT_EQ(first.parent_path(), tmp);
  EXPECT_EQ(second.parent_path(), tmp);
  EXPECT_NE(first, second);
  fs::remove_all(tmp);
}

}  // namespace
