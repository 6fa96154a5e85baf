#pragma once
// The local copy the patch targets rebuild from: 256 text lines "asset <n> of the base bundle\n".
// scripts/fuzz-seeds.sh writes the same bytes to make the patch seeds against it.
#include <cstdint>
#include <string>
#include <vector>

namespace quill::fuzz {

inline std::vector<uint8_t> PatchBase() {
  std::string text;
  for (int n = 0; n < 256; ++n) text += "asset " + std::to_string(n) + " of the base bundle\n";
  return {text.begin(), text.end()};
}

// A patch input is the size of the bundle it rebuilds (4 bytes, little-endian, at most
// kMaxPatchTarget) followed by the patch file.
inline constexpr uint32_t kMaxPatchTarget = 1 << 20;

inline uint32_t PatchTargetSize(const uint8_t* data) {
  const uint32_t size = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  return size % (kMaxPatchTarget + 1);
}

}  // namespace quill::fuzz
