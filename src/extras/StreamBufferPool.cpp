#include "extras/StreamBufferPool.h"

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>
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
// other down through a shared line.
struct alignas(64) SizeClass {
  SpinLock mutex;
  std::vector<ByteBuffer> idle;  // guarded by mutex; the most recently recycled last
};

std::array<SizeClass, kClassCount>& Classes() {
  static std::array<SizeClass, kClassCount> classes;
  return classes;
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

// An empty buffer with room for the whole class: an idle one when there is one.
ByteBuffer Take(std::size_t index) {
  SizeClass& sizeClass = Classes()[index];
  {
    std::lock_guard lock(sizeClass.mutex);
    if (!sizeClass.idle.empty()) {
      ByteBuffer buffer = std::move(sizeClass.idle.back());
      sizeClass.idle.pop_back();
      return buffer;
    }
  }
  ByteBuffer buffer;
  buffer.reserve(ClassSize(index));
  return buffer;
}

}  // namespace

ByteBuffer StreamBufferPool::GetBuffer(std::size_t expectedSize) {
  if (expectedSize == 0) return {};
  std::optional<std::size_t> index = ClassForRequest(expectedSize);
  if (!index) return ByteBuffer(expectedSize);
  ByteBuffer buffer = Take(*index);
  buffer.resize(expectedSize);
  return buffer;
}

ByteBuffer StreamBufferPool::DeepCopy(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  std::optional<std::size_t> index = ClassForRequest(bytes.size());
  if (!index) return ByteBuffer(bytes.begin(), bytes.end());
  ByteBuffer buffer = Take(*index);
  buffer.assign(bytes.begin(), bytes.end());
  return buffer;
}

void StreamBufferPool::RecycleBuffer(ByteBuffer buffer) {
  std::optional<std::size_t> index = ClassForCapacity(buffer.capacity());
  if (!index) return;
  buffer.clear();
  SizeClass& sizeClass = Classes()[*index];
  std::lock_guard lock(sizeClass.mutex);
  if (sizeClass.idle.size() < kClassLimits[*index]) sizeClass.idle.push_back(std::move(buffer));
  // A buffer that did not fit is freed on return, after the lock is released.
}

std::size_t StreamBufferPool::IdleCount() {
  std::size_t total = 0;
  for (SizeClass& sizeClass : Classes()) {
    std::lock_guard lock(sizeClass.mutex);
    total += sizeClass.idle.size();
  }
  return total;
}

std::size_t StreamBufferPool::IdleCount(std::size_t expectedSize) {
  if (expectedSize == 0) return 0;
  std::optional<std::size_t> index = ClassForRequest(expectedSize);
  if (!index) return 0;
  SizeClass& sizeClass = Classes()[*index];
  std::lock_guard lock(sizeClass.mutex);
  return sizeClass.idle.size();
}

void StreamBufferPool::Clear() {
  for (SizeClass& sizeClass : Classes()) {
    std::vector<ByteBuffer> dropped;
    {
      std::lock_guard lock(sizeClass.mutex);
      dropped.swap(sizeClass.idle);
    }
  }
}

}  // namespace quill
