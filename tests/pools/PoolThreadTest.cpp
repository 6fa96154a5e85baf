// Several threads take frame trees from the pools, fill them, check them and hand them back at
// once. Every record and buffer is tracked while it is out: one handed to two owners at the same
// time, a tree changed by another thread, or a record lost on the way back fails the test.
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "PoolFixture.h"

namespace quill::testing {
namespace {

class Tracker {
 public:
  // False when `object` is already out with another owner.
  bool TakeOut(const void* object) {
    std::lock_guard lock(mutex_);
    everSeen_.insert(object);
    return out_.insert(object).second;
  }
  void BringBack(const void* object) {
    std::lock_guard lock(mutex_);
    out_.erase(object);
  }
  std::size_t EverSeen() const { return everSeen_.size(); }

 private:
  std::mutex mutex_;
  std::set<const void*> out_;
  std::set<const void*> everSeen_;
};

struct Trackers {
  Tracker frames, slots, entries, cmds, buffers;

  // Visits every record and buffer of the tree.
  template <class F>
  void Walk(const Frame& frame, F&& f) {
    f(frames, &frame);
    for (const auto& slot : frame.slot_list) {
      f(slots, slot.get());
      for (const auto& entry : slot->cmd_list) {
        f(entries, entry.get());
        f(cmds, entry->cmd.get());
        f(buffers, entry->cmd->cmd_data->data());
      }
    }
  }
};

bool TreeHolds(const Frame& frame, int seed) {
  if (frame.time != seed || frame.slot_list.size() != 2) return false;
  for (const auto& slot : frame.slot_list) {
    for (const auto& entry : slot->cmd_list) {
      if (entry->server_frame != seed || entry->cmd->UID != static_cast<std::uint32_t>(seed)) {
        return false;
      }
      for (std::uint8_t b : *entry->cmd->cmd_data) {
        if (b != static_cast<std::uint8_t>(seed)) return false;
      }
    }
  }
  return true;
}

TEST_F(PoolTest, ThreadsGetAndRecycleFrameTreesWithNothingLostOrShared) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 300;
  Trackers trackers;
  std::vector<int> faults(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const int seed = (t * kRounds + round) % 250 + 1;
        std::unique_ptr<Frame> frame = MakeFrame(2, 3, 64, seed);
        trackers.Walk(*frame, [&](Tracker& tracker, const void* object) {
          if (!tracker.TakeOut(object)) ++faults[t];
        });
        std::this_thread::yield();
        if (!TreeHolds(*frame, seed)) ++faults[t];
        trackers.Walk(*frame, [](Tracker& tracker, const void* object) { tracker.BringBack(object); });
        ProtoFactory::Recycle(std::move(frame));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
  // Far below every limit, so every record and buffer ever made is idle again.
  EXPECT_EQ(pools.frames->IdleCount(), trackers.frames.EverSeen());
  EXPECT_EQ(pools.slots->IdleCount(), trackers.slots.EverSeen());
  EXPECT_EQ(pools.cmdsWithFrame->IdleCount(), trackers.entries.EverSeen());
  EXPECT_EQ(pools.cmds->IdleCount(), trackers.cmds.EverSeen());
  EXPECT_EQ(StreamBufferPool::IdleCount(64), trackers.buffers.EverSeen());
  EXPECT_LE(pools.frames->IdleCount(), static_cast<std::size_t>(kThreads));
}

}  // namespace
}  // namespace quill::testing
