#pragma once
// The key-value settings store: text and integer values under text keys, kept in an SQLite file.
//
// Every write is one committed transaction (write-ahead log, full sync), so a value written before a
// crash is there after it and a crash between two writes loses neither. A key holds one value of one
// kind; writing it again with the other kind replaces it. Reading a missing key, or a key of the
// other kind, gives the default. When the file cannot be opened, the store logs the error and keeps
// values in memory for the run. Main thread only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quill::platform {

class SettingsStore {
 public:
  explicit SettingsStore(const std::filesystem::path& file);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  ~SettingsStore();

  void SetString(std::string_view key, std::string_view value);
  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  void SetInt(std::string_view key, int64_t value);
  int64_t GetInt(std::string_view key, int64_t fallback = 0) const;
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // False when the file could not be opened and values live in memory only.
  bool IsPersistent() const { return persistent_; }

 private:
  bool Open(const std::string& location);
  bool Execute(const char* sql) const;
  sqlite3_stmt* Prepare(const char* sql) const;
  void LogFailure(std::string_view what) const;

  sqlite3* db_ = nullptr;
  bool persistent_ = false;
  std::filesystem::path file_;
};

}  // namespace quill::platform
