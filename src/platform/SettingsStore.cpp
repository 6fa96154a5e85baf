/*
 * Serves settings from the map values_ and mirrors each change into an SQLite table through
 * closures run on one worker thread. The constructor fills the map with Load on the calling
 * thread, then starts Work, which opens db_, runs the queue in order and closes db_. Setters
 * change the map first, then Enqueue a closure holding its own copies of key and value, so the
 * worker never touches the map. mutex_ guards the queue and the flags through which Flush and the
 * destructor wait for the worker.
 */
#include "platform/SettingsStore.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

#include "platform/Log.h"

namespace quill::platform {

namespace {

// Finalizes on every way out of a scope; sqlite3_close refuses to close a connection that still
// has open statements.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text, and the explicit
// length means it needs no terminator.
void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Gives an empty Statement on failure; the reason is then in sqlite3_errmsg(db), which the writing
// steps log.
Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return nullptr;
  return Statement(statement);
}

}  // namespace

SettingsStore::SettingsStore(const std::filesystem::path& file) : file_(file) {
  // 1. What the file holds, read here: reading writes nothing, so it flushes nothing.
  persistent_ = Load();
  // No worker starts in this case: Enqueue drops every step and busy_ stays false, so Flush
  // returns at once.
  if (!persistent_) {
    LogError("settings store: cannot open " + file.string() + "; settings last for this run only");
    return;
  }
  // 2. The file opened for writing (on a first start: made, which flushes) on the store's thread.
  busy_ = true;  // until the file is open
  // With busy_ set before the thread exists, a Flush called straight away waits for the open
  // instead of seeing an empty queue and returning.
  worker_ = std::thread([this] { Work(); });
}

SettingsStore::~SettingsStore() {
  {
    std::lock_guard lock(mutex_);
    // Changed under the mutex, so the worker cannot miss it between testing its wait condition and
    // going to sleep.
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();  // after every queued step, and the file closed there
}

bool SettingsStore::Load() {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file_, error);
  if (!std::filesystem::exists(status)) return true;  // a first start: nothing to read
  if (!std::filesystem::is_regular_file(status)) return false;
  sqlite3* db = nullptr;
  // Without the create flag, reading never makes the file. SQLite may hand back a connection even
  // when opening fails, so the close below runs in both cases.
  const bool opened = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
  if (opened) {
    // The writing connection checkpoints; this one leaves the log as it found it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, 2000);
    if (Statement s = Prepare(db, "SELECT key, kind, value FROM settings")) {
      while (sqlite3_step(s.get()) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
        if (key == nullptr) continue;
        Value value;
        // Any stored kind other than 1 is read as Text.
        value.kind = sqlite3_column_int(s.get(), 1) == static_cast<int>(Kind::Integer) ? Kind::Integer : Kind::Text;
        if (value.kind == Kind::Integer) {
          value.number = sqlite3_column_int64(s.get(), 2);
        } else if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2))) {
          // The byte count is asked for after the text, whose conversion it depends on. A NULL
          // value leaves the text empty.
          value.text.assign(text, static_cast<size_t>(sqlite3_column_bytes(s.get(), 2)));
        }
        values_[std::string(key, static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)))] = std::move(value);
      }
    }
  }
  sqlite3_close(db);
  return opened;
}

void SettingsStore::OpenForWriting() {
  std::error_code error;
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), error);
  const auto exec = [this](const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    LogFailure(message != nullptr ? message : sql);
    sqlite3_free(message);
    return false;
  };
  const bool opened =
      sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
      sqlite3_busy_timeout(db_, 2000) == SQLITE_OK && exec("PRAGMA journal_mode=WAL") &&
      exec("PRAGMA synchronous=FULL") &&
      exec("CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)");
  if (opened) return;
  LogError("settings store: cannot open " + file_.string() + "; settings last for this run only");
  sqlite3_close(db_);
  db_ = nullptr;
  // The main thread reads persistent_ in Enqueue. Steps queued before this point stay queued, and
  // Work discards them because db_ is null.
  std::lock_guard lock(mutex_);
  persistent_ = false;
}

void SettingsStore::Enqueue(Step step) {
  {
    std::lock_guard lock(mutex_);
    if (!persistent_) return;  // memory only
    queue_.push_back(std::move(step));
  }
  wake_.notify_one();
}

void SettingsStore::Work() {
  OpenForWriting();
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  idle_.notify_all();
  for (;;) {
    Step step;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping ends the loop only once the queue is empty: with three steps queued at shutdown,
      // three passes run them and the fourth breaks.
      if (queue_.empty()) break;  // stopping, nothing left
      step = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so Flush never sees an empty queue and an idle worker
      // while a step is in hand.
      busy_ = true;
    }
    // Runs without the mutex, so setters can go on queueing during a slow commit.
    if (step && db_ != nullptr) step(db_);
    {
      std::lock_guard lock(mutex_);
      busy_ = false;
    }
    idle_.notify_all();
  }
  // Closing checkpoints the log into the file, which flushes: here too, not on the owner's thread.
  sqlite3_close(db_);
  db_ = nullptr;
}

void SettingsStore::Flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool SettingsStore::IsPersistent() {
  // The open has been tried once this returns, so persistent_ is settled. Flush has also released
  // the mutex, which cannot be locked twice by one thread.
  Flush();
  std::lock_guard lock(mutex_);
  return persistent_;
}

void SettingsStore::LogFailure(std::string_view what) const {
  LogError("settings store " + file_.string() + ": " + std::string(what));
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
  values_[std::string(key)] = Value{Kind::Text, std::string(value), 0};
  Enqueue([this, key = std::string(key), value = std::string(value)](sqlite3* db) {
    // The primary key makes this replace the whole row, kind included. Outside an explicit
    // transaction, the single statement commits by itself.
    Statement s = Prepare(db, "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, ?2, ?3)");
    if (!s) return LogFailure(sqlite3_errmsg(db));
    BindText(s.get(), 1, key);
    sqlite3_bind_int(s.get(), 2, static_cast<int>(Kind::Text));
    BindText(s.get(), 3, value);
    // A failed write is only logged; the map keeps the new value for this run.
    if (sqlite3_step(s.get()) != SQLITE_DONE) LogFailure(sqlite3_errmsg(db));
  });
}

void SettingsStore::SetInt(std::string_view key, int64_t value) {
  values_[std::string(key)] = Value{Kind::Integer, {}, value};
  Enqueue([this, key = std::string(key), value](sqlite3* db) {
    Statement s = Prepare(db, "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, ?2, ?3)");
    if (!s) return LogFailure(sqlite3_errmsg(db));
    BindText(s.get(), 1, key);
    sqlite3_bind_int(s.get(), 2, static_cast<int>(Kind::Integer));
    sqlite3_bind_int64(s.get(), 3, value);
    if (sqlite3_step(s.get()) != SQLITE_DONE) LogFailure(sqlite3_errmsg(db));
  });
}

std::string SettingsStore::GetString(std::string_view key, std::string_view fallback) const {
  const auto it = values_.find(key);
  // Kinds are not converted: after SetInt("volume", 5), GetString("volume", "x") gives "x".
  if (it == values_.end() || it->second.kind != Kind::Text) return std::string(fallback);
  return it->second.text;
}

int64_t SettingsStore::GetInt(std::string_view key, int64_t fallback) const {
  const auto it = values_.find(key);
  if (it == values_.end() || it->second.kind != Kind::Integer) return fallback;
  return it->second.number;
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::DeleteKey(std::string_view key) {
  if (const auto it = values_.find(key); it != values_.end()) values_.erase(it);
  // Queued even when the map lacks the key.
  Enqueue([this, key = std::string(key)](sqlite3* db) {
    Statement s = Prepare(db, "DELETE FROM settings WHERE key = ?1");
    if (!s) return LogFailure(sqlite3_errmsg(db));
    BindText(s.get(), 1, key);
    if (sqlite3_step(s.get()) != SQLITE_DONE) LogFailure(sqlite3_errmsg(db));
  });
}

void SettingsStore::DeleteAll() {
  values_.clear();
  // Taking its turn in the queue, this removes the rows of earlier writes and leaves later ones
  // alone.
  Enqueue([this](sqlite3* db) {
    char* message = nullptr;
    if (sqlite3_exec(db, "DELETE FROM settings", nullptr, nullptr, &message) != SQLITE_OK) {
      LogFailure(message != nullptr ? message : "DELETE FROM settings");
    }
    sqlite3_free(message);
  });
}

}  // namespace quill::platform
