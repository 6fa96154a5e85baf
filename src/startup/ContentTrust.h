#pragma once
// The checks that stand between the update service and the device. Downloaded content includes
// Lua code, so:
//   - a host manifest is used only when its Ed25519 signature verifies against the public key of
//     the build settings ("update.manifestPublicKey", 64 hex characters); only the explicit
//     development setting "update.acceptUnsignedManifests" lets an unsigned one through;
//   - a downloaded bundle is written only when its size and SHA-256 are the host manifest's;
//   - every bundle name of the host manifest must be a safe relative path.
// Each refusal is logged and counts as a failed download, so the caller's retry path runs.
#include <cstdint>
#include <span>
#include <string>

#include "assetbundles/Manifest.h"
#include "foundation/BackgroundWriter.h"
#include "platform/BuildSettings.h"

namespace quill {

class ContentTrust {
 public:
  explicit ContentTrust(const platform::BuildSettings& settings);

  // True when `manifest` is loaded, its names are safe and its signature is acceptable. A refusal
  // puts its reason, in plain words, into `why` (when given).
  bool AcceptHostManifest(const Manifest& manifest, std::string* why = nullptr) const;
  // The check a downloaded bundle passes before it is written: its size and SHA-256 are what
  // `manifest` lists for `bundleName` (a name it does not list, or no manifest, never passes). The check keeps its
  // own copy of what it expects, so it may run on a writer thread after `manifest` is gone.
  static BackgroundWriter::Check BundleCheck(const Manifest* manifest, const std::string& bundleName);

 private:
  std::string publicKeyHex_;
  bool acceptUnsigned_ = false;
};

}  // namespace quill
