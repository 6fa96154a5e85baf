#pragma once
// The engine log stream: every part of the shell and the platform writes its lines here. Each line
// goes to the console (unless turned off or below the console level) and to every subscribed
// callback as (condition text, stack trace text, log type), whatever the console shows.
//
// Console levels: errors, asserts and exceptions and every line the game's scripts print are always
// shown; `Quiet` hides the shell's other lines; `Debug` adds the detail lines (the chatter of the
// desktop stand-ins of the vendor services), hidden otherwise.
//
// Threads: any thread may write. Subscribers are always called on the main thread: a line written
// on the main thread is delivered before Write returns; a line written on another thread is posted
// to the main-thread queue of the running engine and delivered at the start of the next frame.
// With no engine attached, lines are delivered on the writing thread.
#include <functional>
#include <mutex>
#include "platform/SourceLocation.h"
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quill::platform {

class MainThreadQueue;

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

std::string_view LogTypeName(LogType type);

// Who wrote a line: the shell, the game's scripts, or detail only a debugging reader wants.
enum class LogOrigin { Shell, Game, Detail };

enum class ConsoleLevel { Debug, Normal, Quiet };

// "debug", "normal" or "quiet"
std::string_view ConsoleLevelName(ConsoleLevel level);

struct LogEntry {
  LogType type = LogType::Log;
  std::string condition;   // the message text
  std::string stackTrace;  // "function (file:line)" of the writer, one frame a line
  LogOrigin origin = LogOrigin::Shell;
};

// Whether the console shows `entry` at `level`.
bool ShownOnConsole(const LogEntry& entry, ConsoleLevel level);

class LogStream {
 public:
  using Callback = std::function<void(const LogEntry&)>;
  using SubscriptionId = int;

  // The process-wide stream. Never destroyed.
  static LogStream& Instance();

  void Write(LogType type, std::string_view message,
             SourceLocation where = SourceLocation::current());
  void Write(LogType type, LogOrigin origin, std::string_view message,
             SourceLocation where = SourceLocation::current());

  // Callbacks run in subscription order. A callback may write to the stream; such a line is
  // delivered to the subscribers after the current one finishes, never recursively.
  SubscriptionId Subscribe(Callback callback);
  void Unsubscribe(SubscriptionId id);
  void UnsubscribeAll();

  // Console output is on by default; tests and quiet runs turn it off.
  void SetConsoleOutput(bool enabled);
  // Normal by default.
  void SetConsoleLevel(ConsoleLevel level);
  ConsoleLevel GetConsoleLevel() const;

  // Called by the engine: lines written on threads other than `mainThread` are posted to `queue`.
  // Detach (queue == nullptr) before the queue goes away.
  void AttachMainThread(std::thread::id mainThread, MainThreadQueue* queue);

 private:
  LogStream() = default;
  void Deliver(const LogEntry& entry);
  void WriteConsole(const LogEntry& entry) const;

  struct Subscriber {
    SubscriptionId id;
    Callback callback;
  };

  mutable std::mutex mutex_;
  std::vector<Subscriber> subscribers_;  // guarded by mutex_
  SubscriptionId nextId_ = 1;            // guarded by mutex_
  bool console_ = true;                  // guarded by mutex_
  ConsoleLevel level_ = ConsoleLevel::Normal;  // guarded by mutex_
  std::thread::id mainThread_;           // guarded by mutex_
  MainThreadQueue* queue_ = nullptr;     // guarded by mutex_
};

// Shorthands for the usual levels.
void Log(std::string_view message, SourceLocation where = SourceLocation::current());
void LogWarning(std::string_view message,
                SourceLocation where = SourceLocation::current());
void LogError(std::string_view message,
              SourceLocation where = SourceLocation::current());
void LogAssert(std::string_view message,
               SourceLocation where = SourceLocation::current());
// A line the game's scripts print: on the console at every level.
void LogGame(std::string_view message, SourceLocation where = SourceLocation::current());
// Detail for debugging (vendor stand-in chatter): on the console only at ConsoleLevel::Debug.
void LogDebug(std::string_view message, SourceLocation where = SourceLocation::current());
void LogException(std::string_view message,
                  SourceLocation where = SourceLocation::current());

}  // namespace quill::platform
