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
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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
  static ByteBuffer DeepCopy(std::span<const std::uint8_t> bytes);

  // Takes a buffer back. Its class is the largest class not above its capacity; a buffer whose
  // capacity fits no class (below kMinClassSize, or twice kMaxClassSize and more), or whose class
  // is full, is freed.
  static void RecycleBuffer(ByteBuffer buffer) noexcept;

  // RecycleBuffer for each of `buffers`, in order. Kept buffers are taken out of the span and the
  // others freed: every buffer is left empty and without storage.
  static void RecycleBuffers(std::span<ByteBuffer> buffers) noexcept;

  // Idle buffers over all classes, and in the class that serves a request of `expectedSize`.
  static std::size_t IdleCount();
  static std::size_t IdleCount(std::size_t expectedSize);

  // Frees every idle buffer.
  static void Clear();
};

}  // namespace quill
