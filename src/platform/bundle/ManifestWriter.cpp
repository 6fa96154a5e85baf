#include "platform/bundle/ManifestWriter.h"

#include <nlohmann/json.hpp>

#include "platform/bundle/ByteReader.h"

namespace quill::platform {

std::vector<uint8_t> EncodeManifestBody(const std::string& module,
                                        const std::vector<ManifestEntry>& entries,
                                        const ManifestVersions& versions) {
  nlohmann::json bundles = nlohmann::json::array();
  for (const ManifestEntry& entry : entries) {
    nlohmann::json item = {{"name", entry.name},
                           {"hash", entry.hash.ToHex()},
                           {"sha256", ToHex(entry.sha256)},
                           {"size", entry.size},
                           {"dependencies", entry.dependencies}};
    if (!entry.variant.empty()) item["variant"] = entry.variant;
    for (const BundlePatch& patch : entry.patches) {
      item[patch.format == PatchFormat::Frames ? "frame_patches" : "patches"].push_back(
          {{"size", patch.size},
           {"sha256", ToHex(patch.sha256)},
           {"base_size", patch.baseSize},
           {"base_sha256", ToHex(patch.baseSha256)}});
    }
    bundles.push_back(std::move(item));
  }
  nlohmann::json root = {
      {"format", manifest_format::kBodyFormat}, {"module", module}, {"bundles", std::move(bundles)}};
  if (!versions.resVersion.empty()) root["res_version"] = versions.resVersion;
  if (!versions.appVersion.empty()) root["app_version"] = versions.appVersion;
  std::string text = root.dump();  // object keys come out sorted
  return std::vector<uint8_t>(text.begin(), text.end());
}

static std::vector<uint8_t> Stored(std::span<const uint8_t> body,
                                   std::span<const uint8_t> signature, SignatureKind kind) {
  // The header is 8 + 2 + 1 + 1 + 4 = 16 bytes, so a 100-byte body is stored in 116 bytes unsigned
  // and 180 signed. The order and integer widths must match what ReadEnvelope expects.
  std::vector<uint8_t> out(manifest_format::kMagic.begin(), manifest_format::kMagic.end());
  AppendLittleEndian(out, manifest_format::kVersion);
  AppendLittleEndian(out, static_cast<uint8_t>(kind));
  AppendLittleEndian(out, uint8_t{0});
  AppendLittleEndian(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), signature.begin(), signature.end());
  return out;
}

std::vector<uint8_t> EncodeManifestStored(std::span<const uint8_t> body) {
  return Stored(body, {}, SignatureKind::None);
}

// The fixed span extent makes the 64-byte length part of the type, so the kind and the signature
// size cannot disagree.
std::vector<uint8_t> EncodeManifestStored(std::span<const uint8_t> body,
                                          std::span<const uint8_t, 64> signature) {
  return Stored(body, signature, SignatureKind::Ed25519);
}

}  // namespace quill::platform
