// Each thread keeps idle records in a cache of its own. These tests check what that must not
// change: a record recycled on another thread than it was taken on still comes back, a thread that
// ends hands its cache back, a pool cleared on one thread stops counting and handing out what other
// threads hold, the limit holds over all threads, and nothing is lost or freed twice on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "pools/ProtoFactory.h"
#include "pools/ProtoPoolBase.h"

namespace quill::testing {
namespace {

// A record that counts its live objects, so that a test sees every record freed or kept.
class Counted final : public ProtoMessage {
 public:
  Counted() { live.fetch_add(1); }
  ~Counted() override { live.fetch_sub(1); }
  int value = 0;
  static inline std::atomic<int> live{0};
};

class CountedPool final : public ProtoPoolBase<Counted> {
 protected:
  void RecycleChildren(Counted& /*data*/) override {}
  void ClearNetData(Counted& data) override { data.value = 0; }
};

std::vector<std::unique_ptr<Counted>> TakeMany(CountedPool& pool, std::size_t count) {
  std::vector<std::unique_ptr<Counted>> taken;
  for (std::size_t i = 0; i < count; ++i) taken.push_back(pool.GetTyped());
  return taken;
}

std::set<const Counted*> Identities(const std::vector<std::unique_ptr<Counted>>& records) {
  std::set<const Counted*> identities;
  for (const auto& record : records) identities.insert(record.get());
  return identities;
}

void RecycleAll(CountedPool& pool, std::vector<std::unique_ptr<Counted>>& records) {
  for (auto& record : records) pool.Recycle(std::move(record));
  records.clear();
}

class PoolCacheTest : public ::testing::Test {
 protected:
  void TearDown() override {
    pool.reset();
    EXPECT_EQ(Counted::live.load(), 0) << "records leaked";
  }

  std::unique_ptr<CountedPool> pool = std::make_unique<CountedPool>();
};

// More records than a thread's cache holds, so most pass through the shared queue, and the rest
// come back when the recycling thread ends.
TEST_F(PoolCacheTest, RecordsRecycledOnAnotherThreadAllComeBackOnceItEnds) {
  constexpr std::size_t kRecords = 200;
  std::vector<std::unique_ptr<Counted>> taken = TakeMany(*pool, kRecords);
  const std::set<const Counted*> originals = Identities(taken);

  std::thread([&] { RecycleAll(*pool, taken); }).join();
  EXPECT_EQ(pool->IdleCount(), kRecords);

  std::vector<std::unique_ptr<Counted>> again = TakeMany(*pool, kRecords);
  EXPECT_EQ(Identities(again), originals);
  EXPECT_EQ(pool->IdleCount(), 0u);
  EXPECT_EQ(Counted::live.load(), static_cast<int>(kRecords));
}

// A thread that is still running keeps a cache of recycled records: Dispose on another thread
// stops counting them at once, and the running thread frees them on its next use instead of
// handing them out again.
TEST_F(PoolCacheTest, DisposeOnOneThreadDropsWhatAnotherThreadHolds) {
  std::atomic<int> step{0};
  int liveAfterNextGet = -1;
  std::thread worker([&] {
    std::vector<std::unique_ptr<Counted>> taken = TakeMany(*pool, 5);
    RecycleAll(*pool, taken);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    std::unique_ptr<Counted> next = pool->GetTyped();
    liveAfterNextGet = Counted::live.load();  // before this thread's end frees its cache
  });
  while (step.load() != 1) std::this_thread::yield();
  ASSERT_EQ(pool->IdleCount(), 5u);

  pool->Dispose();
  EXPECT_EQ(pool->IdleCount(), 0u);
  step = 2;
  worker.join();
  // The worker's five were freed; it got a new record.
  EXPECT_EQ(liveAfterNextGet, 1);
  EXPECT_EQ(pool->IdleCount(), 0u);
}

// Threads recycling together never keep more than the limit idle, and what no thread kept was
// freed, not lost.
TEST_F(PoolCacheTest, TheLimitHoldsOverAllThreadsAndWhatIsNotKeptIsFreed) {
  constexpr int kThreads = 4;
  constexpr std::size_t kEach = 600;
  const auto limit = static_cast<std::size_t>(ProtoPoolBase<Counted>::POOL_SIZE_LIMIT);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<std::unique_ptr<Counted>> made;
      for (std::size_t i = 0; i < kEach; ++i) made.push_back(std::make_unique<Counted>());
      RecycleAll(*pool, made);
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::size_t idle = pool->IdleCount();
  EXPECT_LE(idle, limit);
  EXPECT_GE(idle, limit - 2 * kThreads * 32) << "permits of ended threads were not given back";
  EXPECT_EQ(Counted::live.load(), static_cast<int>(idle));
}

// A thread finds the caches of the first stores in an array and those of later ones in a table:
// pools numbered past the array reuse their records all the same, on every thread.
TEST_F(PoolCacheTest, ManyPoolsEachReuseTheirOwnRecords) {
  std::vector<std::unique_ptr<CountedPool>> pools;
  for (int i = 0; i < 300; ++i) pools.push_back(std::make_unique<CountedPool>());
  auto check = [&] {
    int wrong = 0;
    for (auto& each : pools) {
      std::unique_ptr<Counted> record = each->GetTyped();
      const Counted* identity = record.get();
      record->value = 7;
      each->Recycle(std::move(record));
      std::unique_ptr<Counted> again = each->GetTyped();
      if (again.get() != identity || again->value != 0) ++wrong;
      each->Recycle(std::move(again));
    }
    return wrong;
  };
  EXPECT_EQ(check(), 0);
  int wrongOnOtherThread = -1;
  std::thread([&] { wrongOnOtherThread = check(); }).join();
  EXPECT_EQ(wrongOnOtherThread, 0);
  for (auto& each : pools) {
    EXPECT_EQ(each->IdleCount(), 2u);
    each->Dispose();  // this thread's cache of a pool outlives the pool otherwise
  }
  pools.clear();
}

}  // namespace
}  // namespace quill::testing
