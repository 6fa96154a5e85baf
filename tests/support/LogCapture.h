#pragma once
// Collects what is written to the engine log stream while it lives, and keeps the console quiet.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/Log.h"

namespace quill::testing {

class LogCapture {
 public:
  LogCapture() {
    platform::LogStream::Instance().SetConsoleOutput(false);
    id_ = platform::LogStream::Instance().Subscribe(
        [this](const platform::LogEntry& e) { entries.push_back(e); });
  }
  ~LogCapture() {
    platform::LogStream::Instance().Unsubscribe(id_);
    platform::LogStream::Instance().SetConsoleOutput(true);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Number of lines of this type whose text contains `part`.
  size_t Count(platform::LogType type, const std::string& part = "") const {
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [&](const auto& e) {
      return e.type == type && e.condition.find(part) != std::string::npos;
    }));
  }

  std::vector<platform::LogEntry> entries;

 private:
  platform::LogStream::SubscriptionId id_ = 0;
};

}  // namespace quill::testing
