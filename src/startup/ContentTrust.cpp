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

BackgroundWriter::Check ContentTrust::BundleCheck(const Manifest* manifest,
                                                 const std::string& bundleName) {
  const platform::ManifestEntry* entry = nullptr;
  if (manifest && manifest->assetbundleManifest()) entry = manifest->assetbundleManifest()->Find(bundleName);
  if (entry == nullptr) {
    return [](std::string_view) { return std::string("the bundle is not in the host manifest"); };
  }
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
