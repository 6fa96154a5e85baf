#include "extras/StreamBufferPool.h"

#include <algorithm>
#include <optional>

namespace quill {

// Gives `buffer` (an idle buffer shorter than `size`, or an empty one without storage) a length of
// `size`, zero-filled, with room for class `index` when it has one.
[[gnu::noinline]] void StreamBufferPool::FillSlowly(std::optional<std::size_t> index,
                                                    std::size_t size, ByteBuffer& buffer) {
  if (index && buffer.capacity() == 0) buffer.reserve(ClassSize(*index));
  // resize zero-fills only what it adds; the old bytes it keeps are zeroed here.
  std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
  buffer.resize(size);
}

[[gnu::noinline]] void StreamBufferPool::CopySlowly(std::optional<std::size_t> index,
                                                    std::span<const std::uint8_t> bytes,
                                                    ByteBuffer& buffer) {
  if (index && buffer.capacity() == 0) buffer.reserve(ClassSize(*index));
  buffer.assign(bytes.begin(), bytes.end());
}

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
