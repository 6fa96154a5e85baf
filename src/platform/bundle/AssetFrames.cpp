/*
 * Walks the frames listed in an asset's entry over its stored payload, and picks frame boundaries
 * for new content. CheckAssetFrames is meant to run before the output buffer is allocated;
 * DecompressAsset fills that buffer and tests the bounds again itself. Both need the frames to use
 * up the payload exactly. FrameCuts looks only at the raw content, with a rolling hash.
 */
#include "platform/bundle/AssetFrames.h"

#include <array>

#include "platform/bundle/Zstd.h"

namespace quill::platform {

namespace {

using namespace bundle_format;

BundleError Corrupt(const std::string& what) { return MakeBundleError(BundleErrorKind::Corrupt, what); }

// A fixed table of 256 pseudo-random words (splitmix64 from a fixed seed): part of the cuts, so it
// must never change.
constexpr std::array<uint64_t, 256> GearTable() {
  std::array<uint64_t, 256> table{};
  uint64_t state = 0x5175696c6c465241;
  for (uint64_t& word : table) {
    uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    word = z ^ (z >> 31);
  }
  return table;
}
constexpr std::array<uint64_t, 256> kGear = GearTable();
// A cut where the hash's low 20 bits are zero: on average 1 MiB past the shortest frame.
constexpr uint64_t kCutMask = (uint64_t{1} << 20) - 1;

}  // namespace

BundleStatus CheckAssetFrames(std::span<const uint8_t> stored, const AssetEntry& entry) {
  // An entry without a frame list has its whole payload as one zstd frame.
  if (entry.frames.empty()) return ZstdCheckFrame(stored, entry.rawSize);
  uint64_t at = 0;
  for (const AssetFrame& frame : entry.frames) {
    // `at` never passes stored.size(), so the subtraction cannot wrap: with 100 bytes stored and
    // `at` at 70, a frame of 40 fails because 30 are left.
    if (frame.storedSize > stored.size() - at) return Corrupt("zstd frames larger than the payload");
    if (auto status = ZstdCheckFrame(stored.subspan(at, frame.storedSize), frame.rawSize); !status) return status;
    at += frame.storedSize;
  }
  if (at != stored.size()) return Corrupt("bytes after the last zstd frame");
  return {};
}

BundleStatus DecompressAsset(std::span<const uint8_t> stored, const AssetEntry& entry, std::span<uint8_t> out) {
  if (out.size() != entry.rawSize) return Corrupt("output of another size than the asset");
  if (entry.frames.empty()) return ZstdDecompressExact(stored, out);
  uint64_t in = 0, written = 0;
  for (const AssetFrame& frame : entry.frames) {
    if (frame.storedSize > stored.size() - in) return Corrupt("zstd frames larger than the payload");
    if (frame.rawSize > out.size() - written) return Corrupt("zstd frames larger than the asset");
    if (auto status = ZstdDecompressExact(stored.subspan(in, frame.storedSize), out.subspan(written, frame.rawSize));
        !status) {
      return status;
    }
    in += frame.storedSize;
    written += frame.rawSize;
  }
  if (written != out.size() || in != stored.size()) return Corrupt("zstd frames smaller than the asset");
  return {};
}

std::vector<uint64_t> FrameCuts(std::span<const uint8_t> content) {
  std::vector<uint64_t> cuts;
  const uint64_t size = content.size();
  if (size <= kFrameMaxRaw) return {size};
  uint64_t start = 0;
  while (size - start > kFrameMaxRaw) {
    // A byte's share is shifted out of the 64-bit hash after 64 steps, so warming up on 64 bytes
    // gives the same value as hashing from further back.
    uint64_t hash = 0, at = start + kFrameMinRaw;
    const uint64_t limit = start + kFrameMaxRaw;
    // The hash over the bytes before the shortest cut, so a cut depends on content only.
    for (uint64_t i = at - 64; i < at; ++i) hash = (hash << 1) + kGear[content[i]];
    for (; at < limit; ++at) {
      hash = (hash << 1) + kGear[content[at]];
      if ((hash & kCutMask) == 0) {
        // The matching byte still belongs to this frame. Without a match `at` stops at `limit`,
        // giving a frame of kFrameMaxRaw.
        ++at;
        break;
      }
    }
    cuts.push_back(at);
    start = at;
  }
  // The tail is never empty, since each pass began with more than kFrameMaxRaw bytes left and took
  // at most that many.
  cuts.push_back(size);
  return cuts;
}

}  // namespace quill::platform
