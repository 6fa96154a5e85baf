// The key-value settings store: kinds, deletion, reopening and a crash between writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Engine.h"
#include "platform/SettingsStore.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;

// Removes what an earlier run left but does not create the folder again, so a test that needs it
// to exist must make it. Names must differ between tests, or one would wipe the files of another.
fs::path FreshFolder(const std::string& name) {
  const char* root = std::getenv("QUILL_TEST_TMP");
  fs::path folder = fs::path(root != nullptr ? root : "/tmp/quill-test") / name;
  fs::remove_all(folder);
  return folder;
}

TEST(SettingsStoreTest, KeepsTextAndIntegersAcrossAReopen) {
  const fs::path file = FreshFolder("settings-reopen") / "settings.sqlite3";
  {
    // The inner scope ends before the file is opened again, so the values below come from disk and
    // not from this object.
    SettingsStore store(file);
    ASSERT_TRUE(store.IsPersistent());
    // Quotes, an apostrophe and SQL text must come back byte for byte, which would fail if values
    // were pasted into a statement.
    store.SetString("FACE_BOOK_INFO", "{\"id\":\"1\",\"name\":\"O'Brien; DROP TABLE settings\"}");
    store.SetInt("DEBUG_SERVER_KEY", 1);
    // Needs more than 32 bits: 1LL << 40 is 1099511627776, and cut to 32 bits it would read back
    // as 0.
    store.SetInt("big", 1LL << 40);
    store.SetString("gone", "x");
    store.DeleteKey("gone");
    store.SetString("switched", "text");
    store.SetInt("switched", 5);  // a key holds one value of one kind
  }
  SettingsStore store(file);
  EXPECT_EQ(store.GetString("FACE_BOOK_INFO"),
            "{\"id\":\"1\",\"name\":\"O'Brien; DROP TABLE settings\"}");
  EXPECT_EQ(store.GetInt("DEBUG_SERVER_KEY"), 1);
  EXPECT_EQ(store.GetInt("big"), 1LL << 40);
  EXPECT_FALSE(store.HasKey("gone"));
  EXPECT_EQ(store.GetInt("switched"), 5);
  // The integer replaced the text under this key, so asking for text yields the fallback and not
  // "text" or "5".
  EXPECT_EQ(store.GetString("switched", "fallback"), "fallback");
  EXPECT_EQ(store.GetInt("missing", -3), -3);
  EXPECT_EQ(store.GetString("", "empty key"), "empty key");
  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("DEBUG_SERVER_KEY"));
}

TEST(SettingsStoreTest, ACrashLosesNothingCommittedAndNeverAWriteBeforeALaterOne) {
  const fs::path file = FreshFolder("settings-crash") / "settings.sqlite3";
  constexpr int kLate = 300;
  // Forks before this test opens a store, because an SQLite connection must not be carried across
  // a fork. Parent and child each open their own.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    SettingsStore store(file);
    store.SetString("first", "1");
    store.SetInt("second", 2);
    // The dividing line of the test: both keys above must survive the kill, while the late ones
    // may or may not.
    store.Flush();
    // Writes still on their way to the file when the process dies.
    for (int i = 0; i < kLate; ++i) store.SetInt("late" + std::to_string(i), i);
    // SIGKILL cannot be caught, so no destructor gets to finish the pending writes. Should raise
    // fail, _exit ends the child without running the parent's test code, and the WIFSIGNALED check
    // then fails.
    raise(SIGKILL);  // no close, no checkpoint
    _exit(0);
  }
  int status = 0;
  // Waits until the child is gone, so the store opened below meets no live writer and sees a final
  // state.
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  SettingsStore store(file);
  EXPECT_EQ(store.GetString("first"), "1");
  EXPECT_EQ(store.GetInt("second"), 2);
  // The late writes that made it are the first ones, in their order.
  int committed = 0;
  while (committed < kLate && store.HasKey("late" + std::to_string(committed))) ++committed;
  // If late0 to late119 were written, committed is 120 and late120 to late299 must all be absent.
  // A key found after the first gap would mean a later write had overtaken an earlier one. Both 0
  // and 300 are valid counts.
  for (int i = committed; i < kLate; ++i) EXPECT_FALSE(store.HasKey("late" + std::to_string(i))) << i;
}

TEST(SettingsStoreTest, ASecondStoreOnTheFileSeesWhatTheFirstFlushed) {
  const fs::path file = FreshFolder("settings-flush") / "settings.sqlite3";
  SettingsStore writer(file);
  writer.SetString("FACE_BOOK_INFO", "{}");
  writer.SetInt("music_mute", 1);
  // The set and the delete of one key are both queued, so the reader finds it absent only if they
  // are applied in order.
  writer.DeleteKey("music_mute");
  writer.SetInt("effect_mute", 1);
  EXPECT_EQ(writer.GetInt("effect_mute"), 1);  // read back at once, before it is on disk
  // The writer stays open, so it is this call, not a close, that makes the values visible to the
  // second store.
  writer.Flush();
  SettingsStore reader(file);
  EXPECT_EQ(reader.GetString("FACE_BOOK_INFO"), "{}");
  EXPECT_FALSE(reader.HasKey("music_mute"));
  EXPECT_EQ(reader.GetInt("effect_mute"), 1);
}

TEST(SettingsStoreTest, AnUnusableFileFallsBackToMemoryWithAnError) {
  testing::LogCapture log;
  const fs::path folder = FreshFolder("settings-blocked");
  // SQLite cannot open a directory as a database, which forces the fallback.
  fs::create_directories(folder / "settings.sqlite3");  // a folder where the file should be
  SettingsStore store(folder / "settings.sqlite3");
  EXPECT_FALSE(store.IsPersistent());
  store.SetInt("k", 4);
  EXPECT_EQ(store.GetInt("k"), 4);
  EXPECT_GE(log.Count(LogType::Error, "settings store"), 1u);
}

TEST(SettingsStoreTest, TheEngineKeepsItsStoreInThePersistentRoot) {
  Paths paths;
  paths.persistentRoot = FreshFolder("settings-engine");
  {
    // The first engine must be destroyed before the second one opens the same root, so the value
    // has to travel through the file.
    Engine engine(nullptr, paths);
    engine.Settings().SetString("quill_imei_account", "abc");
  }
  EXPECT_TRUE(fs::exists(paths.persistentRoot / "settings.sqlite3"));
  Engine engine(nullptr, paths);
  EXPECT_EQ(engine.Settings().GetString("quill_imei_account"), "abc");
}

}  // namespace
}  // namespace quill::platform

#include "platform/BuildSettings.h"

namespace quill::platform {
namespace {

TEST(BuildSettingsTest, ReadsDottedKeysWithFallbacks) {
  testing::LogCapture log;
  const fs::path folder = FreshFolder("build-settings");
  fs::create_directories(folder);
  {
    // The temporary stream closes at the end of the statement, so the text is on disk before Load
    // reads it.
    std::ofstream(folder / kBuildSettingsFileName)
        << R"({"update": {"host": "cdn.example.com", "retries": 3}, "debug": true})";
  }
  const BuildSettings settings = BuildSettings::Load(folder / kBuildSettingsFileName);
  EXPECT_EQ(settings.GetString("update.host"), "cdn.example.com");
  EXPECT_EQ(settings.GetInt("update.retries"), 3);
  EXPECT_TRUE(settings.GetBool("debug"));
  // The key exists but holds the number 3, which is not converted to text. In the next check the
  // path runs on through a string, which has no members, so that gives the fallback too.
  EXPECT_EQ(settings.GetString("update.retries", "not text"), "not text");
  EXPECT_EQ(settings.GetString("update.host.deeper", "none"), "none");
  EXPECT_FALSE(settings.Has("missing"));

  {
    std::ofstream(folder / "broken.json") << "{ not json";
  }
  EXPECT_FALSE(BuildSettings::Load(folder / "broken.json").Has("update"));
  EXPECT_FALSE(BuildSettings::Load(folder / "absent.json").Has("update"));
  // One error for the broken file and one for the absent one. The exact count also shows that the
  // good load and its mismatched lookups logged none.
  EXPECT_EQ(log.Count(LogType::Error, "build settings"), 2u);
}

}  // namespace
}  // namespace quill::platform
