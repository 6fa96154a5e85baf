/*
 * Exercises the buffer pool through its static calls: a request is rounded up to a power-of-two
 * size class, and a returned buffer is rounded down to the class its capacity fills. The tests
 * follow storage round that loop, from GetBuffer or DeepCopy to RecycleBuffer or RecycleBuffers
 * and back, reading IdleCount to see what was kept. As the pool is shared state, a test or case
 * that counts idle buffers depends on what ran before it unless the pool is cleared.
 */
#include "extras/StreamBufferPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

namespace quill {
namespace {

using Pool = StreamBufferPool;

// True for an empty buffer as well, so the request for 0 bytes passes the zero check.
bool AllBytesAre(const ByteBuffer& buffer, std::uint8_t value) {
  return std::all_of(buffer.begin(), buffer.end(), [&](std::uint8_t b) { return b == value; });
}

class StreamBufferPoolTest : public ::testing::Test {
 protected:
  // Cleared before a test so that its idle counts start from zero, and after it so that no storage
  // is left for whatever runs next in the process.
  void SetUp() override { Pool::Clear(); }
  void TearDown() override { Pool::Clear(); }
};

TEST_F(StreamBufferPoolTest, GetBufferHasTheRequestedLengthZeroFilledWithRoomForItsClass) {
  struct Case {
    std::size_t request;
    std::size_t minCapacity;
  };
  // 1 and 64 share the smallest class, 65 is the first request of the next, and 1000 rounds up to
  // 1024. One byte past kMaxClassSize belongs to no class, so only room for the request itself is
  // expected.
  const Case cases[] = {
      {0, 0},
      {1, 64},
      {64, 64},
      {65, 128},
      {1000, 1024},
      {Pool::kMaxClassSize, Pool::kMaxClassSize},
      {Pool::kMaxClassSize + 1, Pool::kMaxClassSize + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    ByteBuffer buffer = Pool::GetBuffer(c.request);
    EXPECT_EQ(buffer.size(), c.request);
    EXPECT_GE(buffer.capacity(), c.minCapacity);
    EXPECT_TRUE(AllBytesAre(buffer, 0));
  }
}

TEST_F(StreamBufferPoolTest, RecycledStorageServesTheNextRequestOfItsClassWithoutItsOldBytes) {
  // 100 falls in the class of 128, as do 128, 70 and 65 below, which is why one allocation can
  // serve them all.
  ByteBuffer buffer = Pool::GetBuffer(100);
  const std::uint8_t* storage = buffer.data();
  // Longer than before, shorter, and the same length: idle buffers keep their old length.
  for (std::size_t next : {128, 70, 70, 65}) {
    SCOPED_TRACE(next);
    // Dirties the whole current length, so a byte the pool failed to clear shows up in the zero
    // check after the next GetBuffer.
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    Pool::RecycleBuffer(std::move(buffer));
    EXPECT_EQ(Pool::IdleCount(100), 1u);

    buffer = Pool::GetBuffer(next);
    EXPECT_EQ(buffer.data(), storage);
    EXPECT_EQ(buffer.size(), next);
    EXPECT_TRUE(AllBytesAre(buffer, 0));
    EXPECT_EQ(Pool::IdleCount(), 0u);
  }
  // Moving keeps the allocation, so the address noted at the start still identifies it when
  // DeepCopy draws it from the pool.
  ByteBuffer second = std::move(buffer);

  Pool::RecycleBuffer(std::move(second));
  std::vector<std::uint8_t> bytes(70);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  ByteBuffer copy = Pool::DeepCopy(bytes);
  EXPECT_EQ(copy.data(), storage);
  EXPECT_EQ(copy, bytes);
}

TEST_F(StreamBufferPoolTest, ARecycledBufferJoinsTheLargestClassItsCapacityCovers) {
  struct Case {
    std::size_t capacity;
    std::size_t keptForRequest;  // 0: not kept
  };
  // Capacities round down, because an idle buffer must hold any request of its class: 100 can't
  // serve 128 and goes to 64, 3000 goes to 2048. Twice kMaxClassSize is the first capacity too
  // large to keep.
  const Case cases[] = {
      {0, 0},
      {10, 0},
      {63, 0},
      {64, 64},
      {100, 64},
      {3000, 2048},
      {2 * Pool::kMaxClassSize - 1, Pool::kMaxClassSize},
      {2 * Pool::kMaxClassSize, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    Pool::Clear();
    ByteBuffer buffer;
    // The cases count on reserve giving exactly this capacity; 63 rounded up to 64 would be kept.
    buffer.reserve(c.capacity);
    Pool::RecycleBuffer(std::move(buffer));
    if (c.keptForRequest == 0) {
      EXPECT_EQ(Pool::IdleCount(), 0u);
      continue;
    }
    EXPECT_EQ(Pool::IdleCount(c.keptForRequest), 1u);
    EXPECT_GE(Pool::GetBuffer(c.keptForRequest).capacity(), c.keptForRequest);
  }
}

// Buffers handed back together: each goes to the class its capacity belongs to, classes that
// fill up drop the rest, and every buffer of the span is left empty without storage.
TEST_F(StreamBufferPoolTest, RecycleBuffersSortsABatchIntoItsClasses) {
  struct Case {
    const char* name;
    std::vector<std::size_t> capacities;
    std::vector<std::pair<std::size_t, std::size_t>> idleByRequest;  // request, idle buffers
  };
  // In the mixed batch 200 goes to 128 and 5000 to 4096, while 10 and 0 are below the smallest
  // class and dropped. In the last batch the largest class has room for one buffer, and the 64
  // after it must still be kept.
  const Case cases[] = {
      {"one class", {64, 64, 64}, {{64, 3}}},
      {"mixed and interleaved", {64, 200, 64, 5000, 10, 64, 0}, {{64, 3}, {128, 1}, {4096, 1}}},
      {"a class that fills up",
       {Pool::kMaxClassSize, Pool::kMaxClassSize, 64},
       {{Pool::kMaxClassSize, 1}, {64, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pool::Clear();
    std::vector<ByteBuffer> buffers(c.capacities.size());
    for (std::size_t i = 0; i < buffers.size(); ++i) {
      buffers[i].reserve(c.capacities[i]);
      // Makes length and capacity differ: sorted by length, the buffer of 200 would count as 100
      // and land in 64 instead of 128.
      buffers[i].resize(c.capacities[i] / 2);
    }
    Pool::RecycleBuffers(buffers);
    std::size_t total = 0;
    for (auto [request, idle] : c.idleByRequest) {
      EXPECT_EQ(Pool::IdleCount(request), idle) << "request " << request;
      total += idle;
    }
    // The total matches only if no class outside the case's list kept a buffer.
    EXPECT_EQ(Pool::IdleCount(), total);
    for (const ByteBuffer& buffer : buffers) EXPECT_EQ(buffer.capacity(), 0u);
  }
}

TEST_F(StreamBufferPoolTest, EachClassKeepsABoundedNumberOfIdleBuffers) {
  struct Case {
    std::size_t size;
    std::size_t limit;
  };
  // Small buffers are limited by number, larger ones by the bytes a class may hold, and the
  // largest class keeps just one.
  const Case cases[] = {
      {64, Pool::kMaxIdlePerClass},
      {4096, Pool::kMaxIdleBytesPerClass / 4096},
      {Pool::kMaxClassSize, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<ByteBuffer> buffers;
    // All are taken before any goes back; returning each at once would reuse a single buffer and
    // never reach the limit.
    for (std::size_t i = 0; i < c.limit + 3; ++i) buffers.push_back(Pool::GetBuffer(c.size));
    for (ByteBuffer& buffer : buffers) Pool::RecycleBuffer(std::move(buffer));
    EXPECT_EQ(Pool::IdleCount(c.size), c.limit);
  }
}

TEST_F(StreamBufferPoolTest, DeepCopyHoldsTheSameBytesInItsOwnStorage) {
  for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{64}, Pool::kMaxClassSize + 7}) {
    SCOPED_TRACE(size);
    ByteBuffer source(size);
    // The pattern 1, 8, 15 and so on repeats only after 256 bytes, so shifted or missing bytes
    // break the comparison.
    for (std::size_t i = 0; i < size; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ByteBuffer copy = Pool::DeepCopy(source);
    EXPECT_EQ(copy, source);
    // Two empty buffers may both have a null data pointer, so addresses are compared only when
    // there are bytes.
    if (size > 0) {
      EXPECT_NE(copy.data(), source.data());
    }
  }
}

// Threads take, fill, check and hand back buffers at once: a buffer given to two threads at the
// same time would show another thread's bytes.
TEST_F(StreamBufferPoolTest, ThreadsNeverShareABuffer) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  // 16 and 64 compete for the same class; 100 and 700 use those of 128 and 1024.
  const std::size_t sizes[] = {16, 64, 100, 700};
  // Each thread writes only its own element and the test reads them after the joins, so no lock is
  // needed.
  std::vector<int> mixed(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Marks run from 1 to 8, never 0, so a foreign mark can't pass for a cleared buffer.
      const auto mark = static_cast<std::uint8_t>(t + 1);
      for (int round = 0; round < kRounds; ++round) {
        ByteBuffer buffer = Pool::GetBuffer(sizes[round % 4]);
        if (!AllBytesAre(buffer, 0)) ++mixed[t];
        std::fill(buffer.begin(), buffer.end(), mark);
        std::this_thread::yield();
        if (!AllBytesAre(buffer, mark)) ++mixed[t];
        Pool::RecycleBuffer(std::move(buffer));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mixed[t], 0) << "thread " << t;
  EXPECT_LE(Pool::IdleCount(), static_cast<std::size_t>(kThreads) * 4);
}

}  // namespace
}  // namespace quill
