#include "foundation/BackgroundWriter.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "foundation/GameUtility.h"

namespace quill {

namespace {

// What `work` returns, or the reason it threw.
std::string Guarded(const std::function<std::string()>& work) {
  try {
    return work();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

bool BackgroundWriter::Ticket::IsDone() const { return done_.load(std::memory_order_acquire); }

void BackgroundWriter::Ticket::Finish(std::string error) {
  error_ = std::move(error);
  done_.store(true, std::memory_order_release);
  pending_.End();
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
  for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::Submit(Job job) {
  return Enqueue({std::move(job), nullptr});
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::SubmitCheck(std::string path, FileCheck check) {
  return Submit(Job{.path = std::move(path), .contents = {}, .check = {}, .checkOnly = true, .fileCheck = std::move(check)});
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::SubmitWork(std::function<std::string()> work) {
  return Enqueue({{}, nullptr, std::move(work)});
}

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::Enqueue(Queued queued) {
  auto ticket = std::make_shared<Ticket>();
  ticket->pending_ = platform::RealWork::Begin();
  queued.ticket = ticket;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(queued));
  }
  wake_.notify_one();
  return ticket;
}

void BackgroundWriter::Work() {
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
    }
    std::string error = queued.work ? Guarded(queued.work) : Run(queued.job, buffer);
    queued.job = {};  // the contents go before the ticket tells the owner
    queued.work = nullptr;
    if (last) buffer.Release();
    queued.ticket->Finish(std::move(error));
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
    if (job.checkOnly) return CheckFile(job, buffer);
    if (job.transform) {
      if (std::string reason = job.transform(job.contents); !reason.empty()) return reason;
    }
    if (job.check) {
      if (std::string reason = job.check(job.contents); !reason.empty()) return reason;
    }
    if (job.path.empty()) return "no path to write to";
    GameUtility::CheckFileAndCreateDirWhenNeeded(job.path);
    return GameUtility::ReplaceFileContents(job.path, job.contents).error;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace quill
