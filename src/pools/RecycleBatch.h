#pragma once
// Hands a whole tree of records back with one lock acquisition per pool instead of one per record.
//
// The outermost Recycle on a thread opens a batch. While it is open, every record recycled on that
// thread (its children, their children, ...) is still walked children first and cleared after its
// children, but instead of entering its pool at once it is staged here; byte buffers handed back
// with RecycleBatch::RecycleBuffer are staged too. When the outermost Recycle ends, each pool takes
// all of its staged records in one locked section, in the order they were cleared, and the stream
// buffer pool takes the buffers the same way. So a tree comes back exactly as if each record had
// been pushed on its own, oldest first, but a tree of four record types costs five lock
// acquisitions, not one per record and buffer.
//
// Staging room is fixed and lives on the stack of the outermost Recycle; nothing is allocated.
// A pool whose room fills up, or a batch that meets more pools than it has lanes for, is pushed
// early, which only adds a lock acquisition.
//
// Threads: a batch belongs to the thread that opened it. Staged records have been handed back by
// their owner and are reachable from nowhere else, so staging takes no lock.
#include <array>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "extras/StreamBufferPool.h"
#include "pools/ProtoMessage.h"

namespace quill {

// What a pool offers a batch: taking back cleared records of its own type. A plain function
// pointer rather than a virtual function, so that the call needs no adjustment thunk.
class RecycleTarget {
 public:
  // Takes ownership of `records` (cleared, of this pool's type) and appends them to the idle
  // queue in this order under one lock; records the pool has no room for are freed after the lock.
  void PushIdle(ProtoMessage* const* records, std::size_t count) noexcept {
    push_(*this, records, count);
  }

 protected:
  using PushFunction = void(RecycleTarget& self, ProtoMessage* const* records,
                            std::size_t count) noexcept;

  explicit RecycleTarget(PushFunction* push) noexcept : push_(push) {}
  ~RecycleTarget() = default;

 private:
  PushFunction* push_;
};

class RecycleBatch {
 public:
  // Opens the thread's batch. REQUIRES: no batch is open on this thread (see Current).
  RecycleBatch() noexcept;
  // Pushes every staged buffer and record to its pool, and closes the batch.
  ~RecycleBatch();
  RecycleBatch(const RecycleBatch&) = delete;
  RecycleBatch& operator=(const RecycleBatch&) = delete;

  // The batch open on this thread; none outside a Recycle.
  static RecycleBatch* Current() noexcept { return current_; }

  // Stages a cleared record for `pool`, which takes ownership of it.
  void Stage(RecycleTarget& pool, ProtoMessage* record) noexcept {
    std::size_t lane = 0;
    while (lane < lanesUsed_ && lanePools_[lane] != &pool) ++lane;
    if (lane == lanesUsed_) {
      if (lane == kLanes) {
        StageSlow(pool, record);
        return;
      }
      ++lanesUsed_;
      lanePools_[lane] = &pool;
      laneCounts_[lane] = 0;
    } else if (laneCounts_[lane] == kLaneRoom) {
      PushLane(lane);
    }
    laneRecords_[lane][laneCounts_[lane]++] = record;
  }

  // Stages `buffer` (leaving it empty) when a batch is open on this thread; otherwise returns it
  // to StreamBufferPool at once.
  static void RecycleBuffer(ByteBuffer&& buffer) noexcept {
    RecycleBatch* batch = current_;
    if (batch == nullptr || batch->buffersUsed_ == kBufferRoom) {
      RecycleBufferSlow(std::move(buffer));
      return;
    }
    std::construct_at(batch->Buffers() + batch->buffersUsed_++, std::move(buffer));
  }

 private:
  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kLaneRoom = 32;
  static constexpr std::size_t kBufferRoom = 16;

  void StageSlow(RecycleTarget& pool, ProtoMessage* record) noexcept;
  static void RecycleBufferSlow(ByteBuffer&& buffer) noexcept;
  void PushLane(std::size_t lane) noexcept;
  void PushBuffers() noexcept;
  void PushAll() noexcept;

  static inline constinit thread_local RecycleBatch* current_ = nullptr;

  // Lanes [0, lanesUsed_) are in use, one per pool met; the rest are left uninitialised.
  std::size_t lanesUsed_ = 0;
  std::array<RecycleTarget*, kLanes> lanePools_;
  std::array<std::size_t, kLanes> laneCounts_;
  std::array<std::array<ProtoMessage*, kLaneRoom>, kLanes> laneRecords_;  // oldest first
  std::size_t buffersUsed_ = 0;
  // Room for kBufferRoom buffers, constructed only while staged: [0, buffersUsed_) are.
  alignas(ByteBuffer) std::byte bufferRoom_[kBufferRoom * sizeof(ByteBuffer)];
  ByteBuffer* Buffers() noexcept {
    return std::launder(reinterpret_cast<ByteBuffer*>(bufferRoom_));
  }
};

}  // namespace quill
