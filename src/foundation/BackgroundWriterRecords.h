#pragma once
// Small files that must survive a crash (the launch record, the list sequence record), written
// whole off the main thread: each write replaces its file the way the Safe writes do (a flushed
// temporary file renamed over it, the folder flushed) on one writer thread, in the order the writes
// were made, so a later write of a file never lands before an earlier one. Until a write is on
// disk, Read answers with what it will hold, so the caller sees its own writes at once.
//
//   auto ticket = DurableRecords::Write(path, text);   // ticket->IsDone() once it is on disk
//
// A write that fails is logged (and reported) with its reason; the file keeps what it held.
//
// Threads: Write, Read and Forget are the main thread's; Drain may be called from any thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/BackgroundWriter.h"

namespace quill {

class DurableRecords {
 public:
  // Queues `text` to replace the file at `path` (its folder made when missing). A failure is logged
  // with its reason followed by `consequence` (what it means for the player) when given.
  static std::shared_ptr<const BackgroundWriter::Ticket> Write(std::string path, std::string text,
                                                               std::string consequence = "");
  // Runs `step` on the same thread once every write queued before it is on disk (a step that may
  // only happen after them, say moves that the record must name first); its result is the ticket's
  // error. Its error records go to the main thread at once, or with `handOffErrors` false stay with
  // the ticket for BackgroundWriter::Await.
  static std::shared_ptr<const BackgroundWriter::Ticket> Then(std::function<std::string()> step,
                                                              bool handOffErrors = true);
  // What the file at `path` holds once the writes queued for it are done: the last text queued, or
  // the file as it is (nullopt when it is missing or cannot be read, the latter logged).
  static std::optional<std::string> Read(const std::string& path);
  // Returns once every write queued so far is on disk (or has failed).
  static void Drain();
};

}  // namespace quill
