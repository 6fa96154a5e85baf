#pragma once
// A lane of web requests that share a limit on how many run at once. The network worker starts a
// lane's requests in the order they were created, and starts the next one the moment one ends,
// without waiting for the caller's next poll; so a caller that hands a lane more requests than
// its limit gets them at the pace of the network, not at the pace of its polls.
//
//   auto lane = std::make_shared<TransferLane>(5);
//   WebRequestOptions options;
//   options.lane = lane;
//   for (...) requests.push_back(WebRequest::Get(url, options));  // five run, the rest wait
//
// Bodies that finished but that their handles have not taken yet (a handle takes its result the
// first time it is polled after the end) are held for the caller. While they add up to
// `maxHeldBytes` or more, the lane starts nothing new unless none of its requests is running, so
// a caller that falls behind holds back the lane instead of piling up bodies in memory.
//
// A request with a body sink (WebRequestOptions::bodySink) hands its body over on the worker
// thread the moment it ends, with a BodyHold: until the hold is let go (once whoever took the body
// is done with it), the body keeps its request's place, so the requests running and the bodies
// held add up to the limit at most, and the next request starts the moment a hold goes.
//
// Threads: every public function may be called from any thread. The lane is shared by its
// requests and the worker; it lives as long as any of them holds it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

namespace quill::platform {

class Transfer;
class TransferLane;

// A body's place in its lane (see above); empty when the request had no lane. Movable.
class BodyHold {
 public:
  BodyHold() = default;
  BodyHold(BodyHold&& other) noexcept : lane_(std::move(other.lane_)) {}
  BodyHold& operator=(BodyHold&& other) noexcept;
  BodyHold(const BodyHold&) = delete;
  BodyHold& operator=(const BodyHold&) = delete;
  ~BodyHold() { Release(); }
  // Gives the place back at once; idempotent.
  void Release();

 private:
  friend class Transfer;
  explicit BodyHold(std::shared_ptr<TransferLane> lane);
  std::shared_ptr<TransferLane> lane_;
};

class TransferLane {
 public:
  static constexpr int64_t kDefaultMaxHeldBytes = int64_t{16} << 20;

  explicit TransferLane(int maxRunning, int64_t maxHeldBytes = kDefaultMaxHeldBytes)
      : maxRunning_(maxRunning > 0 ? maxRunning : 1), maxHeldBytes_(maxHeldBytes) {}
  TransferLane(const TransferLane&) = delete;
  TransferLane& operator=(const TransferLane&) = delete;

  int MaxRunning() const { return maxRunning_; }
  // Requests of the lane running now, waiting for a turn, and the most that ever ran at once.
  int Running() const { return running_.load(); }
  int Waiting() const { return waiting_.load(); }
  int PeakRunning() const { return peakRunning_.load(); }
  // Bytes of finished bodies not yet taken by their handles.
  int64_t HeldBytes() const { return heldBytes_.load(); }
  // Bodies handed to a sink and still held (BodyHold), and the most requests running and such
  // bodies held together, as the worker saw them when it started requests.
  int HeldBodies() const { return heldBodies_.load(); }
  int PeakOccupied() const { return peakOccupied_.load(); }

 private:
  friend class Transfer;
  friend class LaneScheduler;
  friend class BodyHold;

  // Whether the worker may start one more request now.
  bool HasRoom(int running) const {
    return running + heldBodies_.load() < maxRunning_ && (running == 0 || heldBytes_.load() < maxHeldBytes_);
  }
  void NoteOccupied(int running) {
    const int occupied = running + heldBodies_.load();
    if (occupied > peakOccupied_.load()) peakOccupied_ = occupied;
  }
  void Hold(int64_t bytes) { heldBytes_ += bytes; }
  void Release(int64_t bytes) { heldBytes_ -= bytes; }

  const int maxRunning_;
  const int64_t maxHeldBytes_;
  std::atomic<int64_t> heldBytes_{0};
  std::atomic<int> heldBodies_{0};
  std::atomic<int> peakOccupied_{0};
  // Published by the worker for observers; the worker keeps its own counts.
  std::atomic<int> running_{0};
  std::atomic<int> waiting_{0};
  std::atomic<int> peakRunning_{0};
  // Worker thread only: the lane's requests not started yet, oldest first.
  std::deque<std::shared_ptr<Transfer>> queue_;
};

}  // namespace quill::platform
