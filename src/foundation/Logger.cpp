/*
 * Gathers error records in memory and posts them in batches to the report address, beside plain
 * output to the platform log. RecordError adds to the list in the shared LoggerState;
 * CheckReportError drains it into one body, and the client's completion handler allows the next
 * upload. That state has no lock, so threads marked by MarkOffMainThread leave it alone: their
 * errors go to a collector or through HandOff to LoggerHelper.
 */
#include "foundation/Logger.h"

#include <execinfo.h>
#include <malloc.h>

#include <chrono>
#include <ctime>
#include <memory>

#include "endpoints/URLSetting.h"
#include "foundation/LoggerHelper.h"
#include "foundation/ReportClient.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/TypeName.h"

namespace quill {

namespace {

// The newest records kept between two reports; older ones are counted and dropped.
constexpr size_t kMaxErrorRecords = 1000;

struct LoggerState {
  std::unique_ptr<ReportClient> m_webClient = MakeWebReportClient();
  std::vector<std::string> m_errorList;
  bool m_canTakeError = true;
  bool m_isInit = false;
  int32_t counter = 0;
  std::string sb;
  size_t droppedRecords = 0;
};

LoggerState& State() {
  static LoggerState state;
  return state;
}

std::string LocalDateTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
  return text;
}

void AddError(std::string record) {
  if (record.empty()) return;
  LoggerState& s = State();
  if (s.m_errorList.size() >= kMaxErrorRecords) {
    // At the limit the oldest record makes room: the 1001st leaves 1000 in the list and sets the
    // drop count to 1, which the next report states first.
    s.m_errorList.erase(s.m_errorList.begin());
    ++s.droppedRecords;
  }
  s.m_errorList.push_back(std::move(record));
}

void SendToHttpSvr(const std::string& postData) {
  if (postData.empty()) return;
  LoggerState& s = State();
  if (!s.m_isInit) {
    // Installed once per client, on its first post.
    s.m_webClient->SetCompletionHandler([] { State().m_canTakeError = true; });
    s.m_isInit = true;
  }
  s.m_webClient->PostAsync(URLSetting::REPORT_ERROR_URL.value_or(""), postData);
}

// Drains the error list into one report body and posts it.
void DealWithReportError() {
  LoggerState& s = State();
  if (s.m_errorList.empty()) return;
  // Closed before the post, so a completion that arrives during it is not overwritten and uploads
  // do not get stuck.
  s.m_canTakeError = false;
  s.counter = 0;
  s.sb.clear();
  if (s.droppedRecords > 0) {
    s.sb += std::to_string(s.droppedRecords) + " earlier error records were dropped | \n";
    s.droppedRecords = 0;
  }
  for (const std::string& record : s.m_errorList) {
    s.sb += record;
    s.sb += " | \n";
  }
  s.m_errorList.clear();
  SendToHttpSvr(s.sb);
}

}  // namespace

// Without arguments the text skips formatting, so braces in a plain message stay as they are.
std::string Logger::Text(std::string_view s, const std::vector<std::string>& p) {
  return p.empty() ? std::string(s) : FormatComposite(s, p);
}

void Logger::WriteLog(std::string_view message) {
  platform::Log(LocalDateTime() + " -- " + std::string(message));
}

void Logger::LogObject(std::string_view text) { platform::Log(text); }

namespace {
thread_local bool tOffMainThread = false;
thread_local std::vector<std::string>* tCollected = nullptr;
}  // namespace

void Logger::MarkOffMainThread() { tOffMainThread = true; }

// The vector is borrowed and must outlive its use; pass null to stop collecting. It has no effect
// on a thread that is not marked.
void Logger::CollectOffMainThread(std::vector<std::string>* into) { tCollected = into; }

// Collected and handed-off messages stay bare; only the direct route adds the device and session
// header.
void Logger::RecordError(std::string_view message) {
  if (tOffMainThread && tCollected != nullptr) {
    tCollected->emplace_back(message);
    return;
  }
  if (tOffMainThread) {
    HandOff(true, std::string(message));
    return;
  }
  const platform::DeviceInfo& device = platform::Device();
  AddError(FormatComposite(
      "clientversion:{0} uid: {1} device:{2} ip:{3} platname:{4} platChannel:{5} scenename:{6} "
      "debug_build_ver:{7} \n {8} ",
      {clientVerstion, loginUid, device.model + "/" + device.uniqueIdentifier, localIP, platName,
       platChannel, sceneName, DEBUG_BUILD_VER, std::string(message)}));
}

void Logger::LogStackTrace(std::string_view str) {
  void* frames[64];
  const int count = backtrace(frames, 64);
  // The symbols come as one allocation, so a single free releases them all; if it failed, each
  // frame prints "?".
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count),
                                                       &std::free);
  std::string message = std::string(str) + "\r\n";
  for (int i = 0; i < count; ++i) {
    // No source file names are known for native frames; the file column stays empty.
    message += " ";
    message += symbols ? symbols.get()[i] : "?";
    message += "\r\n";
  }
  RecordError(message);
}

void Logger::HandOff(bool isError, std::string message) {
  LoggerHelper::Hand(isError ? LoggerHelper::LOG_TYPE::LOG_ERR : LoggerHelper::LOG_TYPE::LOG,
                     std::move(message));
}

void Logger::CheckReportError() {
  // Report at most once a second, one upload at a time, and only where reports can go.
  LoggerState& s = State();
  // Polled before the flag is tested, so a completion delivered here lets the next report leave in
  // this same call.
  s.m_webClient->Poll();
  if (!s.m_canTakeError || s.m_errorList.empty()) return;
  // Without an address the records stay listed, up to the limit.
  if (!URLSetting::REPORT_ERROR_URL || URLSetting::REPORT_ERROR_URL->empty()) return;
  DealWithReportError();
}

std::string Logger::useMemory() {
  const struct mallinfo2 info = mallinfo2();
  // Whole megabytes, rounded down: 5767168 bytes (5.5 MB) gives "5 mb".
  return std::to_string((info.uordblks + info.hblkhd) / 1048576) + " mb";
}

// Test and tooling access to the collected state.
const std::vector<std::string>& LoggerInspection::ErrorList() { return State().m_errorList; }
bool LoggerInspection::CanTakeError() { return State().m_canTakeError; }
int32_t LoggerInspection::Counter() { return State().counter; }
size_t LoggerInspection::DroppedRecords() { return State().droppedRecords; }
void LoggerInspection::PollUpload() { State().m_webClient->Poll(); }
void LoggerInspection::Drain() { DealWithReportError(); }
void LoggerInspection::Reset() {
  LoggerState& s = State();
  s.m_errorList.clear();
  s.m_canTakeError = true;
  s.counter = 0;
  s.droppedRecords = 0;
}
void LoggerInspection::UseClient(std::unique_ptr<ReportClient> client) {
  LoggerState& s = State();
  s.m_webClient = std::move(client);
  // Makes the next post install the completion handler on the new client.
  s.m_isInit = false;
}

}  // namespace quill
