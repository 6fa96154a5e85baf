#include "startup/ContentTrust.h"

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/Ed25519.h"

namespace quill {

ContentTrust::ContentTrust(const platform::BuildSettings& settings)
    : publicKeyHex_(settings.GetString("update.manifestPublicKey")),
      acceptUnsigned_(settings.GetBool("update.acceptUnsignedManifests")) {}

bool ContentTrust::AcceptHostManifest(const Manifest& manifest) const {
  const auto& loaded = manifest.assetbundleManifest();
  if (!loaded) return false;
  for (const auto& entry : loaded->Entries()) {
    if (!GameUtility::IsSafeRelativePath(entry.name)) {
      Logger::LogError("host manifest refused: unsafe bundle name \"{0}\"", entry.name);
      return false;
    }
  }
  if (!loaded->IsSigned()) {
    if (acceptUnsigned_) return true;
    Logger::LogError("host manifest refused: it is not signed");
    return false;
  }
  const auto key = platform::ParseEd25519PublicKey(publicKeyHex_);
  if (!key) {
    Logger::LogError("host manifest refused: no usable public key in the build settings");
    return false;
  }
  const auto verified = loaded->VerifySignature(*key);
  if (!verified) {
    Logger::LogError("host manifest refused: {0}", verified.Error().ToString());
    return false;
  }
  return true;
}

bool ContentTrust::MatchesManifest(const Manifest& manifest, const std::string& bundleName,
                                   std::span<const uint8_t> bytes) {
  const auto& loaded = manifest.assetbundleManifest();
  const platform::ManifestEntry* entry = loaded ? loaded->Find(bundleName) : nullptr;
  if (entry == nullptr) {
    Logger::LogError("downloaded bundle {0} is not in the host manifest", bundleName);
    return false;
  }
  if (entry->size != bytes.size() || entry->sha256 != platform::Sha256(bytes)) {
    Logger::LogError("downloaded bundle {0} does not match the host manifest (size {1}, expected {2})",
                     bundleName, std::to_string(bytes.size()), std::to_string(entry->size));
    return false;
  }
  return true;
}

}  // namespace quill
