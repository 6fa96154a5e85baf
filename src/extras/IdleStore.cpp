#include "extras/IdleStore.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quill::idle_store {
namespace {

struct Slots {
  std::mutex mutex;
  std::vector<std::size_t> free;  // guarded by mutex
  std::size_t next = 0;           // guarded by mutex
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

// Owns the calling thread's table; made on the thread's first use of a store.
struct ThreadTable {
  std::vector<std::unique_ptr<CacheBase>> caches;
  ~ThreadTable() {
    // The caches hand their objects back to their stores here; none of that uses the table.
    std::vector<std::unique_ptr<CacheBase>> ending;
    ending.swap(caches);
    threadCaches = nullptr;
    threadCacheCount = 0;
  }
};

}  // namespace

std::unique_ptr<CacheBase>& GrowThreadCaches(std::size_t slot) {
  thread_local ThreadTable table;
  if (slot >= table.caches.size()) table.caches.resize(std::max(slot + 1, 2 * table.caches.size()));
  threadCaches = table.caches.data();
  threadCacheCount = table.caches.size();
  return table.caches[slot];
}

}  // namespace quill::idle_store
