#pragma once
// The state one web request shares between its main-thread handle (WebRequest) and the network
// worker. Internal to the web request facility.
//
// Threads: the request description is fixed before the transfer is handed to the worker and only
// read afterwards. Everything else is guarded by the transfer's mutex. The worker appends the body
// and finishes the transfer; the main thread polls progress, takes the result once finished and
// may cancel at any time. Cancelling frees the body at once; the worker notices the flag and
// drops the transfer on its next turn.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "platform/RealWork.h"
#include "platform/web/HttpHeaders.h"
#include "platform/web/Location.h"
#include "platform/web/TransferLane.h"
#include "platform/web/WebSettings.h"

namespace quill::platform {

// Takes the body of a request that succeeded, on the network worker thread, when it ends (see
// WebRequestOptions::bodySink).
using BodySink = std::function<void(std::string body, BodyHold hold)>;

struct TransferRequest {
  Location location;
  bool post = false;
  std::string body;       // POST body
  HttpHeaders headers;    // extra request headers
  double timeoutSeconds = 0;  // whole request; 0 or less: none
  WebSettings settings;
  int64_t maxBodyBytes = 0;  // 0 or less: no limit
  std::shared_ptr<TransferLane> lane = nullptr;  // null: started as soon as the worker sees it
  BodySink bodySink = nullptr;                    // see WebRequestOptions
};

struct TransferResult {
  std::string error;  // empty on success
  long statusCode = 0;
  HttpHeaders headers;
  std::string body;
};

class Transfer {
 public:
  explicit Transfer(TransferRequest request) : request_(std::move(request)) {}
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  const TransferRequest& Request() const { return request_; }

  // Counts the transfer as real work in flight until it finishes or is cancelled. Called once,
  // when it is handed to the worker.
  void MarkInFlight();

  // Worker side.
  // Marks the transfer as started; false when it was cancelled or withdrawn before its turn.
  bool BeginRunning();
  // Announces the size of the body to come (0: unknown) and reserves room for a sensible part of
  // it. False once cancelled or when the size is past the request's body limit.
  bool Expect(int64_t bytes);
  // False once cancelled or past the body limit: the worker then aborts the transfer (and still
  // calls Finish, unless cancelled). Throws std::bad_alloc.
  bool Append(const char* data, size_t size);
  int64_t Received() const;
  int64_t Expected() const;
  bool Cancelled() const;
  // Publishes the outcome; the body appended so far becomes the result's body. After the body
  // limit was passed, the error says so and the body is dropped, whatever `error` says. A body
  // sink takes the body of a success first (the result's body is then empty).
  void Finish(std::string error, long statusCode, HttpHeaders headers);

  // Main-thread side.
  // 0..1 while running (0 while the size is unknown).
  float Progress() const;
  // Once finished: moves the result into `out` and returns true, exactly once.
  bool TakeResult(TransferResult& out);
  void Cancel();
  // Cancels the transfer only if the worker has not started it yet; true when it did.
  bool Withdraw();

 private:
  // Marks the transfer too large when `bytes` is past the body limit. REQUIRES: mutex_ held.
  bool OverLimit(int64_t bytes);
  // Gives the lane back the bytes of a body it counted as held. REQUIRES: mutex_ held.
  void ReleaseHeld();

  const TransferRequest request_;
  mutable std::mutex mutex_;
  TransferResult result_;  // guarded by mutex_
  int64_t received_ = 0;   // guarded by mutex_
  int64_t expected_ = 0;   // guarded by mutex_
  bool finished_ = false;  // guarded by mutex_
  bool taken_ = false;     // guarded by mutex_
  bool cancelled_ = false; // guarded by mutex_
  bool tooLarge_ = false;  // guarded by mutex_
  bool started_ = false;   // guarded by mutex_
  int64_t heldInLane_ = 0; // guarded by mutex_: the finished body's bytes counted by the lane
  RealWork::Token inFlight_;  // guarded by mutex_
};

}  // namespace quill::platform
