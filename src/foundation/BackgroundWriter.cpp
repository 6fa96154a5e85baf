/*
 * Runs file jobs on a fixed group of threads fed from one queue, which a mutex guards together
 * with the stop flag. Submit queues a job with its ticket and wakes a worker; Work takes it from
 * the front, calls Run outside the lock and publishes the outcome through Ticket::Finish. Failures
 * travel as text in the ticket, an empty text meaning success.
 */
#include "foundation/BackgroundWriter.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/GameUtility.h"

namespace quill {

bool BackgroundWriter::Ticket::IsDone() const { return done_.load(std::memory_order_acquire); }

void BackgroundWriter::Ticket::Finish(std::string error) {
  // The text is stored before the release store, which pairs with the acquire load in IsDone:
  // whoever sees true also sees the complete error.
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
    // Emptying the queue under the lock leaves workers only their current job; they then find
    // nothing queued and return, which lets the joins finish.
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (Queued& queued : dropped) queued.ticket->Finish("writer stopped");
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

std::shared_ptr<const BackgroundWriter::Ticket> BackgroundWriter::SubmitCheck(std::string path, Check check) {
  return Submit(Job{std::move(path), {}, std::move(check), true});
}

void BackgroundWriter::Work() {
  for (;;) {
    Queued queued;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      queued = std::move(queue_.front());
      queue_.pop_front();
    }
    std::string error = Run(queued.job);
    queued.job = {};  // the contents go before the ticket tells the owner
    queued.ticket->Finish(std::move(error));
  }
}

std::string BackgroundWriter::Run(Job& job) {
  // An exception leaving a thread's function would terminate the program, so each becomes the
  // job's error.
  try {
    if (job.checkOnly) {
      std::error_code error;
      if (!std::filesystem::is_regular_file(job.path, error)) return "missing file: " + job.path;
      std::ifstream in(job.path, std::ios::binary);
      job.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad() || !in.is_open()) return "cannot read " + job.path;
      return job.check ? job.check(job.contents) : std::string();
    }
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
