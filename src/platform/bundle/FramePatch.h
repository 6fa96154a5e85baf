#pragma once
// Frame patches: a bundle patch made piece by piece. A bundle file is a header with its index
// followed by each asset's stored bytes (each zstd frame of a compressed asset); a patch copies
// every piece the base holds unchanged and carries only the others, each compressed with the
// base's piece of the same name as its reference. So one changed asset costs about its own stored
// size, however large the bundle and whatever its compression.
//
// Patch file, little-endian:
//   header (32 bytes)
//     0  magic       8 bytes "QFPATCH\0"
//     8  version     u16 = 1
//    10  flags       u16 = 0 (reserved)
//    12  opCount     u32
//    16  targetSize  u64  bytes of the bundle the patch rebuilds
//    24  baseSize    u64  bytes of the base it applies to
//   ops, opCount of them, writing the target from its first byte to its last:
//     kind u8 = 1 (copy): baseOffset u64, length u64 — base bytes [baseOffset, baseOffset + length)
//     kind u8 = 2 (data): length u64, refOffset u64, refLength u64, frameSize u64, then a zstd
//       frame (content size and checksum recorded) of `length` bytes, made with the base bytes
//       [refOffset, refOffset + refLength) as its reference (refLength 0: none)
//   nothing follows.
// Applying checks every range against the base and the output before it copies or decodes, so
// a damaged patch fails without writing past its output; the caller checks the rebuilt file's
// SHA-256 as it checks any download.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

namespace frame_patch_format {
inline constexpr uint8_t kMagic[8] = {'Q', 'F', 'P', 'A', 'T', 'C', 'H', 0};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 32;
inline constexpr uint8_t kCopy = 1;
inline constexpr uint8_t kData = 2;
}  // namespace frame_patch_format

// One stretch of a bundle file: its header and index (name ""), or one asset's stored bytes or
// one frame of them (the asset's name, and "#<n>" after it for frames past the first).
struct BundlePiece {
  std::string name;
  uint64_t offset = 0;
  uint64_t size = 0;
};

// The pieces of `file` in file order, covering it whole; a file that is not a bundle this shell
// reads is one piece of its own.
std::vector<BundlePiece> BundlePieces(std::span<const uint8_t> file);

// A patch from `base` to `target` worked out but not yet compressed: the copies are settled, and
// each piece to carry is a job for Compress, which may run on several threads at once (one call
// per job). Encode then gives the patch file.
class FramePatchPlan {
 public:
  // REQUIRES: base and target outlive the plan.
  FramePatchPlan(std::span<const uint8_t> base, std::span<const uint8_t> target);

  size_t JobCount() const { return jobs_.size(); }
  // Bytes of target that job `job` carries (for scheduling and progress).
  uint64_t JobBytes(size_t job) const { return ops_[jobs_[job]].length; }
  // Compresses the piece at `level`, or at a fast level when that already shows that it hardly
  // shrinks (a picture or a zstd frame whose reference shares nothing with it).
  BundleStatus Compress(size_t job, int level);
  // The patch file; REQUIRES: every job compressed successfully.
  std::vector<uint8_t> Encode() const;
  // Bytes of target the patch copies from its base.
  uint64_t CopiedBytes() const { return copied_; }

 private:
  struct Op {
    uint8_t kind = 0;
    uint64_t offset = 0;  // copy: in the base; data: in the target
    uint64_t length = 0;
    uint64_t refOffset = 0, refLength = 0;  // data: the reference in the base
    std::vector<uint8_t> frame;             // data: once compressed
  };

  std::span<const uint8_t> base_, target_;
  std::vector<Op> ops_;
  std::vector<size_t> jobs_;  // the data ops, by position in ops_
  uint64_t copied_ = 0;
};

// Rebuilds the target of `patch` from `base` into `output`, which must be exactly the target size
// the patch records (and the caller expects). A damaged patch, another base or another size is an
// error and nothing is written past `output`.
BundleStatus ApplyFramePatch(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                             std::span<uint8_t> output);

// A patch file of either format (see PatchFormat) applied as ZstdApplyPatch or ApplyFramePatch do.
BundleStatus ApplyPatchFile(PatchFormat format, std::span<const uint8_t> base, std::span<const uint8_t> patch,
                            std::span<uint8_t> output);

}  // namespace quill::platform
