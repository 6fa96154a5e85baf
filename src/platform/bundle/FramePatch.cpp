#include "platform/bundle/FramePatch.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/ByteReader.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {

namespace {

using namespace frame_patch_format;

BundleError Bad(const std::string& what) {
  return MakeBundleError(BundleErrorKind::BadFormat, "frame patch: " + what);
}

std::span<const uint8_t> Slice(std::span<const uint8_t> bytes, uint64_t offset, uint64_t size) {
  return bytes.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
}

uint64_t HashOf(std::span<const uint8_t> bytes) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The base's pieces by content and by name.
struct BasePieces {
  std::unordered_multimap<uint64_t, const BundlePiece*> byContent;
  std::unordered_map<std::string_view, const BundlePiece*> byName;
};

BasePieces IndexBase(std::span<const uint8_t> base, const std::vector<BundlePiece>& pieces) {
  BasePieces index;
  for (const BundlePiece& piece : pieces) {
    index.byContent.emplace(HashOf(Slice(base, piece.offset, piece.size)), &piece);
    index.byName.emplace(piece.name, &piece);
  }
  return index;
}

// The base piece holding exactly `bytes`, null when there is none.
const BundlePiece* SameContent(const BasePieces& index, std::span<const uint8_t> base,
                               std::span<const uint8_t> bytes) {
  auto [first, last] = index.byContent.equal_range(HashOf(bytes));
  for (auto it = first; it != last; ++it) {
    const BundlePiece& piece = *it->second;
    if (piece.size == bytes.size() && std::memcmp(base.data() + piece.offset, bytes.data(), bytes.size()) == 0) {
      return &piece;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<BundlePiece> BundlePieces(std::span<const uint8_t> file) {
  auto layout = Bundle::ReadLayout(file);
  if (!layout) return {BundlePiece{"", 0, file.size()}};
  std::vector<BundlePiece> pieces{{"", 0, layout->payloadStart}};
  for (const AssetEntry& entry : layout->entries) {
    uint64_t offset = layout->payloadStart + entry.offset;
    if (entry.frames.size() <= 1) {
      pieces.push_back(BundlePiece{entry.name, offset, entry.storedSize});
      continue;
    }
    for (size_t f = 0; f < entry.frames.size(); ++f) {
      pieces.push_back(BundlePiece{f == 0 ? entry.name : entry.name + "#" + std::to_string(f), offset,
                                   entry.frames[f].storedSize});
      offset += entry.frames[f].storedSize;
    }
  }
  return pieces;
}

FramePatchPlan::FramePatchPlan(std::span<const uint8_t> base, std::span<const uint8_t> target)
    : base_(base), target_(target) {
  const std::vector<BundlePiece> basePieces = BundlePieces(base);
  const BasePieces index = IndexBase(base, basePieces);
  for (const BundlePiece& piece : BundlePieces(target)) {
    if (piece.size == 0) continue;
    const std::span<const uint8_t> bytes = Slice(target, piece.offset, piece.size);
    if (const BundlePiece* same = SameContent(index, base, bytes)) {
      copied_ += piece.size;
      Op* last = ops_.empty() ? nullptr : &ops_.back();
      if (last && last->kind == kCopy && last->offset + last->length == same->offset) {
        last->length += piece.size;  // the base holds these pieces in this order too
      } else {
        ops_.push_back(Op{kCopy, same->offset, piece.size, 0, 0, {}});
      }
      continue;
    }
    Op op{kData, piece.offset, piece.size, 0, 0, {}};
    if (auto named = index.byName.find(piece.name); named != index.byName.end()) {
      op.refOffset = named->second->offset;
      op.refLength = named->second->size;
    }
    jobs_.push_back(ops_.size());
    ops_.push_back(std::move(op));
  }
}

namespace {
// A first try at a fast level tells pieces that nothing shrinks (a picture, a zstd frame, with a
// reference that shares nothing) from those worth the slow level: below this share of their size.
constexpr int kProbeLevel = 3;
constexpr double kWorthShare = 0.9;
}  // namespace

BundleStatus FramePatchPlan::Compress(size_t job, int level) {
  Op& op = ops_[jobs_[job]];
  const std::span<const uint8_t> bytes = Slice(target_, op.offset, op.length);
  const auto compress = [&](int at) {
    return op.refLength > 0 ? ZstdCreatePatch(Slice(base_, op.refOffset, op.refLength), bytes, at)
                            : ZstdCompress(bytes, at);
  };
  auto frame = compress(std::min(level, kProbeLevel));
  if (!frame) return frame.Error();
  if (level > kProbeLevel && static_cast<double>(frame->size()) < kWorthShare * static_cast<double>(bytes.size())) {
    frame = compress(level);
    if (!frame) return frame.Error();
  }
  op.frame = std::move(*frame);
  return {};
}

std::vector<uint8_t> FramePatchPlan::Encode() const {
  std::vector<uint8_t> out(std::begin(kMagic), std::end(kMagic));
  AppendLittleEndian(out, kVersion);
  AppendLittleEndian(out, uint16_t{0});
  AppendLittleEndian(out, static_cast<uint32_t>(ops_.size()));
  AppendLittleEndian(out, static_cast<uint64_t>(target_.size()));
  AppendLittleEndian(out, static_cast<uint64_t>(base_.size()));
  for (const Op& op : ops_) {
    AppendLittleEndian(out, op.kind);
    if (op.kind == kCopy) {
      AppendLittleEndian(out, op.offset);
      AppendLittleEndian(out, op.length);
      continue;
    }
    AppendLittleEndian(out, op.length);
    AppendLittleEndian(out, op.refOffset);
    AppendLittleEndian(out, op.refLength);
    AppendLittleEndian(out, static_cast<uint64_t>(op.frame.size()));
    out.insert(out.end(), op.frame.begin(), op.frame.end());
  }
  return out;
}

namespace {

struct PatchHeader {
  uint32_t opCount = 0;
  uint64_t targetSize = 0, baseSize = 0;
};

BundleResult<PatchHeader> ReadHeader(ByteReader& in) {
  std::span<const uint8_t> magic;
  uint16_t version = 0, flags = 0;
  PatchHeader h;
  if (!in.ReadBytes(sizeof kMagic, magic) || !in.ReadU16(version) || !in.ReadU16(flags) ||
      !in.ReadU32(h.opCount) || !in.ReadU64(h.targetSize) || !in.ReadU64(h.baseSize)) {
    return MakeBundleError(BundleErrorKind::Truncated, "frame patch: shorter than its header");
  }
  if (std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0) return Bad("bad magic");
  if (version != kVersion) return Bad("unsupported version " + std::to_string(version));
  if (flags != 0) return Bad("unknown flags");
  return h;
}

bool Within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// One op at the cursor, written to output at `at`, which it moves on.
BundleStatus ApplyOp(ByteReader& in, std::span<const uint8_t> base, std::span<uint8_t> output, uint64_t& at) {
  uint8_t kind = 0;
  uint64_t first = 0, length = 0;
  if (!in.ReadU8(kind) || !in.ReadU64(first)) {
    return MakeBundleError(BundleErrorKind::Truncated, "frame patch: op cut off");
  }
  if (kind == kCopy) {
    if (!in.ReadU64(length)) return MakeBundleError(BundleErrorKind::Truncated, "frame patch: copy cut off");
    if (!Within(first, length, base.size())) return Bad("copy outside the base");
    if (!Within(at, length, output.size())) return Bad("copy past the target's size");
    std::memcpy(output.data() + at, base.data() + first, static_cast<size_t>(length));
    at += length;
    return {};
  }
  if (kind != kData) return Bad("unknown op " + std::to_string(kind));
  uint64_t refOffset = 0, refLength = 0, frameSize = 0;
  std::span<const uint8_t> frame;
  length = first;
  if (!in.ReadU64(refOffset) || !in.ReadU64(refLength) || !in.ReadU64(frameSize) ||
      frameSize > in.Remaining() || !in.ReadBytes(static_cast<size_t>(frameSize), frame)) {
    return MakeBundleError(BundleErrorKind::Truncated, "frame patch: data cut off");
  }
  if (!Within(refOffset, refLength, base.size())) return Bad("reference outside the base");
  if (!Within(at, length, output.size())) return Bad("data past the target's size");
  const std::span<uint8_t> out = output.subspan(static_cast<size_t>(at), static_cast<size_t>(length));
  const BundleStatus status = refLength > 0 ? ZstdApplyPatch(Slice(base, refOffset, refLength), frame, out)
                                            : ZstdDecompressExact(frame, out);
  if (!status) return MakeBundleError(status.Error().kind, "frame patch: " + status.Error().message);
  at += length;
  return {};
}

}  // namespace

BundleStatus ApplyFramePatch(std::span<const uint8_t> base, std::span<const uint8_t> patch,
                             std::span<uint8_t> output) {
  ByteReader in(patch);
  auto header = ReadHeader(in);
  if (!header) return header.Error();
  if (header->baseSize != base.size()) {
    return MakeBundleError(BundleErrorKind::Corrupt, "frame patch: made for another base");
  }
  if (header->targetSize != output.size()) return Bad("rebuilds another size than expected");
  uint64_t at = 0;
  for (uint32_t i = 0; i < header->opCount; ++i) {
    if (auto status = ApplyOp(in, base, output, at); !status) return status;
  }
  if (at != output.size()) return Bad("ops end before the target does");
  if (!in.AtEnd()) return Bad("bytes after the last op");
  return {};
}

BundleStatus ApplyPatchFile(PatchFormat format, std::span<const uint8_t> base, std::span<const uint8_t> patch,
                            std::span<uint8_t> output) {
  return format == PatchFormat::Frames ? ApplyFramePatch(base, patch, output) : ZstdApplyPatch(base, patch, output);
}

}  // namespace quill::platform
