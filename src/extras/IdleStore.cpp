#include "extras/IdleStore.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <mutex>
#include <vector>

namespace quill::idle_store {
namespace {

struct Slots {
  std::mutex mutex;
  std::vector<std::size_t> free;  // guarded by mutex
  std::size_t next = 1;           // guarded by mutex; slot 0 is never a store's
};

// Never destroyed: stores may be destroyed by other static destructors at exit, in any order.
Slots& TheSlots() {
  static Slots* const slots = new Slots;
  return *slots;
}

}  // namespace

std::size_t AcquireSlot() {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.mutex);
  if (slots.free.empty()) return slots.next++;
  const std::size_t slot = slots.free.back();
  slots.free.pop_back();
  return slot;
}

void ReleaseSlot(std::size_t slot) {
  Slots& slots = TheSlots();
  std::lock_guard lock(slots.mutex);
  slots.free.push_back(slot);
}

namespace {

// Owns the calling thread's caches, by slot; made on the thread's first use of a store.
struct ThreadTable {
  std::vector<std::unique_ptr<CacheBase>> caches;
  ~ThreadTable() {
    // The caches hand their objects back to their stores here; none of that uses the table.
    std::vector<std::unique_ptr<CacheBase>> ending;
    ending.swap(caches);
    threadCaches.fill(&noCache);
  }
};

ThreadTable& Table() {
  thread_local ThreadTable table;
  return table;
}

}  // namespace

CacheBase* OverflowCacheAt(std::size_t slot) {
  ThreadTable& table = Table();
  return slot < table.caches.size() ? table.caches[slot].get() : nullptr;
}

void SetThreadCache(std::size_t slot, std::unique_ptr<CacheBase> cache) {
  ThreadTable& table = Table();
  if (slot >= table.caches.size()) table.caches.resize(std::max(slot + 1, 2 * table.caches.size()));
  std::unique_ptr<CacheBase> old = std::exchange(table.caches[slot], std::move(cache));
  if (FastSlot(slot) == slot) threadCaches[slot] = table.caches[slot].get();
  // `old`, a cache of a store that is gone, is freed here.
}

}  // namespace quill::idle_store
