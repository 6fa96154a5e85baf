#pragma once
// The fatal signal that ends the process, noted where the next process can read it (a native
// crash while the game starts, say).
//
// While armed, a handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGSYS writes the signal's
// number into the note file (opened when armed, so the handler only writes and flushes, both
// async-signal-safe) and then lets the signal take the course it had before: the process ends as it
// would have (a core dump where enabled), or a handler installed earlier (a sanitizer's) runs. The
// handler runs on an alternate stack, so a stack overflow is noted too. SIGKILL cannot be caught:
// the note then holds no signal. Beside the signal the note may hold a stage (NoteStage).
//
// Arm and Disarm: main thread only. The handler: any thread.
#include <filesystem>
#include <optional>
#include <string>

namespace quill::platform {

class FatalSignalNote {
 public:
  // Opens `file` (emptied) and installs the handlers; arming again moves the note to `file`. False
  // (and nothing armed) when the file cannot be opened.
  static bool Arm(const std::filesystem::path& file);
  // Restores the earlier handlers, closes the note and deletes its file. Nothing when not armed.
  static void Disarm();
  // The signal noted in `file`; nullopt when it is missing or empty.
  static std::optional<int> Read(const std::filesystem::path& file);
  // Notes how far the process has come ("up", say: a word without line breaks) in the armed note,
  // beside the signal: written at once and not flushed, so it outlives the process however it ends
  // (SIGKILL too), though not the system's. Nothing when not armed. Main thread only.
  static void NoteStage(const std::string& stage);
  // The stage noted in `file`; nullopt when there is none.
  static std::optional<std::string> ReadStage(const std::filesystem::path& file);
  // "signal 11, SIGSEGV" (the number alone for a signal without a known name).
  static std::string Describe(int signal);
};

}  // namespace quill::platform
