/*
 * Gives bundle types and compressions their text names, computes the index digest, and checks
 * names that are to become paths. The functions are independent of each other and keep no state.
 */
#include "platform/bundle/BundleFormat.h"

namespace quill::platform {

std::string_view AssetTypeName(AssetType type) {
  switch (type) {
    case AssetType::Bytes: return "bytes";
    case AssetType::Texture: return "texture";
    case AssetType::Audio: return "audio";
    case AssetType::Prefab: return "prefab";
    case AssetType::Manifest: return "manifest";
  }
  // Reached only by a value outside the enum, such as one cast from an unchecked number.
  return "unknown";
}

std::optional<AssetType> AssetTypeFromName(std::string_view name) {
  // Searches through AssetTypeName, so both directions share one set of spellings. A new type must
  // be added to this list as well as to the switch.
  for (auto type : {AssetType::Bytes, AssetType::Texture, AssetType::Audio, AssetType::Prefab,
                    AssetType::Manifest}) {
    if (AssetTypeName(type) == name) return type;
  }
  return std::nullopt;
}

std::string_view CompressionName(Compression compression) {
  switch (compression) {
    case Compression::None: return "none";
    case Compression::Zstd: return "zstd";
  }
  return "unknown";
}

Sha256Digest ComputeIndexDigest(std::span<const uint8_t> headerStart,
                                std::span<const uint8_t> index) {
  return Sha256({headerStart.first(bundle_format::kDigestOffset), index});
}

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\0') != std::string_view::npos) return false;
  if (path.find('\\') != std::string_view::npos) return false;
  size_t start = 0;
  // The <= lets a trailing slash be seen: for "a/" the second round starts at 2, the path's size,
  // finds an empty part and refuses it.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace quill::platform
