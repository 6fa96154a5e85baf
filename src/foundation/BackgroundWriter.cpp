#include "foundation/BackgroundWriter.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"

namespace quill {

bool BackgroundWriter::Ticket::IsDone() const { return done_.load(std::memory_order_acquire); }

void BackgroundWriter::Ticket::Wait() const { done_.wait(false, std::memory_order_acquire); }

void BackgroundWriter::Ticket::Finish(std::string error) {
  error_ = std::move(error);
  done_.store(true, std::memory_order_release);
  done_.notify_all();
  pending_.End();  // after: once no work is pending, every ticket reads done
}

BackgroundWriter::BackgroundWriter(size_t workers) {
  const size_t count = std::max<size_t>(workers, 1);
  workers_.reserve(count);
  for (size_t i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

BackgroundWriter::~BackgroundWriter() {
  std::deque<Queued> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (Queued& queued : dropped) queued.ticket->Finish("writer stopped");
  idle_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::Submit(Job job) {
  auto ticket = std::make_shared<Ticket>();
  // Set before queueing, because a worker may call Finish as soon as the lock is released.
  ticket->pending_ = platform::RealWork::Begin();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(job), ticket});
  }
  wake_.notify_one();
  return ticket;
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::SubmitCheck(std::string path, FileCheck check) {
  Job job;
  job.path = std::move(path);
  job.checkOnly = true;
  job.fileCheck = std::move(check);
  return Submit(std::move(job));
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::SubmitWork(std::function<std::string()> work,
                                                                              bool handOffErrors) {
  Job job;
  job.work = std::move(work);
  job.handOffErrors = handOffErrors;
  return Submit(std::move(job));
}

platform::Routine BackgroundWriter::Await(std::shared_ptr<const Ticket> ticket) {
  if (!ticket) co_return;
  co_await platform::WaitUntil{[&ticket] { return ticket->IsDone(); }};
  for (const std::string& record : ticket->ErrorRecords()) Logger::LogError(record);
}

void BackgroundWriter::Drain() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void BackgroundWriter::Work() {
  // What the jobs log as errors reaches the main thread's error list.
  Logger::MarkOffMainThread();
  PieceBuffer buffer;  // for the checks of files on disk, given back whenever the queue runs dry
  for (;;) {
    Queued queued;
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      queued = std::move(queue_.front());
      queue_.pop_front();
      last = queue_.empty();
      ++running_;
    }
    Logger::CollectOffMainThread(queued.job.handOffErrors ? nullptr : &queued.ticket->records_);
    std::string error = Run(queued.job, buffer);
    Logger::CollectOffMainThread(nullptr);
    queued.job = {};  // the contents go before the ticket tells the owner
    if (last) buffer.Release();
    queued.ticket->Finish(std::move(error));
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

std::string BackgroundWriter::CheckFile(const Job& job, PieceBuffer& buffer) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(job.path, error)) return "missing file: " + job.path;
  FilePieces file(job.path, buffer);
  if (!file.IsOpen()) return "cannot read " + job.path;
  const std::string reason = job.fileCheck ? job.fileCheck(file) : std::string();
  // A read that failed part way says so, whatever the check made of the pieces before it.
  if (file.Failed()) return "cannot read " + job.path;
  return reason;
}

std::string BackgroundWriter::Run(Job& job, PieceBuffer& buffer) {
  try {
    if (job.work) return job.work();
    if (job.checkOnly) return CheckFile(job, buffer);
    if (job.transform) {
      if (std::string reason = job.transform(job.contents); !reason.empty()) return reason;
    }
    if (job.check) {
      if (std::string reason = job.check(job.contents); !reason.empty()) return reason;
    }
    if (job.path.empty()) return "no path to write to";
    GameUtility::CheckFileAndCreateDirWhenNeeded(job.path);
    if (job.written) return GameUtility::ReplaceFileContents(job.path, std::move(job.contents), job.written).error;
    return GameUtility::ReplaceFileContents(job.path, job.contents).error;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace quill
