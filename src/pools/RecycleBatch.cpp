#include "pools/RecycleBatch.h"

#include <span>
#include <utility>

namespace quill {

RecycleBatch::RecycleBatch() noexcept { current_ = this; }

RecycleBatch::~RecycleBatch() {
  PushAll();
  current_ = nullptr;
}

void RecycleBatch::StageSlow(RecycleTarget& pool, ProtoMessage* record) noexcept {
  // Every lane is taken by another pool: push them all and start over.
  PushAll();
  Stage(pool, record);
}

void RecycleBatch::RecycleBufferSlow(ByteBuffer&& buffer) noexcept {
  RecycleBatch* batch = current_;
  if (batch == nullptr) {
    StreamBufferPool::RecycleBuffer(std::move(buffer));
    return;
  }
  batch->PushBuffers();
  RecycleBuffer(std::move(buffer));
}

void RecycleBatch::PushAll() noexcept {
  // Buffers first: they are the deepest children of a tree.
  PushBuffers();
  for (std::size_t lane = 0; lane < lanesUsed_; ++lane) PushLane(lane);
  lanesUsed_ = 0;
}

void RecycleBatch::PushLane(std::size_t lane) noexcept {
  std::size_t count = std::exchange(laneCounts_[lane], 0);
  if (count > 0) lanePools_[lane]->PushIdle(laneRecords_[lane].data(), count);
}

void RecycleBatch::PushBuffers() noexcept {
  std::size_t count = std::exchange(buffersUsed_, 0);
  if (count == 0) return;
  StreamBufferPool::RecycleBuffers(std::span<ByteBuffer>(Buffers(), count));
  // Every one is left empty and without storage now.
  std::destroy_n(Buffers(), count);
}

}  // namespace quill
