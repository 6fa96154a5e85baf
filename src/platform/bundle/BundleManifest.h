#pragma once
// A module's bundle manifest: the asset kManifestAssetName ("AssetBundleManifest") of the module's
// manifest bundle. It lists the module's bundles in order, each with a 128-bit hash (the first 16
// bytes of the SHA-256 of the bundle file), the file size, the full SHA-256, its direct
// dependencies and an optional variant, and may carry an Ed25519 signature over the exact bytes of
// that list.
//
// Stored form (the asset payload), little-endian:
//   magic "QMANIFST" (8), version u16 = 1, signatureKind u8 (0 none, 1 Ed25519), reserved u8 = 0,
//   bodySize u32, body (bodySize bytes of UTF-8 JSON, see ManifestWriter.h),
//   signature (64 bytes when signatureKind is 1, nothing otherwise); nothing follows.
// ReadEnvelope splits that form without looking into the body, so a signature can be checked over
// the raw body bytes before the body is decoded.
//
// Decoding checks every name (safe relative path, unique), every hash (the 128-bit hash must be
// the prefix of the SHA-256) and every dependency (names a listed bundle other than itself), so
// the queries never meet an inconsistent list. A body in the exact form the content pipeline
// writes is read directly (BundleManifestBody.h), any other through the general JSON reader. The signature is checked only by VerifySignature,
// with a key the caller supplies.
//
// Threads: decoding is pure; a decoded manifest is read-only and may be read from any thread until
// it is destroyed.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/Asset.h"
#include "platform/bundle/BundleResult.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/NameIndex.h"

namespace quill::platform {

// The 128-bit content hash of a bundle; all zero stands for "no hash".
struct BundleHash {
  std::array<uint8_t, 16> bytes{};

  bool IsZero() const;
  std::string ToHex() const;
  static std::optional<BundleHash> FromHex(std::string_view text);
  static BundleHash FromSha256(const Sha256Digest& digest);
  friend bool operator==(const BundleHash&, const BundleHash&) = default;
};

// How a patch file is made. Whole: one zstd frame of the whole bundle made with the whole base as
// its reference (Zstd.h; what servers published before frame patches carry, listed as "patches").
// Frames: piece by piece, copying what the base holds unchanged (FramePatch.h; listed as
// "frame_patches", which shells that know only whole patches never look at).
enum class PatchFormat : uint8_t { Whole = 0, Frames = 1 };

// A patch that turns one earlier version of a bundle (its base) into this one. It lies beside the
// bundle on the update service under PatchFileName.
struct BundlePatch {
  uint64_t size = 0;  // bytes of the patch file
  Sha256Digest sha256{};
  uint64_t baseSize = 0;
  Sha256Digest baseSha256{};
  PatchFormat format = PatchFormat::Whole;
  friend bool operator==(const BundlePatch&, const BundlePatch&) = default;
};

// "<bundle name>.<first 16 hex digits of the base's SHA-256>.patch" for a whole patch,
// ".frames.patch" at the end for a frame patch; never a bundle name, which always ends in
// ".assetbundle".
std::string PatchFileName(std::string_view bundleName, const BundlePatch& patch);

struct ManifestEntry {
  std::string name;  // bundle name, e.g. "hall/lua.assetbundle"
  BundleHash hash;
  uint64_t size = 0;  // bytes of the bundle file
  Sha256Digest sha256{};
  std::vector<std::string> dependencies;  // direct ones, in stored order
  std::string variant;                    // empty when the bundle has none
  std::vector<BundlePatch> patches;       // from earlier versions, each base once per format
  // The patch from the base of exactly that size and SHA-256, a frame patch before a whole one;
  // null when there is none.
  const BundlePatch* PatchFrom(uint64_t baseSize, const Sha256Digest& baseSha256) const;
};

enum class SignatureKind : uint8_t { None = 0, Ed25519 = 1 };

// The stored form split into its parts; the views point into the bytes given to ReadEnvelope.
struct ManifestEnvelope {
  SignatureKind kind = SignatureKind::None;
  std::span<const uint8_t> body;
  std::span<const uint8_t> signature;  // 64 bytes when signed, empty otherwise
};

namespace manifest_format {
inline constexpr std::array<uint8_t, 8> kMagic = {'Q', 'M', 'A', 'N', 'I', 'F', 'S', 'T'};
inline constexpr uint16_t kVersion = 1;
inline constexpr size_t kHeaderSize = 16;
inline constexpr int kBodyFormat = 1;
}  // namespace manifest_format

class BundleManifest final : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Manifest;

  // The header checked and the parts located; the body is not read.
  static BundleResult<ManifestEnvelope> ReadEnvelope(std::span<const uint8_t> stored);
  // Decodes the stored form; `name` is the asset name it was stored under.
  static BundleResult<std::shared_ptr<BundleManifest>> Decode(std::string name,
                                                              std::span<const uint8_t> stored);
  // The same, taking the bytes over rather than copying them.
  static BundleResult<std::shared_ptr<BundleManifest>> Decode(std::string name, std::vector<uint8_t> stored);

  const std::string& Module() const { return module_; }
  // The resource version and the application version the manifest was built for; empty when the
  // manifest does not say (content built before manifests carried them).
  const std::string& ResVersion() const { return resVersion_; }
  const std::string& AppVersion() const { return appVersion_; }
  const std::vector<ManifestEntry>& Entries() const { return entries_; }
  const ManifestEntry* Find(std::string_view bundleName) const;
  // The position of `bundleName` in Entries(), NameIndex::npos when it is not listed. `hash` must
  // be NameIndex::Hash(bundleName), as NameHashAt gives it for the entries of any manifest.
  size_t IndexOf(std::string_view bundleName, uint64_t hash) const {
    return byName_.Find(bundleName, hash, NameAt());
  }
  // NameIndex::Hash of the name of entry `position`. REQUIRES: position < Entries().size().
  uint64_t NameHashAt(size_t position) const { return byName_.HashAt(position); }
  // Brings the index slot of a name with NameIndex::Hash `hash` into the cache ahead of IndexOf.
  void PrefetchIndex(uint64_t hash) const { byName_.Prefetch(hash); }

  // Bundle names in manifest order.
  std::vector<std::string> BundleNames() const;
  // The zero hash for a name the manifest does not list.
  BundleHash HashOf(std::string_view bundleName) const;
  std::vector<std::string> DirectDependencies(std::string_view bundleName) const;
  // Every bundle reached through dependencies, breadth first in stored order, each once, never the
  // bundle itself (cycles are allowed).
  std::vector<std::string> AllDependencies(std::string_view bundleName) const;
  // Names of the bundles that carry a variant, in manifest order.
  std::vector<std::string> NamesWithVariant() const;

  SignatureKind Signature() const { return signatureKind_; }
  bool IsSigned() const { return signatureKind_ != SignatureKind::None; }
  // Ok only when the manifest is signed and the signature verifies with `publicKey` (32 bytes).
  BundleStatus VerifySignature(std::span<const uint8_t> publicKey) const;

  // The exact stored bytes, and the part the signature covers.
  std::span<const uint8_t> StoredBytes() const { return stored_; }
  std::span<const uint8_t> SignedBytes() const;

  BundleManifest(std::string name, std::vector<uint8_t> stored);  // use Decode

 private:
  void ReleaseContent() override;
  BundleStatus Parse();
  BundleStatus ParseJson(std::string_view text);
  BundleStatus CheckDependencies() const;
  static constexpr size_t kFewDependencies = 16;
  static constexpr size_t kLookAhead = 16;

  std::vector<uint8_t> stored_;
  size_t bodySize_ = 0;
  SignatureKind signatureKind_ = SignatureKind::None;
  std::string module_;
  std::string resVersion_;
  std::string appVersion_;
  std::vector<ManifestEntry> entries_;
  // The name at a position of entries_, for byName_.
  struct NameAtPosition {
    const std::vector<ManifestEntry>* entries;
    std::string_view operator()(size_t position) const { return (*entries)[position].name; }
  };
  NameAtPosition NameAt() const { return {&entries_}; }

  NameIndex byName_;  // positions in entries_
};

}  // namespace quill::platform
