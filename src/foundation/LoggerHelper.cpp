/*
 * Messages pass through two lists: Hand appends to the back list under the lock, and OnFrame swaps
 * it with the emptied front list, releases the lock and then logs. Engine errors take a shorter
 * path, from the log stream subscription through LogHandler straight to Logger. Init sets up that
 * subscription and the repeating report check only outside editor mode.
 */
#include "foundation/LoggerHelper.h"

#include <mutex>
#include <vector>

#include "foundation/Logger.h"

namespace quill {

namespace {

constexpr size_t kListCapacity = 100;

struct HandOffLists {
  HandOffLists() {
    backList.reserve(kListCapacity);
    frontList.reserve(kListCapacity);
  }
  std::mutex lock;
  std::vector<LoggerHelper::log_info> backList;   // guarded by lock
  size_t dropped = 0;                              // guarded by lock
  std::vector<LoggerHelper::log_info> frontList;  // main thread only
};

HandOffLists& Lists() {
  static HandOffLists* lists = new HandOffLists();  // never destroyed: threads may log at exit
  return *lists;
}

}  // namespace

void LoggerHelper::Hand(LOG_TYPE type, std::string msg) {
  HandOffLists& lists = Lists();
  std::lock_guard guard(lists.lock);
  // With 10000 entries waiting, the next message only raises dropped from 0 to 1. Entries already
  // swapped to the front list do not count.
  if (lists.backList.size() >= kMaxPending) {
    ++lists.dropped;
    return;
  }
  lists.backList.push_back({type, std::move(msg)});
}

size_t LoggerHelper::PendingCount() {
  HandOffLists& lists = Lists();
  std::lock_guard guard(lists.lock);
  return lists.backList.size();
}

void LoggerHelper::Init() {
  if (GetEngine().IsEditorMode()) return;
  subscription_ = platform::LogStream::Instance().Subscribe(
      [this](const platform::LogEntry& entry) { LogHandler(entry); });
  InvokeRepeating([this] { CheckReport(); }, 1.0, 1.0);
}

void LoggerHelper::LogHandler(const platform::LogEntry& entry) {
  using platform::LogType;
  if (entry.type != LogType::Error && entry.type != LogType::Assert &&
      entry.type != LogType::Exception) {
    return;
  }
  Logger::LogError(entry.condition + " \n" + entry.stackTrace);
}

void LoggerHelper::CheckReport() { Logger::CheckReportError(); }

void LoggerHelper::OnFrame() {
  HandOffLists& lists = Lists();
  size_t dropped = 0;
  {
    std::lock_guard guard(lists.lock);
    // The previous drain cleared the front list, so producers get an empty list back. Logging
    // waits until the lock is released, because a Hand call made while logging would block on this
    // non-recursive mutex.
    if (!lists.backList.empty()) lists.backList.swap(lists.frontList);
    // Takes the count and leaves zero, so each drop is reported once.
    std::swap(dropped, lists.dropped);
  }
  if (dropped > 0) {
    Logger::LogError(std::to_string(dropped) + " messages handed to the main thread were dropped");
  }
  for (const log_info& info : lists.frontList) {
    if (info.type == LOG_TYPE::LOG_ERR) Logger::LogError(info.msg);
  }
  lists.frontList.clear();
}

void LoggerHelper::Dispose() {
  HandOffLists& lists = Lists();
  {
    std::lock_guard guard(lists.lock);
    lists.backList.clear();
    lists.dropped = 0;
  }
  lists.frontList.clear();
}

void LoggerHelper::OnDestroyed() {
  // The log stream must not call into a freed component.
  if (subscription_ != 0) platform::LogStream::Instance().Unsubscribe(subscription_);
  subscription_ = 0;
}

}  // namespace quill
