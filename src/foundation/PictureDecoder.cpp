/*
 * Decodes pictures on one worker thread fed by a mutex-guarded queue. Submit pairs a job with a
 * ticket and wakes the worker, which takes jobs from the front, runs them outside the lock and
 * finishes their tickets. An outcome crosses back without the mutex, through the ticket's done
 * flag. The destructor finishes the tickets still queued, so a waiting owner is not left polling.
 */
#include "foundation/PictureDecoder.h"

#include <exception>
#include <span>

namespace quill {

namespace {

std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

void PictureDecoder::Ticket::Finish(Outcome outcome) {
  outcome_ = std::move(outcome);
  // Must follow the write of outcome_: this release pairs with the acquire in IsDone, so an owner
  // that reads true also sees the whole outcome.
  done_.store(true, std::memory_order_release);
  pending_.End();
}

PictureDecoder::PictureDecoder() : worker_([this] { Work(); }) {}

PictureDecoder::~PictureDecoder() {
  std::deque<Queued> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Emptying the queue under the lock makes the worker return after its current job; the dropped
    // tickets are then finished without holding the mutex.
    dropped.swap(queue_);
  }
  wake_.notify_all();
  for (Queued& queued : dropped) {
    Outcome stopped;
    stopped.error = platform::MakeBundleError(platform::BundleErrorKind::IoError, "decoder stopped");
    queued.ticket->Finish(std::move(stopped));
  }
  worker_.join();
}

std::shared_ptr<PictureDecoder::Ticket> PictureDecoder::Submit(Job job) {
  auto ticket = std::make_shared<Ticket>();
  // Set before the push, because the worker may finish the ticket as soon as it is queued.
  ticket->pending_ = platform::RealWork::Begin();
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(job), ticket});
  }
  wake_.notify_one();
  return ticket;
}

void PictureDecoder::Work() {
  for (;;) {
    Queued queued;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      queued = std::move(queue_.front());
      queue_.pop_front();
    }
    Outcome outcome = Run(queued.job);
    queued.job = {};
    queued.ticket->Finish(std::move(outcome));
  }
}

PictureDecoder::Outcome PictureDecoder::Run(Job& job) {
  Outcome outcome;
  try {
    auto decoded = platform::DecodeImage(Bytes(job.bytes));
    if (!decoded) {
      outcome.error = decoded.Error();
      return outcome;
    }
    outcome.image = std::move(*decoded);
    if (!job.cacheNote) return outcome;
    const platform::DecodedImage& image = *outcome.image;
    auto png = platform::EncodePng(image.width, image.height, image.rgba);
    if (!png) {
      outcome.cacheError = "cannot encode it as PNG: " + png.Error().ToString();
      return outcome;
    }
    auto noted = platform::WithPngNote(*png, *job.cacheNote);
    if (!noted) {
      outcome.cacheError = "the PNG encoder gave no PNG";
    } else if (static_cast<int64_t>(noted->size()) > job.maxCacheBytes) {
      outcome.cacheError = "its PNG is larger than " + std::to_string(job.maxCacheBytes) + " bytes";
    } else {
      outcome.cachePng.assign(noted->begin(), noted->end());
    }
  } catch (const std::exception& error) {  // out of memory, as a rule
    // With an image already decoded, the exception came from the cache step, so the picture is
    // kept and only the cache copy is reported as failed.
    if (outcome.image) {
      outcome.cacheError = error.what();
    } else {
      outcome.error = platform::MakeBundleError(platform::BundleErrorKind::LimitExceeded, error.what());
    }
  }
  return outcome;
}

}  // namespace quill
