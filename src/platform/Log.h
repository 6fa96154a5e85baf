#pragma once
// The engine log stream: every part of the shell and the platform writes its lines here. Each line
// goes to the console (unless turned off) and to every subscribed callback as (condition text,
// stack trace text, log type).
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

struct LogEntry {
  LogType type = LogType::Log;
  std::string condition;   // the message text
  std::string stackTrace;  // "function (file:line)" of the writer, one frame a line
};

class LogStream {
 public:
  using Callback = std::function<void(const LogEntry&)>;
  using SubscriptionId = int;

  // The process-wide stream. Never destroyed.
  static LogStream& Instance();

  void Write(LogType type, std::string_view message,
             SourceLocation where = SourceLocation::current());

  // Callbacks run in subscription order. A callback may write to the stream; such a line is
  // delivered to the subscribers after the current one finishes, never recursively.
  SubscriptionId Subscribe(Callback callback);
  void Unsubscribe(SubscriptionId id);
  void UnsubscribeAll();

  // Console output is on by default; tests and quiet runs turn it off.
  void SetConsoleOutput(bool enabled);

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
void LogException(std::string_view message,
                  SourceLocation where = SourceLocation::current());

}  // namespace quill::platform
