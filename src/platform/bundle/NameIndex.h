#pragma once
// A read-only hash index from names to their positions in a list the caller owns (a manifest's
// bundle list), built once and probed without allocating.
//
// Each name's 64-bit hash is kept beside the index, so a caller that holds another list's hashes
// (another manifest's) looks names up without hashing them again. Slots hold the position and the
// hash's upper half, so a probe compares names only when those agree.
//
// Threads: built by one thread; once built, any number of threads may probe it.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quill::platform {

class NameIndex {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  static uint64_t Hash(std::string_view name);

  // Starts over, empty, with room for `count` names.
  void Reset(size_t count);
  // Adds `name` at the next position (0, 1, ...). False, with nothing added, when the name is
  // there already. REQUIRES: fewer than the `count` given to Reset have been added; `name` stays
  // valid and unchanged while the index is used (it is compared on probing through `nameAt`).
  template <class NameAt>
  bool Add(std::string_view name, NameAt&& nameAt) {
    return Add(name, Hash(name), nameAt);
  }
  // The same with `hash` = Hash(name) worked out before.
  template <class NameAt>
  bool Add(std::string_view name, uint64_t hash, NameAt&& nameAt) {
    if (Find(name, hash, nameAt) != npos) return false;
    Place(hash, hashes_.size());
    hashes_.push_back(hash);
    return true;
  }
  // Asks for the slot a name of `hash` goes to to be brought into the cache, so that adding a long
  // list, whose names land all over the index, does not wait on memory for each of them.
  void Prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & mask_]);
  }

  // The position of `name`, npos when it is not there. `hash` must be Hash(name); `nameAt(i)`
  // gives the name at position i.
  template <class NameAt>
  size_t Find(std::string_view name, uint64_t hash, NameAt&& nameAt) const {
    if (slots_.empty()) return npos;
    const uint32_t tag = static_cast<uint32_t>(hash >> 32);
    for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot slot = slots_[at];
      if (slot.position == 0) return npos;
      if (slot.tag == tag && nameAt(slot.position - 1) == name) return slot.position - 1;
    }
  }

  // Hash(name) of the name at `position`. REQUIRES: position < Size().
  uint64_t HashAt(size_t position) const { return hashes_[position]; }
  size_t Size() const { return hashes_.size(); }
  void Clear();

 private:
  struct Slot {
    uint32_t position = 0;  // the position + 1; 0 = empty
    uint32_t tag = 0;       // the upper half of the name's hash
  };

  void Place(uint64_t hash, size_t position);

  std::vector<Slot> slots_;  // a power of two, at least twice the names, so probes stay short
  size_t mask_ = 0;
  std::vector<uint64_t> hashes_;
};

}  // namespace quill::platform
