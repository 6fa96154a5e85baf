#pragma once
// The key-value settings store: text and integer values under text keys, kept in an SQLite file.
//
// Reads are answered from memory: the values are read once when the store is made. Writes change
// them there at once and are committed to the file on the store's own thread, one transaction each
// (write-ahead log, full sync) in the order they were made, so the main thread never waits for the
// disk, the first start's creation of the file included. A write is durable once it is committed:
// within moments, at once after Flush, and always before the store is gone; a crash loses at most
// the last writes not yet committed, never an earlier one without a later. A key holds one value of
// one kind; writing it again with the other kind replaces it. Reading a missing key, or a key of
// the other kind, gives the default. When the file cannot be opened, the store logs the error and
// keeps values in memory for the run.
//
// Threads: main thread only (the store's thread is its own).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct sqlite3;

namespace quill::platform {

class SettingsStore {
 public:
  explicit SettingsStore(const std::filesystem::path& file);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  // Commits what is still queued, then closes the file (on the store's thread).
  ~SettingsStore();

  void SetString(std::string_view key, std::string_view value);
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  void SetInt(std::string_view key, int64_t value);
  int64_t GetInt(std::string_view key, int64_t fallback = 0) const;
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Returns once every write made so far is committed to the file (or has failed, logged).
  void Flush();
  // False when the file could not be opened and values live in memory only (waits for the open).
  bool IsPersistent();

 private:
  enum class Kind { Text = 0, Integer = 1 };
  struct Value {
    Kind kind = Kind::Text;
    std::string text;
    int64_t number = 0;
  };
  using Step = std::function<void(sqlite3*)>;

  // The values in the file as it is, read on the calling thread without writing to it.
  bool Load();
  void Enqueue(Step step);
  void Work();
  // On the store's thread: the file opened for writing (made when missing).
  void OpenForWriting();
  void LogFailure(std::string_view what) const;

  std::filesystem::path file_;
  std::map<std::string, Value, std::less<>> values_;  // main thread

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Step> queue_;  // guarded by mutex_
  bool busy_ = false;       // guarded by mutex_: a step is running
  bool stopping_ = false;   // guarded by mutex_
  bool persistent_ = false;  // guarded by mutex_
  sqlite3* db_ = nullptr;    // the store's thread only
  std::thread worker_;
};

}  // namespace quill::platform
