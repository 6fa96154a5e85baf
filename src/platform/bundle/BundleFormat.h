#pragma once
// The bundle file format, versions 1 and 2. All integers are little-endian.
//
//   header (64 bytes)
//     0  magic        8 bytes "QBUNDLE\0"
//     8  version      u16  = 1 or 2
//    10  flags        u16  = 0 (reserved)
//    12  assetCount   u32
//    16  indexSize    u64  bytes of the index that follows the header
//    24  payloadSize  u64  bytes of the payload region that follows the index
//    32  indexDigest  32 bytes: SHA-256 of header bytes 0..31 followed by the whole index
//   index: assetCount entries
//     nameLength u16 (1..kMaxNameLength), name (UTF-8 engine asset name, no NUL),
//     type u8 (AssetType), compression u8 (Compression), reserved u16 = 0,
//     offset u64 (from the start of the payload region), storedSize u64, rawSize u64,
//     version 2 only: frameCount u32, then frameCount times (rawSize u32, storedSize u32)
//   payloads: one after the other in index order, no gaps, exactly payloadSize bytes in all;
//     the file ends with the last payload.
//
// Every asset is stored apart from the others, so that a change to one leaves the bytes of every
// other as they were (what patches rely on, see FramePatch.h). A zstd payload in version 1 is one
// frame; in version 2 it is frameCount frames back to back (at least one), each compressed on its
// own from the next stretch of the asset, their sizes summing to the entry's. An uncompressed
// entry lists no frames. A writer uses version 2 only for a bundle with an asset of several frames
// (a large compressed asset, cut where its content says, so an edit changes the frames around it
// only), so every other bundle stays readable by shells that read version 1 alone; those refuse
// version 2 ("unsupported version 2") and never misread it.
//
// Each zstd frame records its content size and an XXH64 content checksum, so damage to it is found
// when the asset is loaded. The digest covers header and index, so damage there is found when the
// bundle is decoded. Uncompressed payloads carry no checksum of their own: whole-file integrity is
// what the manifest's SHA-256 of each bundle file is for, and a downloaded bundle is to be checked
// against it before it is written.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/Digest.h"

namespace quill::platform {

enum class AssetType : uint8_t {
  Bytes = 1,     // text or raw bytes, handed out as they are stored
  Texture = 2,   // a PNG or JPEG file, decoded to RGBA pixels when loaded
  Audio = 3,     // a WAV or Ogg Vorbis file, kept as stored (its headers checked when loaded)
  Prefab = 4,    // a JSON object tree describing scene objects and components
  Manifest = 5,  // a module's bundle manifest (see BundleManifest.h)
};

enum class Compression : uint8_t { None = 0, Zstd = 1 };

std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> AssetTypeFromName(std::string_view name);
std::string_view CompressionName(Compression compression);

namespace bundle_format {
inline constexpr std::array<uint8_t, 8> kMagic = {'Q', 'B', 'U', 'N', 'D', 'L', 'E', 0};
// The newest version this code reads and writes, and the one of single-frame payloads.
inline constexpr uint16_t kVersion = 2;
inline constexpr uint16_t kSingleFrameVersion = 1;
inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kDigestOffset = 32;
inline constexpr size_t kMaxNameLength = 1024;
// Fixed part of an index entry (everything but the name bytes) in version 1; version 2 adds the
// frame count and kFrameEntrySize per frame.
inline constexpr size_t kEntryFixedSize = 2 + 1 + 1 + 2 + 8 + 8 + 8;
inline constexpr size_t kFrameEntrySize = 4 + 4;
// How a writer cuts a large compressed asset into frames: an asset over kFrameMaxRaw bytes, at
// points its content chooses, no frame shorter than kFrameMinRaw (but the last) or longer than
// kFrameMaxRaw. A reader accepts any cut of frames up to kFrameMaxRaw.
inline constexpr uint32_t kFrameMinRaw = uint32_t{1} << 20;
inline constexpr uint32_t kFrameMaxRaw = uint32_t{4} << 20;
// Largest asset after decompression. Bigger assets do not belong in a phone game's bundle, and the
// bound keeps a damaged size field from asking for an absurd allocation.
inline constexpr uint64_t kMaxAssetSize = uint64_t{1} << 30;
}  // namespace bundle_format

// The name under which a module's manifest bundle stores its manifest.
inline constexpr std::string_view kManifestAssetName = "AssetBundleManifest";

// One zstd frame of a version 2 payload.
struct AssetFrame {
  uint32_t rawSize = 0;
  uint32_t storedSize = 0;
  friend bool operator==(const AssetFrame&, const AssetFrame&) = default;
};

// One index entry as decoded.
struct AssetEntry {
  std::string name;
  AssetType type = AssetType::Bytes;
  Compression compression = Compression::None;
  uint64_t offset = 0;      // from the start of the payload region
  uint64_t storedSize = 0;  // bytes in the file
  uint64_t rawSize = 0;     // bytes after decompression
  // Version 2 zstd payloads: the frames in order. Empty for a version 1 payload (one frame when
  // compressed) and for an uncompressed one.
  std::vector<AssetFrame> frames;
};

// SHA-256 of the first 32 header bytes followed by the index: the value stored at kDigestOffset.
Sha256Digest ComputeIndexDigest(std::span<const uint8_t> headerStart, std::span<const uint8_t> index);

// A name from outside that becomes part of a path or a lookup key: not empty, no NUL, no
// backslash, not absolute, no empty, "." or ".." component.
bool IsSafeRelativePath(std::string_view path);

}  // namespace quill::platform
