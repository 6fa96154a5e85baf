#pragma once
// A decoded asset bundle (format in BundleFormat.h). Decoding checks the header, the index digest
// and every length, offset, count and name of the index against the bytes actually present; it
// never trusts the file. Payloads are decompressed and decoded only when an asset is loaded, and
// each load checks that payload again (zstd frame, image, WAV, JSON).
//
// Ownership: the bundle owns the file bytes. Loaded objects are shared with the caller and cached,
// so loading the same asset twice gives the same object. An uncompressed text/bytes asset shares
// the file bytes instead of copying them.
//
// Threads: Decode is pure and may run on any thread (the network worker decodes response bodies).
// A decoded bundle is then used by one thread at a time, normally the main thread.
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bundle/Asset.h"
#include "platform/bundle/BundleFormat.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

// Where a bundle file's assets lie, as its index gives them (checked as Decode checks them).
struct BundleLayout {
  std::vector<AssetEntry> entries;
  size_t payloadStart = 0;  // file offset of the payload region
  uint16_t version = 0;     // the format version of the file
};

class Bundle {
 public:
  // The header and index of `file` checked and read, without copying or loading anything.
  static BundleResult<BundleLayout> ReadLayout(std::span<const uint8_t> file);
  // Takes the bytes over without copying.
  static BundleResult<std::unique_ptr<Bundle>> Decode(std::vector<uint8_t> bytes);
  static BundleResult<std::unique_ptr<Bundle>> Decode(std::span<const uint8_t> bytes);
  static BundleResult<std::unique_ptr<Bundle>> ReadFile(const std::filesystem::path& path);

  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // Index entries in stored order (sorted by name when written by BundleWriter).
  const std::vector<AssetEntry>& Entries() const { return entries_; }
  std::vector<std::string> AssetNames() const;
  const AssetEntry* Find(std::string_view name) const;
  uint64_t FileSize() const { return fileSize_; }
  // The format version of the file (BundleFormat.h).
  uint16_t FormatVersion() const { return version_; }

  // The asset's bytes after decompression, not decoded by type (for tools and inspection).
  BundleResult<std::vector<uint8_t>> ReadPayload(std::string_view name) const;

  // Loads (or returns the cached) object of the asset `name`. With a type, an asset of another
  // type is a TypeMismatch error.
  BundleResult<std::shared_ptr<Asset>> Load(std::string_view name);
  BundleResult<std::shared_ptr<Asset>> Load(std::string_view name, AssetType type);
  template <class T>
  BundleResult<std::shared_ptr<T>> Load(std::string_view name) {
    auto loaded = Load(name, T::kType);
    if (!loaded) return loaded.Error();
    return std::static_pointer_cast<T>(*loaded);
  }

  // Releases the file bytes; later loads fail with Unloaded. With `unloadLoadedObjects` every
  // object loaded from this bundle is destroyed too; without it they stay usable.
  void Unload(bool unloadLoadedObjects);
  bool IsUnloaded() const { return storage_ == nullptr; }

 private:
  using Storage = std::vector<uint8_t>;
  Bundle(std::shared_ptr<const Storage> storage, std::vector<AssetEntry> entries,
         size_t payloadStart);

  BundleResult<std::shared_ptr<Asset>> LoadEntry(size_t index);
  std::span<const uint8_t> StoredBytes(const AssetEntry& entry) const;

  std::shared_ptr<const Storage> storage_;
  uint64_t fileSize_ = 0;
  uint16_t version_ = 0;
  size_t payloadStart_ = 0;
  std::vector<AssetEntry> entries_;
  std::unordered_map<std::string_view, size_t> byName_;  // views into entries_ names
  std::vector<std::shared_ptr<Asset>> loaded_;            // by entry index; null: not loaded
};

}  // namespace quill::platform
