#include "extras/StreamBufferPool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
#include <new>
#include <optional>

#include "extras/SpinLock.h"

namespace quill {
namespace {

constexpr int kMinClassBits = std::countr_zero(StreamBufferPool::kMinClassSize);
constexpr int kMaxClassBits = std::countr_zero(StreamBufferPool::kMaxClassSize);
constexpr std::size_t kClassCount = kMaxClassBits - kMinClassBits + 1;

constexpr std::size_t ClassSize(std::size_t index) { return StreamBufferPool::kMinClassSize << index; }

// Idle buffers a class may keep, worked out once (a division per recycled buffer is not cheap).
constexpr std::array<std::size_t, kClassCount> kClassLimits = [] {
  std::array<std::size_t, kClassCount> limits{};
  for (std::size_t i = 0; i < kClassCount; ++i) {
    std::size_t byBytes = StreamBufferPool::kMaxIdleBytesPerClass / ClassSize(i);
    limits[i] = std::min(StreamBufferPool::kMaxIdlePerClass, std::max<std::size_t>(byBytes, 1));
  }
  return limits;
}();

// Each class on its own cache line, so threads working in different classes do not slow each
// other down through a shared line. Idle buffers are swapped in and out of a row of slots, so
// taking or keeping one moves three pointers and never allocates or frees.
struct alignas(64) SizeClass {
  SpinLock mutex;
  // Guarded by mutex. [0, idleCount) hold idle buffers, the most recently recycled last; the
  // rest are empty. Made as long as the class's limit when the class first keeps a buffer.
  std::vector<ByteBuffer> slots;
  std::size_t idleCount = 0;
};

// Constant-initialised: usable at any time of the program's start, with no guard on each use.
constinit std::array<SizeClass, kClassCount> classes;

std::array<SizeClass, kClassCount>& Classes() { return classes; }

// The smallest class that holds `size` bytes; none above the largest class. REQUIRES: size > 0.
std::optional<std::size_t> ClassForRequest(std::size_t size) {
  if (size > StreamBufferPool::kMaxClassSize) return std::nullopt;
  if (size <= StreamBufferPool::kMinClassSize) return 0;
  return static_cast<std::size_t>(std::bit_width(size - 1) - kMinClassBits);
}

// The largest class not above `capacity`; none when the capacity fits no class.
std::optional<std::size_t> ClassForCapacity(std::size_t capacity) {
  if (capacity < StreamBufferPool::kMinClassSize) return std::nullopt;
  int bits = std::bit_width(capacity) - 1;
  if (bits > kMaxClassBits) return std::nullopt;
  return static_cast<std::size_t>(bits - kMinClassBits);
}

// Swaps an idle buffer of class `index`, still holding the bytes and length it was recycled
// with, into `buffer` (which is empty and without storage). False when the class has none.
[[gnu::always_inline]] inline bool TakeIdle(std::size_t index, ByteBuffer& buffer) noexcept {
  SizeClass& sizeClass = Classes()[index];
  std::lock_guard lock(sizeClass.mutex);
  if (sizeClass.idleCount == 0) return false;
  buffer.swap(sizeClass.slots[--sizeClass.idleCount]);
  return true;
}

// Gives `buffer` (an idle buffer shorter than `size`, or an empty one without storage) a length
// of `size`, zero-filled, with room for class `index` when it has one.
[[gnu::noinline]] void FillSlowly(std::optional<std::size_t> index, std::size_t size,
                                  ByteBuffer& buffer) {
  if (index && buffer.capacity() == 0) buffer.reserve(ClassSize(*index));
  // resize zero-fills only what it adds; the old bytes it keeps are zeroed here.
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  buffer.resize(size);
}

// Keeps `run` (buffers all of class `index`) as idle buffers, in order, under one lock, while the
// class has room, leaving empty buffers in their place; the rest are freed after the lock.
void KeepRun(std::size_t index, std::span<ByteBuffer> run) noexcept {
  SizeClass& sizeClass = Classes()[index];
  std::size_t kept = 0;
  {
    std::lock_guard lock(sizeClass.mutex);
    if (sizeClass.slots.empty()) {
      // Without memory for the slots the class keeps nothing.
      try {
        sizeClass.slots.resize(kClassLimits[index]);
      } catch (const std::bad_alloc&) {
      }
    }
    kept = std::min(run.size(), sizeClass.slots.size() - sizeClass.idleCount);
    // Kept with their old bytes and length: GetBuffer overwrites them anyway, and reusing a buffer
    // of the same length then costs no resizing.
    ByteBuffer* free = sizeClass.slots.data() + sizeClass.idleCount;
    for (std::size_t i = 0; i < kept; ++i) free[i].swap(run[i]);
    sizeClass.idleCount += kept;
  }
  for (std::size_t i = kept; i < run.size(); ++i) ByteBuffer().swap(run[i]);
}

}  // namespace

ByteBuffer StreamBufferPool::GetBuffer(std::size_t expectedSize) {
  ByteBuffer buffer;
  if (expectedSize == 0) return buffer;
  std::optional<std::size_t> index = ClassForRequest(expectedSize);
  if (index && TakeIdle(*index, buffer) && buffer.size() >= expectedSize) {
    // The usual case: an idle buffer at least as long as asked for, so it only shrinks.
    buffer.resize(expectedSize);
    std::fill_n(buffer.data(), expectedSize, std::uint8_t{0});
    return buffer;
  }
  FillSlowly(index, expectedSize, buffer);
  return buffer;
}

ByteBuffer StreamBufferPool::DeepCopy(std::span<const std::uint8_t> bytes) {
  ByteBuffer buffer;
  if (bytes.empty()) return buffer;
  std::optional<std::size_t> index = ClassForRequest(bytes.size());
  if (index && !TakeIdle(*index, buffer)) buffer.reserve(ClassSize(*index));
  buffer.assign(bytes.begin(), bytes.end());
  return buffer;
}

void StreamBufferPool::RecycleBuffer(ByteBuffer buffer) noexcept {
  RecycleBuffers(std::span<ByteBuffer>(&buffer, 1));
}

void StreamBufferPool::RecycleBuffers(std::span<ByteBuffer> buffers) noexcept {
  // Each run of neighbours of one class goes in under one lock: payloads of one message stream
  // are mostly of one size, so a whole batch usually takes one lock.
  std::size_t first = 0;
  while (first < buffers.size()) {
    std::optional<std::size_t> index = ClassForCapacity(buffers[first].capacity());
    if (!index) {
      ByteBuffer().swap(buffers[first++]);
      continue;
    }
    // Capacities of one class have the same highest bit.
    const auto bits = std::bit_width(buffers[first].capacity());
    std::size_t end = first + 1;
    while (end < buffers.size() && std::bit_width(buffers[end].capacity()) == bits) ++end;
    KeepRun(*index, buffers.subspan(first, end - first));
    first = end;
  }
}

std::size_t StreamBufferPool::IdleCount() {
  std::size_t total = 0;
  for (SizeClass& sizeClass : Classes()) {
    std::lock_guard lock(sizeClass.mutex);
    total += sizeClass.idleCount;
  }
  return total;
}

std::size_t StreamBufferPool::IdleCount(std::size_t expectedSize) {
  if (expectedSize == 0) return 0;
  std::optional<std::size_t> index = ClassForRequest(expectedSize);
  if (!index) return 0;
  SizeClass& sizeClass = Classes()[*index];
  std::lock_guard lock(sizeClass.mutex);
  return sizeClass.idleCount;
}

void StreamBufferPool::Clear() {
  for (SizeClass& sizeClass : Classes()) {
    std::vector<ByteBuffer> dropped;
    {
      std::lock_guard lock(sizeClass.mutex);
      dropped.swap(sizeClass.slots);
      sizeClass.idleCount = 0;
    }
  }
}

}  // namespace quill
