#pragma once
// Pictures decoded on a worker thread, so that a large one never holds up a frame: the file's
// bytes go in; the pixels, and when asked the PNG a cache keeps, come out through a ticket the
// owner polls once a frame. The declared size is held to the budget before anything is decoded
// (platform::DecodeImage).
//
//   PictureDecoder decoder;
//   auto ticket = decoder.Submit({std::move(bytes), url, maxCacheBytes});
//   co_await platform::WaitUntil{[ticket] { return ticket->IsDone(); }};
//   if (ticket->Result().image) ...
//
// Threads: Submit and the tickets belong to the owning thread (the main thread, as a rule); the
// jobs run on one worker in the order submitted. A job counts as real work (platform::RealWork)
// until its ticket is done. Destruction drops the jobs not yet started (their tickets end with the
// error "decoder stopped") and waits for the running one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/RealWork.h"
#include "platform/bundle/BundleResult.h"
#include "platform/image/ImageCodec.h"

namespace quill {

class PictureDecoder {
 public:
  struct Job {
    std::string bytes;                     // a PNG or JPEG file
    std::optional<std::string> cacheNote;  // set: also encode the PNG to cache, with this note in it
    int64_t maxCacheBytes = 0;             // a longer PNG to cache is not made (cacheError says so)
  };

  struct Outcome {
    std::optional<platform::DecodedImage> image;  // none when the bytes do not decode
    platform::BundleError error;                  // why not, when there is no image
    std::string cachePng;                         // the PNG to cache, when asked and made
    std::string cacheError;                       // why there is none, when asked
  };

  class Ticket {
   public:
    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    // REQUIRES: IsDone(). The owner may move the image out.
    Outcome& Result() { return outcome_; }

   private:
    friend class PictureDecoder;
    void Finish(Outcome outcome);
    Outcome outcome_;
    std::atomic<bool> done_{false};
    platform::RealWork::Token pending_;  // from Submit to Finish
  };

  PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;
  ~PictureDecoder();

  std::shared_ptr<Ticket> Submit(Job job);

 private:
  struct Queued {
    Job job;
    std::shared_ptr<Ticket> ticket;
  };
  void Work();
  static Outcome Run(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Queued> queue_;  // guarded by mutex_
  bool stopping_ = false;     // guarded by mutex_
  std::thread worker_;
};

}  // namespace quill
