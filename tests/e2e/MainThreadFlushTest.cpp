// A launch with an update keeps the main thread free of disk flushes: every fsync, fdatasync and
// rename between the process start and the game's main script runs on another thread. This binary
// puts its own fsync, fdatasync and rename family in front of the C library's (the shell's own
// libraries are linked into it, and the shared ones it loads resolve these names to it first), so
// every flush is seen, the settings store's database included.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/PackSupport.h"
#include "e2e/StartScene.h"
#include "e2e/UpdateServer.h"
#include "platform_bundle/Fixtures.h"
#include "platform/Engine.h"
#include "platform/RealWork.h"
#include "support/LogCapture.h"

namespace {

// The thread whose calls are noted, while one is set.
std::atomic<bool> gWatching{false};
pthread_t gWatched;
std::mutex gMutex;
std::vector<std::string> gCalls;

bool OnWatchedThread() { return gWatching.load(std::memory_order_acquire) && pthread_equal(pthread_self(), gWatched); }

std::string PathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  std::error_code error;
  return std::filesystem::read_symlink(link, error).string();
}

void Note(const std::string& call) {
  std::lock_guard lock(gMutex);
  gCalls.push_back(call);
}

template <class Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static auto* next = Next<int(int)>("fsync");
  if (OnWatchedThread()) Note("fsync " + PathOf(fd));
  return next(fd);
}

int fdatasync(int fd) {
  static auto* next = Next<int(int)>("fdatasync");
  if (OnWatchedThread()) Note("fdatasync " + PathOf(fd));
  return next(fd);
}

int rename(const char* from, const char* to) {
  static auto* next = Next<int(const char*, const char*)>("rename");
  if (OnWatchedThread()) Note(std::string("rename ") + from + " -> " + to);
  return next(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto* next = Next<int(int, const char*, int, const char*)>("renameat");
  if (OnWatchedThread()) Note(std::string("renameat ") + from + " -> " + to);
  return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static auto* next = Next<int(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (OnWatchedThread()) Note(std::string("renameat2 ") + from + " -> " + to);
  return next(fromDir, from, toDir, to, flags);
}

}  // extern "C"

namespace quill {
namespace {

namespace fs = std::filesystem;

TEST(MainThreadFlushTest, ALaunchWithAnUpdateFlushesNothingOnTheMainThread) {
  quill::testing::LogCapture log;
  const fs::path root = quill::testing::FreshDir("main-thread-flushes");
  const std::string publicKey = quill::testing::NewSigningKey(root);
  ASSERT_FALSE(publicKey.empty());
  ASSERT_NO_FATAL_FAILURE(quill::testing::PackDemoContent(root));
  quill::testing::UpdateServer server(root / "server");
  quill::testing::UseUpdateService(publicKey, server.Root());

  // The flushes the check itself would see: the interposed names are in use.
  {
    gWatched = pthread_self();
    gWatching.store(true, std::memory_order_release);
    const fs::path probe = root / "probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::fsync(fd);
    ::close(fd);
    fs::rename(probe, root / "probe2");
    gWatching.store(false, std::memory_order_release);
    std::lock_guard lock(gMutex);
    ASSERT_EQ(gCalls.size(), 2u) << "the interposed fsync and rename are not the ones in use";
    gCalls.clear();
  }

  // From the engine's creation to the game's main script, on this (the main) thread.
  gWatched = pthread_self();
  gWatching.store(true, std::memory_order_release);
  quill::testing::Started started = quill::testing::StartApplication(root);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool gameStarted = false;
  while (!gameStarted && !started.engine->QuitRequested() && std::chrono::steady_clock::now() < deadline) {
    platform::RealWork::WaitForIdle(deadline);
    started.engine->RunFrame();
    gameStarted = log.Count(platform::LogType::Log, "Hall.GameMain: content") > 0;
  }
  gWatching.store(false, std::memory_order_release);
  started.engine.reset();
  quill::testing::ForgetUpdateService();

  ASSERT_TRUE(gameStarted) << "the game did not start";
  EXPECT_EQ(log.Count(platform::LogType::Log, "Hall.GameMain: content 1.0.1 is running"), 1u);
  std::lock_guard lock(gMutex);
  std::string calls;
  for (const std::string& call : gCalls) calls += "  " + call + "\n";
  EXPECT_TRUE(gCalls.empty()) << gCalls.size() << " flushes and renames on the main thread:\n" << calls;
}

}  // namespace
}  // namespace quill
