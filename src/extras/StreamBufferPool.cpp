#include "extras/StreamBufferPool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "extras/IdleStore.h"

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

// One store of idle buffers per class, each on a cache line of its own. Idle buffers keep the
// bytes and length they were recycled with: GetBuffer overwrites them anyway, and reusing a buffer
// of the same length then costs no resizing.
class ClassStores {
 public:
  ClassStores() : ClassStores(std::make_index_sequence<kClassCount>()) {}
  IdleStore<ByteBuffer>& operator[](std::size_t index) { return stores_[index]; }

 private:
  template <std::size_t... I>
  explicit ClassStores(std::index_sequence<I...>) : stores_{IdleStore<ByteBuffer>(kClassLimits[I])...} {}

  std::array<IdleStore<ByteBuffer>, kClassCount> stores_;
};

// Made on first use, so that buffers may be pooled at any time of the program's start.
[[gnu::always_inline]] inline IdleStore<ByteBuffer>& Store(std::size_t index) {
  static ClassStores stores;
  return stores[index];
}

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

// Moves an idle buffer of class `index`, still holding the bytes and length it was recycled with,
// into `buffer` (which is empty and without storage). False when the class has none.
[[gnu::always_inline]] inline bool TakeIdle(std::size_t index, ByteBuffer& buffer) noexcept {
  try {
    return Store(index).Take(buffer);
  } catch (const std::bad_alloc&) {  // no memory for this thread's cache: a fresh buffer
    return false;
  }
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

// Keeps `buffer` as an idle buffer of class `index` while the class has room, else frees it;
// either way `buffer` is left empty and without storage.
[[gnu::always_inline]] inline void Keep(std::size_t index, ByteBuffer& buffer) noexcept {
  bool kept = false;
  try {
    kept = Store(index).Keep(buffer);
  } catch (const std::bad_alloc&) {  // no memory for this thread's cache: the buffer is freed
  }
  if (!kept) ByteBuffer().swap(buffer);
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

namespace {

// RecycleBuffer for one buffer, left empty and without storage.
[[gnu::always_inline]] inline void RecycleOne(ByteBuffer& buffer) noexcept {
  std::optional<std::size_t> index = ClassForCapacity(buffer.capacity());
  if (index) [[likely]] {
    Keep(*index, buffer);
  } else {
    ByteBuffer().swap(buffer);
  }
}

}  // namespace

void StreamBufferPool::RecycleBuffer(ByteBuffer buffer) noexcept { RecycleOne(buffer); }

void StreamBufferPool::RecycleBuffers(std::span<ByteBuffer> buffers) noexcept {
  for (ByteBuffer& buffer : buffers) RecycleOne(buffer);
}

std::size_t StreamBufferPool::IdleCount() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < kClassCount; ++i) total += Store(i).IdleCount();
  return total;
}

std::size_t StreamBufferPool::IdleCount(std::size_t expectedSize) {
  if (expectedSize == 0) return 0;
  std::optional<std::size_t> index = ClassForRequest(expectedSize);
  return index ? Store(*index).IdleCount() : 0;
}

void StreamBufferPool::Clear() {
  for (std::size_t i = 0; i < kClassCount; ++i) Store(i).Clear();
}

}  // namespace quill
