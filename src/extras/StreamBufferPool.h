#pragma once
// Pooled byte buffers for message payloads, so decoding a stream of messages does not allocate a
// fresh array for every byte field.
//
// Buffers are grouped by size class: powers of two from kMinClassSize to kMaxClassSize. A buffer
// handed out has exactly the requested length and a capacity of at least its class size; a
// request above kMaxClassSize gets a plain buffer of its own that the pool never keeps. Each class
// keeps at most kMaxIdlePerClass idle buffers and at most kMaxIdleBytesPerClass idle bytes; what
// does not fit is freed.
//
// Ownership: a returned buffer belongs to the caller, who may hand it back with RecycleBuffer
// (once) or simply let it go. A recycled buffer's old contents are never visible again: every
// buffer is handed out either zero-filled (GetBuffer) or overwritten (DeepCopy).
//
// Threads: every operation may be called from any thread. Each thread keeps idle buffers of every
// class in a cache of its own, taken and refilled without a lock (see IdleStore).
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "extras/IdleStore.h"

namespace quill {

using ByteBuffer = std::vector<std::uint8_t>;

class StreamBufferPool {
 public:
  static constexpr std::size_t kMinClassSize = 64;
  static constexpr std::size_t kMaxClassSize = std::size_t{1} << 20;
  static constexpr std::size_t kMaxIdlePerClass = 1024;
  static constexpr std::size_t kMaxIdleBytesPerClass = std::size_t{1} << 20;

  StreamBufferPool() = delete;

  // A zero-filled buffer of `expectedSize` bytes; 0 gives an empty buffer without storage.
  static ByteBuffer GetBuffer(std::size_t expectedSize);

  // A pooled buffer of the same length holding a copy of `bytes`.
  // Inline, as is RecycleBuffer: a decoder copies and a recycled record returns one buffer per
  // byte field.
  [[gnu::always_inline]] static ByteBuffer DeepCopy(std::span<const std::uint8_t> bytes) {
    ByteBuffer buffer;
    if (bytes.empty()) return buffer;
    std::optional<std::size_t> index = ClassForRequest(bytes.size());
    if (index && TakeIdle(*index, buffer) && buffer.size() == bytes.size()) [[likely]] {
      // The usual case: a buffer of the same length, reused as it is.
      std::memcpy(buffer.data(), bytes.data(), bytes.size());
      return buffer;
    }
    CopySlowly(index, bytes, buffer);
    return buffer;
  }

  // Takes a buffer back. Its class is the largest class not above its capacity; a buffer whose
  // capacity fits no class (below kMinClassSize, or twice kMaxClassSize and more), or whose class
  // is full, is freed.
  static void RecycleBuffer(ByteBuffer buffer) noexcept { RecycleOne(buffer); }

  // RecycleBuffer for each of `buffers`, in order. Kept buffers are taken out of the span and the
  // others freed: every buffer is left empty and without storage.
  static void RecycleBuffers(std::span<ByteBuffer> buffers) noexcept;

  // Idle buffers over all classes, and in the class that serves a request of `expectedSize`.
  static std::size_t IdleCount();
  static std::size_t IdleCount(std::size_t expectedSize);

  // Frees every idle buffer.
  static void Clear();

 private:
  static constexpr int kMinClassBits = std::countr_zero(kMinClassSize);
  static constexpr int kMaxClassBits = std::countr_zero(kMaxClassSize);
  static constexpr std::size_t kClassCount = kMaxClassBits - kMinClassBits + 1;

  static constexpr std::size_t ClassSize(std::size_t index) { return kMinClassSize << index; }

  // Idle buffers class `index` may keep.
  static constexpr std::size_t ClassLimit(std::size_t index) {
    const std::size_t byBytes = kMaxIdleBytesPerClass / ClassSize(index);
    return std::min(kMaxIdlePerClass, std::max<std::size_t>(byBytes, 1));
  }

  // One store of idle buffers per class, each on a cache line of its own. Idle buffers keep the
  // bytes and length they were recycled with: GetBuffer overwrites them anyway, and reusing a
  // buffer of the same length then costs no resizing.
  class ClassStores {
   public:
    ClassStores() : ClassStores(std::make_index_sequence<kClassCount>()) {}
    IdleStore<ByteBuffer>& operator[](std::size_t index) { return stores_[index]; }

   private:
    template <std::size_t... I>
    explicit ClassStores(std::index_sequence<I...>)
        : stores_{IdleStore<ByteBuffer>(ClassLimit(I))...} {}

    std::array<IdleStore<ByteBuffer>, kClassCount> stores_;
  };

  // Made on first use, so that buffers may be pooled at any time of the program's start.
  [[gnu::always_inline]] static IdleStore<ByteBuffer>& Store(std::size_t index) {
    static ClassStores stores;
    return stores[index];
  }

  // The smallest class that holds `size` bytes; none above the largest class. REQUIRES: size > 0.
  static std::optional<std::size_t> ClassForRequest(std::size_t size) {
    if (size > kMaxClassSize) return std::nullopt;
    if (size <= kMinClassSize) return 0;
    return static_cast<std::size_t>(std::bit_width(size - 1) - kMinClassBits);
  }

  // The largest class not above `capacity`; none when the capacity fits no class.
  static std::optional<std::size_t> ClassForCapacity(std::size_t capacity) {
    if (capacity < kMinClassSize) return std::nullopt;
    const int bits = std::bit_width(capacity) - 1;
    if (bits > kMaxClassBits) return std::nullopt;
    return static_cast<std::size_t>(bits - kMinClassBits);
  }

  // Moves an idle buffer of class `index`, still holding the bytes and length it was recycled
  // with, into `buffer` (which is empty and without storage). False when the class has none.
  [[gnu::always_inline]] static bool TakeIdle(std::size_t index, ByteBuffer& buffer) noexcept {
    try {
      return Store(index).Take(buffer);
    } catch (const std::bad_alloc&) {  // no memory for this thread's cache: a fresh buffer
      return false;
    }
  }

  // RecycleBuffer for one buffer: kept as idle in its class while the class has room, else freed;
  // either way `buffer` is left empty and without storage.
  [[gnu::always_inline]] static void RecycleOne(ByteBuffer& buffer) noexcept {
    std::optional<std::size_t> index = ClassForCapacity(buffer.capacity());
    bool kept = false;
    if (index) [[likely]] {
      try {
        kept = Store(*index).Keep(buffer);
      } catch (const std::bad_alloc&) {  // no memory for this thread's cache: the buffer is freed
      }
    }
    if (!kept) [[unlikely]] ByteBuffer().swap(buffer);
  }

  // DeepCopy into an idle buffer of another length, or into an empty one without storage.
  static void CopySlowly(std::optional<std::size_t> index, std::span<const std::uint8_t> bytes,
                         ByteBuffer& buffer);
  // GetBuffer when no idle buffer is long enough (see the .cpp).
  static void FillSlowly(std::optional<std::size_t> index, std::size_t size, ByteBuffer& buffer);
};

}  // namespace quill
