#pragma once
// The zstd frames of one stored asset (see BundleFormat.h): checking them before anything is
// allocated, decompressing them, and, for writers, where to cut a large asset into frames.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

// Checks that `stored` (the entry's payload) is exactly the entry's frames, each a complete zstd
// frame of its recorded size that can hold that much (ZstdCheckFrame), so a small damaged payload
// cannot ask for a large buffer.
BundleStatus CheckAssetFrames(std::span<const uint8_t> stored, const AssetEntry& entry);

// Decompresses a zstd entry's payload into `out`, which must be entry.rawSize bytes. Each frame is
// checked as it comes (ZstdDecompressExact); a damaged one fails without writing past `out`.
BundleStatus DecompressAsset(std::span<const uint8_t> stored, const AssetEntry& entry, std::span<uint8_t> out);

// Where a writer cuts `content` into frames: the end offset of each frame, the last being
// content.size(). One frame for content up to kFrameMaxRaw; above it, cuts chosen by the content
// itself (a rolling hash of the last bytes), so that an insertion or a deletion moves the cuts near
// it only and the other frames stay byte for byte the same.
std::vector<uint64_t> FrameCuts(std::span<const uint8_t> content);

}  // namespace quill::platform
