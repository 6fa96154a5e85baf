#include "startup/ContentTrust.h"

#include <charconv>
#include <vector>

#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/Ed25519.h"

namespace quill {

namespace {

// Puts the refusal on the console and in the error report and hands it to the caller; null for
// the caller to return.
std::nullptr_t Refuse(const char* what, const std::string& reason, std::string* why) {
  const std::string text = std::string(what) + " refused: " + reason;
  platform::LogWarning(text);
  Logger::LogError(text);
  if (why != nullptr) *why = reason;
  return nullptr;
}

std::optional<std::vector<uint64_t>> VersionFields(std::string_view version) {
  std::vector<uint64_t> fields;
  for (;;) {
    const size_t dot = version.find('.');
    const std::string_view field = version.substr(0, dot);
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    fields.push_back(value);
    if (dot == std::string_view::npos) return fields;
    version.remove_prefix(dot + 1);
  }
}

}  // namespace

ContentTrust::ContentTrust(const platform::BuildSettings& settings)
    : publicKeyHex_(settings.GetString("update.manifestPublicKey")),
      acceptUnsigned_(settings.GetBool("update.acceptUnsignedManifests")) {}

std::shared_ptr<platform::BundleManifest> ContentTrust::OpenHostManifest(
    std::span<const uint8_t> bundleFile, const HostManifestWanted& wanted, std::string* why) const {
  constexpr const char* kWhat = "host manifest";
  // 1. The manifest asset's raw bytes, found through the bundle's index.
  auto bundle = platform::Bundle::Decode(bundleFile);
  if (!bundle) return Refuse(kWhat, bundle.Error().ToString(), why);
  const platform::AssetEntry* entry = (*bundle)->Find(platform::kManifestAssetName);
  if (entry == nullptr || entry->type != platform::AssetType::Manifest) {
    return Refuse(kWhat, "the bundle holds no manifest", why);
  }
  if (entry->compression != platform::Compression::None) {
    return Refuse(kWhat, "the manifest is stored compressed", why);
  }
  auto stored = (*bundle)->ReadPayload(platform::kManifestAssetName);
  if (!stored) return Refuse(kWhat, stored.Error().ToString(), why);
  // 2. The signature over the raw manifest bytes, before anything reads them.
  auto envelope = platform::BundleManifest::ReadEnvelope(*stored);
  if (!envelope) return Refuse(kWhat, envelope.Error().ToString(), why);
  if (envelope->kind == platform::SignatureKind::None) {
    if (!acceptUnsigned_) return Refuse(kWhat, "it is not signed", why);
  } else {
    const auto key = platform::ParseEd25519PublicKey(publicKeyHex_);
    if (!key) return Refuse(kWhat, "no usable public key in the build settings", why);
    if (auto verified = platform::VerifyEd25519(*key, envelope->body, envelope->signature); !verified) {
      return Refuse(kWhat, verified.Error().ToString(), why);
    }
  }
  // 3. Only a trusted manifest is decoded; then it must be the one asked for.
  auto manifest = platform::BundleManifest::Decode(std::string(platform::kManifestAssetName), *stored);
  if (!manifest) return Refuse(kWhat, manifest.Error().ToString(), why);
  const platform::BundleManifest& m = **manifest;
  for (const auto& listed : m.Entries()) {
    if (!GameUtility::IsSafeRelativePath(listed.name)) {
      return Refuse(kWhat, "unsafe bundle name \"" + listed.name + "\"", why);
    }
  }
  if (m.Module() != wanted.module) {
    return Refuse(kWhat, "it is the manifest of module " + m.Module() + ", not " + wanted.module, why);
  }
  if (!m.ResVersion().empty() && m.ResVersion() != wanted.resVersion) {
    return Refuse(kWhat, "it is resource version " + m.ResVersion() + ", the server list announced " +
                             wanted.resVersion, why);
  }
  if (IsOlderVersion(m.ResVersion().empty() ? wanted.resVersion : m.ResVersion(), wanted.runningResVersion)) {
    return Refuse(kWhat, "resource version " + wanted.resVersion + " is older than the running " +
                             wanted.runningResVersion, why);
  }
  return *manifest;
}

bool ContentTrust::AcceptServiceFile(std::string_view servicePath, std::span<const uint8_t> file,
                                     const std::optional<std::string_view>& signatureText,
                                     std::string* why) const {
  if (!SignaturesRequired()) return true;
  const std::string what(servicePath);
  if (!signatureText) return Refuse(what.c_str(), "it is not signed", why) != nullptr;
  const auto key = platform::ParseEd25519PublicKey(publicKeyHex_);
  if (!key) return Refuse(what.c_str(), "no usable public key in the build settings", why) != nullptr;
  if (auto verified = platform::VerifyDetachedSignature(*key, servicePath, file, *signatureText); !verified) {
    return Refuse(what.c_str(), verified.Error().ToString(), why) != nullptr;
  }
  return true;
}

BackgroundWriter::Check ContentTrust::BundleCheck(const Manifest* manifest,
                                                 const std::string& bundleName) {
  const platform::ManifestEntry* entry = nullptr;
  if (manifest && manifest->assetbundleManifest()) entry = manifest->assetbundleManifest()->Find(bundleName);
  return BundleCheck(entry);
}

BackgroundWriter::Check ContentTrust::BundleCheck(const platform::ManifestEntry* entry,
                                                 std::string_view whose) {
  if (entry == nullptr) {
    return [whose = std::string(whose)](std::string_view) { return "the bundle is not in the " + whose; };
  }
  return [size = entry->size, sha256 = entry->sha256,
          whose = std::string(whose)](std::string_view contents) -> std::string {
    if (contents.size() != size) {
      return "size " + std::to_string(contents.size()) + " differs from the " + whose + "'s " +
             std::to_string(size);
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(contents.data()),
                                         contents.size());
    if (platform::Sha256(bytes) != sha256) return "SHA-256 differs from the " + whose + "'s";
    return {};
  };
}

bool ContentTrust::IsOlderVersion(std::string_view candidate, std::string_view running) {
  auto a = VersionFields(candidate);
  auto b = VersionFields(running);
  if (!a || !b) return false;
  const size_t n = std::max(a->size(), b->size());
  a->resize(n, 0);
  b->resize(n, 0);
  return *a < *b;
}

}  // namespace quill
