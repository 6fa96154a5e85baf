/*
 * Stores settings as rows of one SQLite table, each with a key, a kind and a value. The
 * constructor opens the file and falls back to an in-memory database, so the other methods run the
 * same SQL in both cases. Each call prepares its own statement, binds the key and steps once; the
 * statement is finalized on return, which also ends its implicit transaction. Failed writes are
 * logged and not reported to the caller.
 */
#include "platform/SettingsStore.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "platform/Log.h"

namespace quill::platform {

namespace {

// These numbers are stored in the kind column, so changing them would make existing rows
// unreadable under their kind.
enum class Kind { Text = 0, Integer = 1 };

struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // The length is passed because a string_view need not end in a zero byte, and SQLITE_TRANSIENT
  // makes SQLite take its own copy.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

SettingsStore::SettingsStore(const std::filesystem::path& file) : file_(file) {
  std::error_code error;
  // The error is not examined: if the directory is still missing, opening the file fails and the
  // memory fallback takes over.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
  persistent_ = Open(file.string());
  if (!persistent_) {
    LogError("settings store: cannot open " + file.string() + "; settings last for this run only");
    Open(":memory:");
  }
}

SettingsStore::~SettingsStore() { sqlite3_close(db_); }

bool SettingsStore::Open(const std::string& location) {
  // SQLite usually hands back a connection even when opening fails, so the one from a failed first
  // attempt is closed before the fallback opens.
  if (db_ != nullptr) {
    sqlite3_close(db_);
    db_ = nullptr;
  }
  if (sqlite3_open_v2(location.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                      nullptr) != SQLITE_OK) {
    return false;
  }
  // Waits up to 2000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(db_, 2000);
  // A failure in one of these statements also counts as a failed open. The value column has no
  // declared type, so SQLite keeps text as text and integers as integers.
  return Execute("PRAGMA journal_mode=WAL") && Execute("PRAGMA synchronous=FULL") &&
         Execute(
             "CREATE TABLE IF NOT EXISTS settings ("
             " key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
}

bool SettingsStore::Execute(const char* sql) const {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  LogFailure(message != nullptr ? message : sql);
  sqlite3_free(message);
  return false;
}

sqlite3_stmt* SettingsStore::Prepare(const char* sql) const {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    LogFailure(sqlite3_errmsg(db_));
    return nullptr;
  }
  return statement;
}

void SettingsStore::LogFailure(std::string_view what) const {
  LogError("settings store " + file_.string() + ": " + std::string(what));
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  // The key is the primary key, so REPLACE leaves one row per key. After SetInt("a", 7) and
  // SetString("a", "x") the row has kind 0, and GetInt("a") returns its fallback.
  Statement s(Prepare("INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, ?2, ?3)"));
  if (!s) return;
  BindText(s.get(), 1, key);
  sqlite3_bind_int(s.get(), 2, static_cast<int>(Kind::Text));
  BindText(s.get(), 3, value);
  if (sqlite3_step(s.get()) != SQLITE_DONE) LogFailure(sqlite3_errmsg(db_));
}

void SettingsStore::SetInt(std::string_view key, int64_t value) {
  Statement s(Prepare("INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, ?2, ?3)"));
  if (!s) return;
  BindText(s.get(), 1, key);
  sqlite3_bind_int(s.get(), 2, static_cast<int>(Kind::Integer));
  sqlite3_bind_int64(s.get(), 3, value);
  if (sqlite3_step(s.get()) != SQLITE_DONE) LogFailure(sqlite3_errmsg(db_));
}

std::string SettingsStore::GetString(std::string_view key, std::string_view fallback) const {
  Statement s(Prepare("SELECT value FROM settings WHERE key = ?1 AND kind = ?2"));
  if (!s) return std::string(fallback);
  BindText(s.get(), 1, key);
  sqlite3_bind_int(s.get(), 2, static_cast<int>(Kind::Text));
  // A missing key, a value of the other kind and a failed read all end here with the fallback.
  if (sqlite3_step(s.get()) != SQLITE_ROW) return std::string(fallback);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
  // Asked for after the text, so that it counts the bytes of the UTF-8 form; using it keeps
  // embedded zero bytes.
  const int size = sqlite3_column_bytes(s.get(), 0);
  // A stored NULL, as left by binding a string_view with a null data pointer, reads as an empty
  // string and not as the fallback.
  return text != nullptr ? std::string(text, static_cast<size_t>(size)) : std::string();
}

int64_t SettingsStore::GetInt(std::string_view key, int64_t fallback) const {
  Statement s(Prepare("SELECT value FROM settings WHERE key = ?1 AND kind = ?2"));
  if (!s) return fallback;
  BindText(s.get(), 1, key);
  sqlite3_bind_int(s.get(), 2, static_cast<int>(Kind::Integer));
  if (sqlite3_step(s.get()) != SQLITE_ROW) return fallback;
  return sqlite3_column_int64(s.get(), 0);
}

bool SettingsStore::HasKey(std::string_view key) const {
  // Ignores the kind, so this can be true while GetInt or GetString returns its fallback.
  Statement s(Prepare("SELECT 1 FROM settings WHERE key = ?1"));
  if (!s) return false;
  BindText(s.get(), 1, key);
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

void SettingsStore::DeleteKey(std::string_view key) {
  Statement s(Prepare("DELETE FROM settings WHERE key = ?1"));
  if (!s) return;
  BindText(s.get(), 1, key);
  // Deleting a key that does not exist also ends in SQLITE_DONE and logs nothing.
  if (sqlite3_step(s.get()) != SQLITE_DONE) LogFailure(sqlite3_errmsg(db_));
}

void SettingsStore::DeleteAll() { Execute("DELETE FROM settings"); }

}  // namespace quill::platform
