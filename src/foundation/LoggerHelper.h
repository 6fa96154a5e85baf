#pragma once
// Feeds the engine's error-level log messages into Logger, hands log messages from any thread to
// the main thread, and drives the periodic error report.
//
// The hand-off lists are process-wide and guarded by one lock, so producers on other threads never
// touch the scene: they may hand messages over before the component exists or after it is gone,
// and the instance drains them once per frame. At most kMaxPending messages wait at once (a thread
// that logs while no frame runs would otherwise grow the list without bound); further ones are
// dropped, and the drain records how many.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/MonoSingleton.h"
#include "platform/Log.h"

namespace quill {

class LoggerHelper : public MonoSingleton<LoggerHelper> {
 public:
  enum class LOG_TYPE : int32_t { LOG = 0, LOG_ERR = 1 };
  struct log_info {
    LOG_TYPE type;
    std::string msg;
  };

  // Any thread; also Lua.
  void LogToMainThread(LOG_TYPE type, std::string msg) { Hand(type, std::move(msg)); }
  static void Hand(LOG_TYPE type, std::string msg);
  static constexpr size_t kMaxPending = 10000;
  // Messages waiting for the main thread (any thread).
  static size_t PendingCount();

  // Main thread; also Lua. Empties both lists.
  void Dispose() override;

  void OnFrame() override;
  void OnDestroyed() override;

 protected:
  void Init() override;

 private:
  void LogHandler(const platform::LogEntry& entry);
  void CheckReport();

  platform::LogStream::SubscriptionId subscription_ = 0;
};

}  // namespace quill
