/*
 * Fills and clears the open-addressing table that Add and Find probe. While callers add no more
 * than `count` names, at least half the slots stay empty, so a probe ends.
 */
#include "platform/bundle/NameIndex.h"

#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>

namespace quill::platform {

uint64_t NameIndex::Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

void NameIndex::Reset(size_t count) {
  if (count >= std::numeric_limits<uint32_t>::max() / 2) throw std::length_error("too many names");
  // Power of two for `mask_`: 8 names take 16 slots, 9 take 32, 100 take 256.
  const size_t room = std::bit_ceil(std::max<size_t>(2 * count, 16));
  slots_.assign(room, Slot{});
  mask_ = room - 1;
  hashes_.clear();
  hashes_.reserve(count);
}

void NameIndex::Place(uint64_t hash, size_t position) {
  size_t at = hash & mask_;
  while (slots_[at].position != 0) at = (at + 1) & mask_;
  slots_[at] = Slot{static_cast<uint32_t>(position + 1), static_cast<uint32_t>(hash >> 32)};
}

void NameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  hashes_.clear();
  hashes_.shrink_to_fit();
  mask_ = 0;
}

}  // namespace quill::platform
