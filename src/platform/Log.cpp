/*
 * Turns each logged message into an entry, prints it and passes it to the subscribers. Write
 * prints on the writing thread, then either delivers directly or posts the delivery, the latter
 * when a queue is attached and the writer is not the main thread. mutex_ guards the subscriber
 * list, the console switch and the attached queue, and is released before callbacks run. Two
 * thread-local variables hold back lines written from inside a callback.
 */
#include "platform/Log.h"

#include <cstdio>

#include "platform/MainThreadQueue.h"

namespace quill::platform {

std::string_view LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  // Reached only by a value outside the enumeration, such as one cast from an integer.
  return "Log";
}

LogStream& LogStream::Instance() {
  static LogStream* stream = new LogStream();  // never destroyed: threads may log during exit
  return *stream;
}

static std::string StackText(const SourceLocation& where) {
  std::string text = where.function_name();
  text += " (";
  text += where.file_name();
  text += ':';
  text += std::to_string(where.line());
  text += ")\n";
  return text;
}

void LogStream::Write(LogType type, std::string_view message, SourceLocation where) {
  LogEntry entry{type, std::string(message), StackText(where)};
  WriteConsole(entry);
  {
    // Posting while holding the lock means that AttachMainThread cannot return while a writer is
    // still using the old queue.
    std::lock_guard lock(mutex_);
    if (queue_ != nullptr && std::this_thread::get_id() != mainThread_) {
      queue_->Post([this, e = std::move(entry)] { Deliver(e); });
      return;
    }
  }
  Deliver(entry);
}

// A line written by a subscriber while lines are being delivered on this thread waits here and is
// delivered after the current one, so subscribers never recurse into themselves.
thread_local bool tDelivering = false;
thread_local std::vector<LogEntry> tDeferred;

void LogStream::Deliver(const LogEntry& entry) {
  if (tDelivering) {
    tDeferred.push_back(entry);
    return;
  }
  tDelivering = true;
  std::vector<LogEntry> batch{entry};
  while (!batch.empty()) {
    std::vector<Subscriber> subscribers;
    {
      std::lock_guard lock(mutex_);
      // Callbacks run on a copy, without the lock, so they may subscribe, unsubscribe or write
      // without deadlocking; a changed list takes effect from the next batch.
      subscribers = subscribers_;
    }
    for (const auto& line : batch) {
      for (const auto& s : subscribers) s.callback(line);
    }
    batch.clear();
    // Takes the lines deferred during this batch and leaves tDeferred empty; the loop ends when a
    // batch produced none.
    batch.swap(tDeferred);
  }
  tDelivering = false;
}

void LogStream::WriteConsole(const LogEntry& entry) const {
  {
    std::lock_guard lock(mutex_);
    if (!console_) return;
  }
  std::FILE* out = entry.type == LogType::Log ? stdout : stderr;
  if (entry.type == LogType::Log) {
    std::fprintf(out, "%s\n", entry.condition.c_str());
  } else {
    std::fprintf(out, "[%s] %s\n", std::string(LogTypeName(entry.type)).c_str(),
                 entry.condition.c_str());
  }
  std::fflush(out);
}

LogStream::SubscriptionId LogStream::Subscribe(Callback callback) {
  std::lock_guard lock(mutex_);
  subscribers_.push_back({nextId_, std::move(callback)});
  return nextId_++;
}

void LogStream::Unsubscribe(SubscriptionId id) {
  std::lock_guard lock(mutex_);
  // An unknown id removes nothing. Ids only grow, even after UnsubscribeAll, so an old id does not
  // match a newer subscriber.
  std::erase_if(subscribers_, [id](const Subscriber& s) { return s.id == id; });
}

void LogStream::UnsubscribeAll() {
  std::lock_guard lock(mutex_);
  subscribers_.clear();
}

void LogStream::SetConsoleOutput(bool enabled) {
  std::lock_guard lock(mutex_);
  console_ = enabled;
}

void LogStream::AttachMainThread(std::thread::id mainThread, MainThreadQueue* queue) {
  std::lock_guard lock(mutex_);
  mainThread_ = mainThread;
  queue_ = queue;
}

void Log(std::string_view message, SourceLocation where) {
  LogStream::Instance().Write(LogType::Log, message, where);
}
void LogWarning(std::string_view message, SourceLocation where) {
  LogStream::Instance().Write(LogType::Warning, message, where);
}
void LogError(std::string_view message, SourceLocation where) {
  LogStream::Instance().Write(LogType::Error, message, where);
}
void LogAssert(std::string_view message, SourceLocation where) {
  LogStream::Instance().Write(LogType::Assert, message, where);
}
void LogException(std::string_view message, SourceLocation where) {
  LogStream::Instance().Write(LogType::Exception, message, where);
}

}  // namespace quill::platform
