#pragma once
// Idle objects of one kind (pooled records, byte buffers of one size class), kept for reuse by
// any thread, with at most `limit` idle at any time.
//
// Each thread that uses a store has a cache of its own, which it fills and empties without a lock
// or a locked instruction. Only whole batches pass between a thread's cache and the store's shared
// queue, under the store's lock: a thread whose cache is empty takes up to kBatch of the oldest
// queued objects at once, and one whose cache is full (two batches) hands the younger batch over.
// So a thread that gets and recycles at the same pace never takes the lock, and its objects stay
// with it (and in its core's cache) instead of passing from thread to thread.
//
// Order: on one thread, objects come back oldest first, exactly as from a single first-in
// first-out queue. A thread's cache holds two runs: objects taken from the shared queue, or older
// than all this thread handed over, and objects it recycled since (younger); a Take serves the
// first run, then this thread's own batches in the shared queue, then the second run, and other
// threads' batches only once the cache is empty. Across threads the order is first-in first-out
// per batch.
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
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "extras/SpinLock.h"

namespace quill {

namespace idle_store {

inline constexpr std::uint32_t kBatch = 32;

// Frees an idle object: a pointer item owns what it points to (the records of a pool are kept as
// plain pointers, which move in and out of a cache without a destructor call); any other item
// frees itself.
template <class Item>
void Drop(Item& item) noexcept {
  if constexpr (std::is_pointer_v<Item>) {
    delete item;
    item = nullptr;
  } else {
    item = Item{};
  }
}

// Drop for each object of `items`.
template <class Item>
void DropAll(std::deque<Item>& items) noexcept {
  for (Item& item : items) Drop(item);
}

// A fixed ring of up to kBatch objects, oldest first. Only the owning thread changes it; its size
// may be read from any thread (IdleCount). Slots are raw storage, live only while they hold an
// object, so that an object moves in and out with one move each instead of a swap.
template <class Item>
class Run {
 public:
  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { Clear(); }

  // Only the owning thread changes the size, so it reads it plainly (which the compiler may keep in
  // a register); its writes are atomic for SizeFromAnyThread.
  [[gnu::always_inline]] std::uint32_t Size() const { return count_; }
  std::uint32_t SizeFromAnyThread() const {
    return std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(count_))
        .load(std::memory_order_relaxed);
  }
  [[gnu::always_inline]] bool Empty() const { return Size() == 0; }
  [[gnu::always_inline]] bool Full() const { return Size() == kBatch; }

  // Moves `item` in, leaving it empty. REQUIRES: !Full().
  [[gnu::always_inline]] void Push(Item& item) noexcept {
    const std::uint32_t count = Size();
    ::new (Slot((head_ + count) & kMask)) Item(std::move(item));
    SetSize(count + 1);
  }
  // Moves the oldest object into `out`. REQUIRES: !Empty() and `out` empty.
  [[gnu::always_inline]] void Pop(Item& out) noexcept {
    Item* oldest = Slot(head_);
    out = std::move(*oldest);
    std::destroy_at(oldest);
    head_ = (head_ + 1) & kMask;
    SetSize(Size() - 1);
  }
  // Pop, for the paths under the lock.
  Item PopOldest() noexcept {
    Item out{};
    Pop(out);
    return out;
  }
  // Frees every object.
  void Clear() noexcept {
    Item dropped{};
    while (!Empty()) {
      Pop(dropped);
      Drop(dropped);
    }
  }

 private:
  static constexpr std::uint32_t kMask = kBatch - 1;
  static_assert((kBatch & kMask) == 0);
  static_assert(std::is_nothrow_move_constructible_v<Item> && std::is_nothrow_move_assignable_v<Item>);

  [[gnu::always_inline]] Item* Slot(std::uint32_t index) noexcept {
    return std::launder(reinterpret_cast<Item*>(&storage_[index * sizeof(Item)]));
  }

  [[gnu::always_inline]] void SetSize(std::uint32_t count) noexcept {
    std::atomic_ref<std::uint32_t>(count_).store(count, std::memory_order_relaxed);
  }

  alignas(Item) std::byte storage_[kBatch * sizeof(Item)];
  std::uint32_t head_ = 0;
  alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t count_ = 0;
};

// Numbers stores so that a thread finds its cache of a store by index. A number is reused once
// its store is gone; a cache names the shared part of its store (`owner`), which it keeps alive,
// so a cache of a store that is gone is never taken for one of a new store under the same number.
std::size_t AcquireSlot();
void ReleaseSlot(std::size_t slot);

// What every thread's table of caches can do with a cache without knowing its item type.
class CacheBase {
 public:
  constexpr CacheBase() = default;
  virtual ~CacheBase() = default;
  const void* owner = nullptr;
  // Set, under the store's lock, when the store is cleared or gone: the owning thread then renews
  // or replaces the cache on its next use. One flag, so that the hot path checks one word.
  std::atomic<bool> stale{false};

 protected:
  constexpr explicit CacheBase(bool isStale) : stale(isStale) {}
};

// Stands in every slot of a thread's array that holds no cache: always stale, so that finding a
// cache needs no null test.
class NoCache final : public CacheBase {
 public:
  constexpr NoCache() : CacheBase(true) {}
};
inline constinit NoCache noCache;

// The calling thread's caches of the first kThreadSlots stores, by slot: a plain thread-local
// array, so finding a cache is one load with no initialisation check. The caches themselves are
// owned by a table made on a thread's first use of any store and freed, each cache handing its
// objects back to its store, when the thread ends. Slot 0 is never a store's: stores numbered
// past the array look there, always find it stale, and find their caches in the table instead (a
// call instead of a load).
inline constexpr std::size_t kThreadSlots = 256;
constexpr std::array<CacheBase*, kThreadSlots> NoThreadCaches() {
  std::array<CacheBase*, kThreadSlots> caches{};
  caches.fill(&noCache);
  return caches;
}
inline constinit thread_local std::array<CacheBase*, kThreadSlots> threadCaches = NoThreadCaches();

// The slot of the thread-local array where a store numbered `slot` looks first.
constexpr std::size_t FastSlot(std::size_t slot) { return slot < kThreadSlots ? slot : 0; }

// The calling thread's cache in `slot`, or none.
CacheBase* OverflowCacheAt(std::size_t slot);

// Makes `cache` the calling thread's cache in `slot`, freeing the one there before (a cache of a
// store that is gone).
void SetThreadCache(std::size_t slot, std::unique_ptr<CacheBase> cache);

}  // namespace idle_store

// Aligned to a cache line of its own: every take and keep of every thread reads the store, and a
// neighbour written by some thread would make each of those reads a miss.
template <class Item>
class alignas(64) IdleStore {
 public:
  explicit IdleStore(std::size_t limit)
      : depot_(std::make_shared<Depot>(limit)),
        slot_(idle_store::AcquireSlot()),
        fastSlot_(idle_store::FastSlot(slot_)) {}
  ~IdleStore() {
    {
      std::lock_guard lock(depot_->mutex);
      depot_->closed = true;
      for (Cache* cache : depot_->caches) cache->stale.store(true, std::memory_order_relaxed);
    }
    idle_store::ReleaseSlot(slot_);
  }
  IdleStore(const IdleStore&) = delete;
  IdleStore& operator=(const IdleStore&) = delete;

  // The oldest idle object this thread may have, moved into `out`; false when there is none.
  // REQUIRES: `out` is empty (default-constructed or moved from and cleared).
  [[gnu::always_inline]] bool Take(Item& out) {
    Cache& cache = Mine();
    if (!cache.taken.Empty()) [[likely]] {
      cache.taken.Pop(out);
      return true;
    }
    if (cache.spilled == 0 && !cache.recycled.Empty()) [[likely]] {
      cache.recycled.Pop(out);
      return true;
    }
    return TakeSlowly(cache, out);
  }

  // Keeps `item` as idle, leaving `item` empty; false, with `item` untouched, when the store has
  // no room for it.
  [[gnu::always_inline]] bool Keep(Item& item) {
    Cache& cache = Mine();
    if (cache.IdleHere() < cache.permits && !cache.recycled.Full()) [[likely]] {
      cache.recycled.Push(item);
      return true;
    }
    return KeepSlowly(cache, item);
  }

  // Idle objects in the shared queue and in the caches of every thread.
  std::size_t IdleCount() const {
    std::lock_guard lock(depot_->mutex);
    std::size_t total = depot_->queue.size();
    for (const Cache* cache : depot_->caches) {
      if (cache->epoch == depot_->epoch) {
        total += cache->taken.SizeFromAnyThread() + cache->recycled.SizeFromAnyThread();
      }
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
      ++depot_->epoch;
      for (Cache* other : depot_->caches) other->stale.store(true, std::memory_order_relaxed);
      cache.Reset(depot_->epoch);
    }
    idle_store::DropAll(dropped);
  }

 private:
  struct Cache;

  // What the store shares with the caches of every thread; outlives the store while a cache
  // holds it.
  struct Depot {
    explicit Depot(std::size_t storeLimit) : limit(storeLimit) {}
    ~Depot() { idle_store::DropAll(queue); }
    // Written only under mutex, read without it: on a line of its own.
    alignas(64) std::atomic<std::size_t> queued{0};  // queue.size()
    alignas(64) mutable SpinLock mutex;
    // Guarded by mutex.
    std::uint64_t epoch = 0;  // advanced by Clear
    std::deque<Item> queue;   // oldest first
    std::size_t held = 0;    // permits of the caches of the current epoch
    bool closed = false;     // the store is gone
    std::vector<Cache*> caches;
    const std::size_t limit;
  };

  // One thread's idle objects of one store. Only that thread uses it, except that the sizes of
  // its runs are read by IdleCount and the fields marked so are guarded by the depot's mutex.
  struct alignas(64) Cache final : idle_store::CacheBase {
    idle_store::Run<Item> taken;     // from the shared queue, or older than all that is there
    idle_store::Run<Item> recycled;  // handed back here: younger than this thread's batches there
    // Idle objects this cache may hold; it holds a permit for each of them and keeps the rest
    // spare for objects to come (see ReturnSpare).
    std::size_t permits = 0;
    std::size_t spilled = 0;  // batches handed to the shared queue, perhaps still there
    std::uint64_t epoch = 0;  // the depot's epoch the permits belong to; guarded by mutex
    std::shared_ptr<Depot> depot;

    std::size_t IdleHere() const { return taken.Size() + recycled.Size(); }
    // Gives back the permits past two batches spare. REQUIRES: depot->mutex held.
    void ReturnSpare() {
      const std::size_t keep = IdleHere() + idle_store::kBatch;
      if (permits <= IdleHere() + 2 * idle_store::kBatch) return;
      if (epoch == depot->epoch) depot->held -= permits - keep;
      permits = keep;
    }
    // Drops the objects and permits of a past epoch. REQUIRES: depot->mutex held.
    void Reset(std::uint64_t current) {
      taken.Clear();
      recycled.Clear();
      permits = 0;
      spilled = 0;
      epoch = current;
      stale.store(false, std::memory_order_relaxed);
    }
    ~Cache() override {
      // The thread ends: its idle objects join the shared queue, its permits go back.
      std::lock_guard lock(depot->mutex);
      std::erase(depot->caches, this);
      if (depot->closed || epoch != depot->epoch) return;
      depot->held -= permits;
      while (!taken.Empty()) depot->queue.push_back(taken.PopOldest());
      while (!recycled.Empty()) depot->queue.push_back(recycled.PopOldest());
      depot->queued.store(depot->queue.size(), std::memory_order_relaxed);
    }
  };

  // The calling thread's cache of this store, made on first use.
  [[gnu::always_inline]] Cache& Mine() {
    idle_store::CacheBase* held = idle_store::threadCaches[fastSlot_];
    if (held->stale.load(std::memory_order_relaxed)) [[unlikely]] {
      return Renew(held);
    }
    return static_cast<Cache&>(*held);
  }

  // `held` is no cache, a cache of a store that is gone, or this store's cache from before a
  // Clear; for a store past the thread-local array, always no cache.
  [[gnu::noinline]] Cache& Renew(idle_store::CacheBase* held) {
    if (fastSlot_ == 0) {
      held = idle_store::OverflowCacheAt(slot_);
      if (held == nullptr) return Attach();
      if (held->owner == depot_.get() && !held->stale.load(std::memory_order_relaxed)) {
        return static_cast<Cache&>(*held);
      }
    }
    if (held == &idle_store::noCache || held->owner != depot_.get()) return Attach();
    auto& cache = static_cast<Cache&>(*held);
    std::lock_guard lock(depot_->mutex);
    cache.Reset(depot_->epoch);
    return cache;
  }

  Cache& Attach() {
    auto made = std::make_unique<Cache>();
    Cache& cache = *made;
    cache.owner = depot_.get();
    cache.depot = depot_;
    {
      std::lock_guard lock(depot_->mutex);
      cache.epoch = depot_->epoch;
      depot_->caches.push_back(&cache);
    }
    idle_store::SetThreadCache(slot_, std::move(made));
    return cache;
  }

  // Take when neither run can serve at once: this thread's own batches in the shared queue come
  // first, being older than what it recycled since; other threads' objects only once this thread
  // has none of its own, so that an object stays with the thread (and the core's cache) that
  // uses it instead of passing from thread to thread.
  [[gnu::noinline]] bool TakeSlowly(Cache& cache, Item& out) {
    const bool queued = depot_->queued.load(std::memory_order_relaxed) > 0;
    if ((cache.spilled > 0 || cache.recycled.Empty()) && queued && Refill(cache)) {
      cache.taken.Pop(out);
      return true;
    }
    if (!cache.recycled.Empty()) {
      cache.recycled.Pop(out);
      return true;
    }
    return false;
  }

  // Keep when the cache lacks a permit or room in its recycled run.
  [[gnu::noinline]] bool KeepSlowly(Cache& cache, Item& item) {
    if (cache.recycled.Full() &&
        (cache.spilled == 0 || depot_->queued.load(std::memory_order_relaxed) == 0)) {
      // None of this thread's batches is queued between the two runs, so the recycled objects
      // may follow the taken ones directly: room without the lock.
      while (!cache.taken.Full() && !cache.recycled.Empty()) {
        Item moved = cache.recycled.PopOldest();
        cache.taken.Push(moved);
      }
    }
    if (cache.IdleHere() >= cache.permits || cache.recycled.Full()) {
      if (!Exchange(cache)) return false;
    }
    cache.recycled.Push(item);
    return true;
  }

  // Moves up to a batch of the oldest queued objects into the cache. False when none were left.
  bool Refill(Cache& cache) {
    std::lock_guard lock(depot_->mutex);
    cache.ReturnSpare();
    std::size_t moved = 0;
    while (moved < idle_store::kBatch && !depot_->queue.empty() && !cache.taken.Full()) {
      cache.taken.Push(depot_->queue.front());
      depot_->queue.pop_front();
      ++moved;
    }
    depot_->queued.store(depot_->queue.size(), std::memory_order_relaxed);
    // The objects' permits now live in the cache.
    cache.permits += moved;
    depot_->held += moved;
    if (cache.spilled > 0) --cache.spilled;
    return moved > 0;
  }

  // Hands a full run of recycled objects to the shared queue and tops the cache's permits up.
  // False when the store has no permit left for one more object.
  bool Exchange(Cache& cache) {
    std::lock_guard lock(depot_->mutex);
    cache.ReturnSpare();
    if (cache.recycled.Full()) {
      const std::size_t handed = cache.recycled.Size();
      while (!cache.recycled.Empty()) depot_->queue.push_back(cache.recycled.PopOldest());
      depot_->queued.store(depot_->queue.size(), std::memory_order_relaxed);
      cache.permits -= handed;
      depot_->held -= handed;
      ++cache.spilled;
    }
    if (cache.IdleHere() >= cache.permits) {
      const std::size_t used = depot_->queue.size() + depot_->held;
      const std::size_t room = depot_->limit > used ? depot_->limit - used : 0;
      const std::size_t granted = std::min<std::size_t>(room, idle_store::kBatch);
      depot_->held += granted;
      cache.permits += granted;
    }
    return cache.IdleHere() < cache.permits;
  }

  std::shared_ptr<Depot> depot_;
  std::size_t slot_;
  std::size_t fastSlot_;
};

}  // namespace quill
