// Loading and unloading of a decoded Bundle: payload extraction and decoding by asset type.
#include <new>

#include "platform/bundle/AssetFrames.h"
#include "platform/bundle/Audio.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform/bundle/Zstd.h"

namespace quill::platform {

namespace {

// A payload ready for decoding: `bytes` stays valid while `owner` lives.
struct Payload {
  // The owner is type-erased because the bytes may lie in the bundle's own storage or in a buffer
  // made by Decompress.
  std::shared_ptr<const void> owner;
  std::span<const uint8_t> bytes;
};

// The frame list is checked before rawSize bytes are allocated, so an entry refused by
// CheckAssetFrames costs no buffer.
BundleResult<Payload> Decompress(std::span<const uint8_t> stored, const AssetEntry& entry) {
  if (auto check = CheckAssetFrames(stored, entry); !check) return check.Error();
  // Not zero-filled first: the decompressor writes every byte or the load fails.
  std::shared_ptr<uint8_t[]> buffer = std::make_shared_for_overwrite<uint8_t[]>(entry.rawSize);
  std::span<uint8_t> out(buffer.get(), entry.rawSize);
  if (auto status = DecompressAsset(stored, entry, out); !status) return status.Error();
  return Payload{buffer, out};
}

// For decoders that return a plain value, around which a T is built. An error keeps its kind and
// gains the asset name in front of its message.
template <class T, class Decoded>
BundleResult<std::shared_ptr<Asset>> Wrap(const std::string& name, BundleResult<Decoded> decoded) {
  if (!decoded) {
    return MakeBundleError(decoded.Error().kind, name + ": " + decoded.Error().message);
  }
  return std::shared_ptr<Asset>(std::make_shared<T>(name, std::move(*decoded)));
}

// For decoders that already return a shared asset, so only the pointer type changes; T is deduced
// from the argument.
template <class T>
BundleResult<std::shared_ptr<Asset>> Upcast(const std::string& name,
                                            BundleResult<std::shared_ptr<T>> decoded) {
  if (!decoded) {
    return MakeBundleError(decoded.Error().kind, name + ": " + decoded.Error().message);
  }
  return std::shared_ptr<Asset>(std::move(*decoded));
}

BundleResult<std::shared_ptr<Asset>> DecodeByType(const AssetEntry& entry, const Payload& payload) {
  switch (entry.type) {
    case AssetType::Bytes:
      // The owner goes along with the span, which would dangle without it: an uncompressed payload
      // lies in storage_, and Unload drops the bundle's reference to that.
      return std::shared_ptr<Asset>(
          std::make_shared<BytesAsset>(entry.name, payload.owner, payload.bytes));
    case AssetType::Texture:
      return Wrap<TextureAsset>(entry.name, DecodeImage(payload.bytes));
    case AssetType::Audio:
      return Upcast(entry.name, AudioAsset::FromFile(entry.name, payload.owner, payload.bytes));
    case AssetType::Prefab:
      return Upcast(entry.name, DecodePrefab(entry.name, payload.bytes));
    case AssetType::Manifest:
      return Upcast(entry.name, BundleManifest::Decode(entry.name, payload.bytes));
  }
  return MakeBundleError(BundleErrorKind::BadFormat, "unknown asset type");
}

}  // namespace

// Objects are cached by entry index, so repeated loads hand out the same object until Unload. A
// failed load leaves its slot null, and the next call tries again. REQUIRES: index is within
// entries_ and loaded_, which run parallel.
BundleResult<std::shared_ptr<Asset>> Bundle::LoadEntry(size_t index) {
  if (loaded_[index]) return loaded_[index];
  const AssetEntry& entry = entries_[index];
  try {
    std::span<const uint8_t> stored = StoredBytes(entry);
    BundleResult<Payload> payload = entry.compression == Compression::None
                                        ? BundleResult<Payload>(Payload{storage_, stored})
                                        : Decompress(stored, entry);
    if (!payload) {
      return MakeBundleError(payload.Error().kind, entry.name + ": " + payload.Error().message);
    }
    auto object = DecodeByType(entry, *payload);
    if (!object) return object.Error();
    loaded_[index] = *object;
    return object;
  } catch (const std::bad_alloc&) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, "out of memory loading " + entry.name);
  }
}

void Bundle::Unload(bool unloadLoadedObjects) {
  if (unloadLoadedObjects) {
    // Destroy also reaches objects that callers still hold, so it has to run before the references
    // here are dropped.
    for (auto& object : loaded_) {
      if (object) object->Destroy();
    }
  }
  // The slots are emptied but not removed, so entry indexes still fit loaded_.
  loaded_.assign(loaded_.size(), nullptr);
  storage_.reset();
}

}  // namespace quill::platform
