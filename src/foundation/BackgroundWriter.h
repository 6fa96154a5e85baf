#pragma once
// Durable file writes on worker threads, so that flushing a downloaded file to disk never holds up
// a frame (and checks of files already on disk, so that hashing them never does either). Each job may first check its contents (a size and digest check, say) on the worker;
// then it replaces the file the way the Safe writes do: a flushed temporary file in the same folder,
// renamed over the target, the folder synced. A job that fails leaves the old file as it was.
//
//   BackgroundWriter writer(5);
//   auto ticket = writer.Submit({path, std::move(bytes), check});
//   ... once per frame: if (ticket->IsDone()) { if (ticket->Error().empty()) ...; }
//
// A job may instead be a step of its own (SubmitWork): several moves and flushes that must happen
// in their order, say a switch-over, run on a worker while the owner's frames go on.
//
// Threads: Submit may be called from any thread; a ticket belongs to one thread at a time (the
// main thread, as a rule); the checks and steps run on the workers and must touch nothing but their
// arguments and files. Jobs run in any order, up to one per worker at a time; a writer with one
// worker runs them one after another in the order they were submitted. Drain waits until every job
// submitted is done. Destruction drops the jobs not yet started (their tickets end with the error
// "writer stopped") and waits for the running ones.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/FilePieces.h"
#include "platform/RealWork.h"
#include "platform/Routine.h"

namespace quill {

class BackgroundWriter {
 public:
  // The reason the contents must not be written, or empty when they may.
  using Check = std::function<std::string(std::string_view contents)>;
  // Turns the submitted contents into what is checked and written (a patch into the file it
  // rebuilds, say); the reason it cannot, or empty.
  using Transform = std::function<std::string(std::string& contents)>;
  // The reason a file on disk does not pass, or empty when it does. The file comes piece by piece
  // through the worker's own buffer (a few hundred KiB, whatever the file's size).
  using FileCheck = std::function<std::string(FilePieces& file)>;

  struct Job {
    std::string path;      // its folder is created when missing
    std::string contents;
    Check check = {};      // optional
    bool checkOnly = false;  // read the file at `path` with `fileCheck`; write nothing
    Transform transform = {};  // optional; runs before the check (not with checkOnly)
    FileCheck fileCheck = {};  // with checkOnly; optional (without it the file need only open)
    // When set, the job is this step instead of a write: its result is the ticket's error.
    std::function<std::string()> work = {};
    // The error records the job makes (Logger::LogError) go to the main thread at once, for a job
    // nobody waits for; otherwise they stay with the ticket until Await records them.
    bool handOffErrors = false;
    // Called on the worker once the contents are in the file (and let go of), before the flush.
    std::function<void()> written = {};
  };

  // The outcome of one job, published once when it is done.
  class Ticket {
   public:
    bool IsDone() const;
    // Empty on success; otherwise the check's reason or the write's error. Valid once done.
    const std::string& Error() const { return error_; }
    // Blocks the caller until the job is done: for the rare step that may not go on before it.
    void Wait() const;
    // The error records the job made on its thread (without handOffErrors).
    const std::vector<std::string>& ErrorRecords() const { return records_; }

   private:
    friend class BackgroundWriter;
    void Finish(std::string error);
    std::string error_;
    std::vector<std::string> records_;
    std::atomic<bool> done_{false};
    platform::RealWork::Token pending_;  // from Submit to Finish
  };

  explicit BackgroundWriter(size_t workers);
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;
  ~BackgroundWriter();

  std::shared_ptr<const Ticket> Submit(Job job);
  // Reads the file at `path` on a worker, piece by piece, through `check`: the ticket's error is
  // the check's reason, or the reason the file cannot be read ("missing file: <path>" when it is
  // not there, "cannot read <path>" when reading it fails). Nothing is written.
  std::shared_ptr<const Ticket> SubmitCheck(std::string path, FileCheck check);
  // Runs `work` on a worker: the ticket's error is its result (empty for success); an exception it
  // throws becomes the error too.
  std::shared_ptr<const Ticket> SubmitWork(std::function<std::string()> work, bool handOffErrors = false);
  // Waits frame by frame until `ticket` is done, then records the job's error records on the
  // calling thread (the main thread), in the order it made them.
  static platform::Routine Await(std::shared_ptr<const Ticket> ticket);
  // Returns once every job submitted so far is done (blocks the caller: for the end of a run).
  void Drain();

 private:
  struct Queued {
    Job job;
    std::shared_ptr<Ticket> ticket;
  };
  void Work();
  static std::string Run(Job& job, PieceBuffer& buffer);
  static std::string CheckFile(const Job& job, PieceBuffer& buffer);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;
  size_t running_ = 0;
  std::condition_variable idle_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quill
