#pragma once
// Idle objects of one kind (pooled records, byte buffers of one size class), kept for reuse by
// any thread, with at most `limit` idle at any time.
//
// Each thread that uses a store has a cache of its own, which it fills and empties without a lock
// or a locked instruction. Only whole batches pass between a thread's cache and the store's shared
// queue, under the store's lock: a thread that runs out takes up to kBatch of the oldest idle
// objects at once, and one that has kBatch recycled objects hands them over together. So a thread
// that gets and recycles at the same pace takes the lock about once per kBatch objects, and never
// when it reuses what it handed back itself.
//
// Order: on one thread, objects come back oldest first, exactly as from a single first-in
// first-out queue. A thread's cache holds two runs: objects taken from the shared queue (older
// than everything still there) and objects it recycled (younger); a Take serves the first run,
// then the shared queue, then the second run. Across threads the order is first-in first-out per
// batch.
//
// The limit is exact: a thread keeps an object only with a permit, and the store hands out
// permits in batches under its lock so that the shared queue and every permit together never
// exceed `limit`. A thread returns permits it has no use for past two batches whenever it takes
// the lock, and all of them, with its idle objects, when it ends; permits held by another thread
// can make a store refuse an object while fewer than `limit` are idle.
//
// Threads: Take, Keep, IdleCount and Clear may be called from any thread at the same time.
// Clear frees the shared queue and the calling thread's cache at once; other threads free their
// caches when they next use the store. A store may be destroyed while other threads still hold
// caches of it (their objects are freed when those threads next use a store of the same slot, or
// end); it must not be destroyed during a call on it.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "extras/SpinLock.h"

namespace quill {

namespace idle_store {

inline constexpr std::size_t kBatch = 32;

// A fixed ring of up to kBatch objects, oldest first.
template <class Item>
class Run {
 public:
  std::size_t Size() const { return count_; }
  bool Empty() const { return count_ == 0; }
  bool Full() const { return count_ == kBatch; }
  // REQUIRES: !Full().
  void Push(Item&& item) {
    items_[(head_ + count_) % kBatch] = std::move(item);
    ++count_;
  }
  // REQUIRES: !Empty().
  Item Pop() {
    Item item = std::move(items_[head_]);
    head_ = (head_ + 1) % kBatch;
    --count_;
    return item;
  }
  // Push and Pop for the hot paths: the object trades places with the empty slot, so no moved-
  // from object is left to destroy (a call per object for a unique_ptr or a vector).
  // REQUIRES: !Full(); leaves `item` empty.
  void PushSwap(Item& item) noexcept {
    using std::swap;
    swap(items_[(head_ + count_) % kBatch], item);
    ++count_;
  }
  // REQUIRES: !Empty() and `out` empty.
  void PopSwap(Item& out) noexcept {
    using std::swap;
    swap(out, items_[head_]);
    head_ = (head_ + 1) % kBatch;
    --count_;
  }
  void Clear() {
    while (!Empty()) Pop();
  }

 private:
  std::array<Item, kBatch> items_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// Numbers stores so that a thread finds its cache of a store by index. A number is reused once
// its store is gone; a cache names the shared part of its store (`owner`), which it keeps alive,
// so a cache of a store that is gone is never taken for one of a new store under the same number.
std::size_t AcquireSlot();
void ReleaseSlot(std::size_t slot);

// What every thread's table of caches can do with a cache without knowing its item type.
class CacheBase {
 public:
  virtual ~CacheBase() = default;
  const void* owner = nullptr;
};

// The calling thread's caches by slot: a table reached through two plain thread-local words, so
// finding a cache costs no initialisation check. The table is made on a thread's first use of
// any store and freed, with every cache in it (each handing its objects back to its store), when
// the thread ends.
inline constinit thread_local std::unique_ptr<CacheBase>* threadCaches = nullptr;
inline constinit thread_local std::size_t threadCacheCount = 0;

// Grows the calling thread's table to hold `slot`, making it on first use.
std::unique_ptr<CacheBase>& GrowThreadCaches(std::size_t slot);

inline std::unique_ptr<CacheBase>& ThreadCacheAt(std::size_t slot) {
  if (slot < threadCacheCount) [[likely]] {
    return threadCaches[slot];
  }
  return GrowThreadCaches(slot);
}

}  // namespace idle_store

template <class Item>
class IdleStore {
 public:
  explicit IdleStore(std::size_t limit)
      : depot_(std::make_shared<Depot>(limit)), slot_(idle_store::AcquireSlot()) {}
  ~IdleStore() {
    {
      std::lock_guard lock(depot_->mutex);
      depot_->closed = true;
    }
    idle_store::ReleaseSlot(slot_);
  }
  IdleStore(const IdleStore&) = delete;
  IdleStore& operator=(const IdleStore&) = delete;

  // The oldest idle object this thread may have, moved into `out`; false when there is none.
  // REQUIRES: `out` is empty (default-constructed or moved from and cleared).
  [[gnu::always_inline]] bool Take(Item& out) {
    Cache& cache = Mine();
    if (!cache.taken.Empty()) {
      cache.taken.PopSwap(out);
      cache.Used();
      return true;
    }
    if (depot_->queued.load(std::memory_order_relaxed) > 0 && Refill(cache)) {
      cache.taken.PopSwap(out);
      cache.Used();
      return true;
    }
    if (!cache.recycled.Empty()) {
      cache.recycled.PopSwap(out);
      cache.Used();
      return true;
    }
    return false;
  }

  // Keeps `item` as idle, leaving `item` empty; false, with `item` untouched, when the store has
  // no room for it.
  [[gnu::always_inline]] bool Keep(Item& item) {
    Cache& cache = Mine();
    if (cache.recycled.Full() && depot_->queued.load(std::memory_order_relaxed) == 0) {
      // Nothing is queued between the two runs, so the recycled objects may follow the taken
      // ones directly: room without the lock.
      while (!cache.taken.Full() && !cache.recycled.Empty()) cache.taken.Push(cache.recycled.Pop());
    }
    if (cache.spare == 0 || cache.recycled.Full()) {
      if (!Exchange(cache)) return false;
    }
    --cache.spare;
    cache.recycled.PushSwap(item);
    cache.idle.store(cache.IdleHere(), std::memory_order_relaxed);
    return true;
  }

  // Idle objects in the shared queue and in the caches of every thread.
  std::size_t IdleCount() const {
    std::lock_guard lock(depot_->mutex);
    std::size_t total = depot_->queue.size();
    for (const Cache* cache : depot_->caches) {
      if (cache->epoch == depot_->epoch) total += cache->idle.load(std::memory_order_relaxed);
    }
    return total;
  }

  // Frees every idle object (see the threads note above).
  void Clear() {
    Cache& cache = Mine();
    std::deque<Item> dropped;  // freed after the lock
    {
      std::lock_guard lock(depot_->mutex);
      dropped.swap(depot_->queue);
      depot_->queued.store(0, std::memory_order_relaxed);
      depot_->held = 0;
      depot_->epoch.fetch_add(1, std::memory_order_relaxed);
      cache.Reset(depot_->epoch);
    }
  }

 private:
  struct Cache;

  // What the store shares with the caches of every thread; outlives the store while a cache
  // holds it.
  struct Depot {
    explicit Depot(std::size_t storeLimit) : limit(storeLimit) {}
    // Written only under mutex, read without it on every use: on a line of their own.
    alignas(64) std::atomic<std::uint64_t> epoch{0};  // advanced by Clear
    std::atomic<std::size_t> queued{0};                // queue.size()
    alignas(64) mutable SpinLock mutex;
    // Guarded by mutex.
    std::deque<Item> queue;  // oldest first
    std::size_t held = 0;    // permits in the caches of the current epoch
    bool closed = false;     // the store is gone
    std::vector<Cache*> caches;
    const std::size_t limit;
  };

  struct Cache final : idle_store::CacheBase {
    std::shared_ptr<Depot> depot;
    std::uint64_t epoch = 0;  // the depot's epoch this cache's permits belong to; guarded by mutex
    idle_store::Run<Item> taken;     // from the shared queue: older than what is still there
    idle_store::Run<Item> recycled;  // handed back here: younger than the shared queue
    std::size_t spare = 0;           // permits not in use
    std::atomic<std::size_t> idle{0};

    std::size_t IdleHere() const { return taken.Size() + recycled.Size(); }
    // An object left the cache for its user; its permit stays here (see ReturnSpare).
    void Used() {
      ++spare;
      idle.store(IdleHere(), std::memory_order_relaxed);
    }
    // Gives back the permits past two batches. REQUIRES: depot->mutex held.
    void ReturnSpare() {
      if (spare <= 2 * idle_store::kBatch) return;
      if (epoch == depot->epoch) depot->held -= spare - idle_store::kBatch;
      spare = idle_store::kBatch;
    }
    // Drops the objects and permits of a past epoch. REQUIRES: depot->mutex held.
    void Reset(std::uint64_t current) {
      taken.Clear();
      recycled.Clear();
      spare = 0;
      epoch = current;
      idle.store(0, std::memory_order_relaxed);
    }
    ~Cache() override {
      // The thread ends: its idle objects join the shared queue, its permits go back.
      std::lock_guard lock(depot->mutex);
      std::erase(depot->caches, this);
      if (depot->closed || epoch != depot->epoch) return;
      depot->held -= IdleHere() + spare;
      while (!taken.Empty()) depot->queue.push_back(taken.Pop());
      while (!recycled.Empty()) depot->queue.push_back(recycled.Pop());
      depot->queued.store(depot->queue.size(), std::memory_order_relaxed);
    }
  };

  // The calling thread's cache of this store, made on first use.
  [[gnu::always_inline]] Cache& Mine() {
    std::unique_ptr<idle_store::CacheBase>& held = idle_store::ThreadCacheAt(slot_);
    Depot* depot = depot_.get();
    if (held == nullptr || held->owner != depot) [[unlikely]] {
      return Attach(held);
    }
    auto& cache = static_cast<Cache&>(*held);
    if (cache.epoch != depot->epoch.load(std::memory_order_relaxed)) [[unlikely]] {
      std::lock_guard lock(depot_->mutex);
      cache.Reset(depot_->epoch);
    }
    return cache;
  }

  [[gnu::noinline]] Cache& Attach(std::unique_ptr<idle_store::CacheBase>& held) {
    held.reset();  // a cache of a store that is gone
    auto cache = std::make_unique<Cache>();
    cache->owner = depot_.get();
    cache->depot = depot_;
    {
      std::lock_guard lock(depot_->mutex);
      cache->epoch = depot_->epoch;
      depot_->caches.push_back(cache.get());
    }
    held = std::move(cache);
    return static_cast<Cache&>(*held);
  }

  // Moves up to a batch of the oldest queued objects into the cache. False when none were left.
  [[gnu::noinline]] bool Refill(Cache& cache) {
    std::lock_guard lock(depot_->mutex);
    cache.ReturnSpare();
    std::size_t moved = 0;
    while (moved < idle_store::kBatch && !depot_->queue.empty()) {
      cache.taken.Push(std::move(depot_->queue.front()));
      depot_->queue.pop_front();
      ++moved;
    }
    depot_->queued.store(depot_->queue.size(), std::memory_order_relaxed);
    depot_->held += moved;  // the objects' permits now live in the cache
    return moved > 0;
  }

  // Hands a full run of recycled objects to the shared queue and tops the cache's permits up.
  // False when the store has no permit left for one more object.
  [[gnu::noinline]] bool Exchange(Cache& cache) {
    std::lock_guard lock(depot_->mutex);
    cache.ReturnSpare();
    if (cache.recycled.Full()) {
      depot_->held -= cache.recycled.Size();
      while (!cache.recycled.Empty()) depot_->queue.push_back(cache.recycled.Pop());
      depot_->queued.store(depot_->queue.size(), std::memory_order_relaxed);
    }
    if (cache.spare == 0) {
      const std::size_t used = depot_->queue.size() + depot_->held;
      const std::size_t room = depot_->limit > used ? depot_->limit - used : 0;
      const std::size_t granted = std::min(room, idle_store::kBatch);
      depot_->held += granted;
      cache.spare += granted;
    }
    cache.idle.store(cache.IdleHere(), std::memory_order_relaxed);
    return cache.spare > 0;
  }

  std::shared_ptr<Depot> depot_;
  std::size_t slot_;
};

}  // namespace quill
