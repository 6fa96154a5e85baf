#include "platform/web/Transfer.h"

#include <algorithm>
#include <exception>

#include "platform/web/NetworkWorker.h"

namespace quill::platform {

namespace {
// A size announced by the other side is a hint, not a promise: never reserve more than this up
// front, so a lying header cannot make us allocate gigabytes before a byte has arrived.
constexpr int64_t kMaxReserve = int64_t{64} << 20;
}  // namespace

bool Transfer::Expect(int64_t bytes) {
  std::lock_guard lock(mutex_);
  if (cancelled_ || tooLarge_) return false;
  expected_ = std::max<int64_t>(bytes, 0);
  if (OverLimit(expected_)) return false;
  const int64_t want = std::min(expected_, kMaxReserve);
  if (want > 0) result_.body.reserve(static_cast<size_t>(want));
  return true;
}

bool Transfer::Append(const char* data, size_t size) {
  std::lock_guard lock(mutex_);
  if (cancelled_ || tooLarge_) return false;
  if (OverLimit(received_ + static_cast<int64_t>(size))) return false;
  result_.body.append(data, size);
  received_ += static_cast<int64_t>(size);
  return true;
}

bool Transfer::OverLimit(int64_t bytes) {
  if (request_.maxBodyBytes <= 0 || bytes <= request_.maxBodyBytes) return false;
  tooLarge_ = true;
  std::string().swap(result_.body);  // frees the room reserved for it too
  return true;
}

int64_t Transfer::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

int64_t Transfer::Expected() const {
  std::lock_guard lock(mutex_);
  return expected_;
}

bool Transfer::Cancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

void Transfer::MarkInFlight() {
  std::lock_guard lock(mutex_);
  if (!finished_ && !cancelled_) inFlight_ = RealWork::Begin();
}

BodyHold::BodyHold(std::shared_ptr<TransferLane> lane) : lane_(std::move(lane)) {
  if (lane_) ++lane_->heldBodies_;
}

BodyHold& BodyHold::operator=(BodyHold&& other) noexcept {
  if (this != &other) {
    Release();
    lane_ = std::move(other.lane_);
  }
  return *this;
}

void BodyHold::Release() {
  if (!lane_) return;
  --lane_->heldBodies_;
  // The lane may have a request waiting for this place.
  if (lane_->Waiting() > 0) NetworkWorker::Instance().Wake();
  lane_.reset();
}

void Transfer::Finish(std::string error, long statusCode, HttpHeaders headers) {
  std::unique_lock lock(mutex_);
  if (finished_) return;
  // 1. A success's body goes to the sink first, outside the lock (the sink may take its time);
  //    the transfer counts as in flight until it is there.
  if (request_.bodySink && error.empty() && !tooLarge_ && !cancelled_) {
    std::string body = std::move(result_.body);
    result_.body = {};
    lock.unlock();
    try {
      request_.bodySink(std::move(body), BodyHold(request_.lane));
    } catch (const std::exception& e) {
      error = std::string("the body could not be handed over: ") + e.what();
    }
    lock.lock();
    if (finished_) return;
  }
  // 2. The outcome.
  result_.error = std::move(error);
  if (tooLarge_) {
    result_.error = "response too large: more than " +
                    std::to_string(request_.maxBodyBytes) + " bytes";
  }
  result_.statusCode = statusCode;
  result_.headers = std::move(headers);
  finished_ = true;
  inFlight_.End();
  if (request_.lane && !cancelled_) {
    heldInLane_ = static_cast<int64_t>(result_.body.size());
    request_.lane->Hold(heldInLane_);
  }
}

bool Transfer::BeginRunning() {
  std::lock_guard lock(mutex_);
  if (cancelled_ || finished_) return false;
  started_ = true;
  return true;
}

bool Transfer::Withdraw() {
  // Checked and cancelled under one lock, so the worker cannot start it in between.
  std::lock_guard lock(mutex_);
  if (started_ || finished_ || cancelled_) return false;
  cancelled_ = true;
  inFlight_.End();
  return true;
}

void Transfer::ReleaseHeld() {
  if (heldInLane_ == 0) return;
  request_.lane->Release(heldInLane_);
  heldInLane_ = 0;
}

float Transfer::Progress() const {
  std::lock_guard lock(mutex_);
  if (finished_) return 1.0f;
  if (expected_ <= 0) return 0.0f;
  const double part = static_cast<double>(received_) / static_cast<double>(expected_);
  return static_cast<float>(std::clamp(part, 0.0, 1.0));
}

bool Transfer::TakeResult(TransferResult& out) {
  std::lock_guard lock(mutex_);
  if (!finished_ || taken_) return false;
  out = std::move(result_);
  taken_ = true;
  ReleaseHeld();
  return true;
}

void Transfer::Cancel() {
  TransferResult dropped;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    inFlight_.End();
    ReleaseHeld();
    dropped = std::move(result_);
    result_ = {};
  }
  // `dropped` frees the body here, outside the lock.
}

}  // namespace quill::platform
