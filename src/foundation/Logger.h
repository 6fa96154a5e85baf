#pragma once
// The logging service of the native shell: console lines, error records with the client header, and
// the report of collected errors to the error-report endpoint.
//
// A message with format arguments is composite-formatted ("{0}"); without arguments it is taken
// verbatim, so braces in it are harmless. Main thread only, except LogToMainThread and
// LogErrorToMainThread, which any thread may call.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Format.h"

namespace quill {

class Logger {
 public:
  // One info line on the console: local date and time, " -- ", the message.
  static void Log(std::string_view s) { WriteLog(s); }
  template <class... Args>
  static void Log(std::string_view s, const Args&... p) {
    WriteLog(Text(s, FormatArguments(p...)));
  }
  // The text of an object, nothing added.
  static void LogObject(std::string_view text);

  // Adds an error record (client header + message) to the error list; writes nothing to the
  // console.
  static void LogError(std::string_view s) { RecordError(s); }
  template <class... Args>
  static void LogError(std::string_view s, const Args&... p) {
    RecordError(Text(s, FormatArguments(p...)));
  }

  template <class... Args>
  static void Assert(bool condition, std::string_view s, const Args&... p) {
    if (!condition) RecordError("Assert failed! Message:\n" + Text(s, FormatArguments(p...)));
  }

  // Records `str` followed by the current call stack, one "file method" line a frame.
  static void LogStackTrace(std::string_view str);

  // Any thread: hands the message to the main thread (an error is recorded there).
  template <class... Args>
  static void LogToMainThread(std::string_view s, const Args&... p) {
    HandOff(false, Text(s, FormatArguments(p...)));
  }
  template <class... Args>
  static void LogErrorToMainThread(std::string_view s, const Args&... p) {
    HandOff(true, Text(s, FormatArguments(p...)));
  }

  // Marks the calling thread as one that is never the main thread (a writer thread): its LogError
  // records are handed to the main thread as LogErrorToMainThread's are, or, while `into` is set
  // (CollectOffMainThread), kept there for the main thread to record itself in its turn.
  static void MarkOffMainThread();
  static void CollectOffMainThread(std::vector<std::string>* into);

  // Called once a second: drains the error list into one report when the reporting rule allows.
  static void CheckReportError();

  // The process's heap in use, in whole megabytes, followed by " mb".
  static std::string useMemory();

  // Client facts shown in the header of every error record.
  inline static std::string clientVerstion;
  inline static std::string loginUid;
  inline static std::string localIP;
  inline static std::string platName;
  inline static std::string sceneName = "Launch";
  inline static std::string DEBUG_BUILD_VER = QUILL_DEBUG_BUILD_VER;
  inline static std::string platChannel = "outnet";

 private:
  static std::string Text(std::string_view s, const std::vector<std::string>& p);
  static void WriteLog(std::string_view message);
  static void RecordError(std::string_view message);
  static void HandOff(bool isError, std::string message);
};

class ReportClient;

// Read access to the Logger's state for tests and tools, and the drain itself.
struct LoggerInspection {
  static const std::vector<std::string>& ErrorList();
  static bool CanTakeError();
  static int32_t Counter();
  static size_t DroppedRecords();
  static void PollUpload();
  static void Drain();
  static void Reset();
  static void UseClient(std::unique_ptr<ReportClient> client);
};

}  // namespace quill
