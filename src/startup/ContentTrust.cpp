/*
 * Decides whether a manifest from the host may be used, and builds the check that a bundle's bytes
 * must pass. The key and the switch for unsigned manifests are read once, at construction.
 * BundleCheck looks at no signature, so its answer is worth no more than the manifest it is given;
 * AcceptHostManifest is the step that judges the manifest itself.
 */
#include "startup/ContentTrust.h"

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/Ed25519.h"

namespace quill {

ContentTrust::ContentTrust(const platform::BuildSettings& settings)
    : publicKeyHex_(settings.GetString("update.manifestPublicKey")),
      acceptUnsigned_(settings.GetBool("update.acceptUnsignedManifests")) {}

bool ContentTrust::AcceptHostManifest(const Manifest& manifest, std::string* why) const {
  // `why` may be null and is written only on a refusal.
  const auto refuse = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  const auto& loaded = manifest.assetbundleManifest();
  if (!loaded) return refuse("the host manifest cannot be read");
  // Tested before the signature, because an accepted unsigned manifest returns early below and
  // would otherwise skip the test of its names.
  for (const auto& entry : loaded->Entries()) {
    if (!GameUtility::IsSafeRelativePath(entry.name)) {
      Logger::LogError("host manifest refused: unsafe bundle name \"{0}\"", entry.name);
      return refuse("the host manifest names a bundle outside its folder");
    }
  }
  if (!loaded->IsSigned()) {
    // The switch covers only manifests with no signature at all; one with a wrong signature is
    // still refused.
    if (acceptUnsigned_) return true;
    Logger::LogError("host manifest refused: it is not signed");
    return refuse("the host manifest is not signed");
  }
  const auto key = platform::ParseEd25519PublicKey(publicKeyHex_);
  // A missing or malformed key refuses the manifest instead of skipping the signature.
  if (!key) {
    Logger::LogError("host manifest refused: no usable public key in the build settings");
    return refuse("the build settings hold no key to check the host manifest (update.manifestPublicKey)");
  }
  const auto verified = loaded->VerifySignature(*key);
  if (!verified) {
    Logger::LogError("host manifest refused: {0}", verified.Error().ToString());
    return refuse("the host manifest is not signed with a trusted key");
  }
  return true;
}

BackgroundWriter::Check ContentTrust::BundleCheck(const Manifest* manifest,
                                                 const std::string& bundleName) {
  const platform::ManifestEntry* entry = nullptr;
  if (manifest && manifest->assetbundleManifest()) entry = manifest->assetbundleManifest()->Find(bundleName);
  if (entry == nullptr) {
    // An unknown bundle, or a null manifest, gets a check that fails for any contents, so the
    // caller handles it like a damaged file.
    return [](std::string_view) { return std::string("the bundle is not in the host manifest"); };
  }
  // Size and hash are copied, so the check can run after the manifest is gone. An empty result
  // means the bundle passed; a wrong size is reported without hashing.
  return [size = entry->size, sha256 = entry->sha256](std::string_view contents) -> std::string {
    if (contents.size() != size) {
      return "size " + std::to_string(contents.size()) + " differs from the host manifest's " +
             std::to_string(size);
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(contents.data()),
                                         contents.size());
    if (platform::Sha256(bytes) != sha256) return "SHA-256 differs from the host manifest's";
    return {};
  };
}

}  // namespace quill
