#pragma once
// The checks that stand between the update service and the device. Downloaded content includes
// Lua code, so:
//   - a host manifest is used only when its Ed25519 signature verifies against the public key of
//     the build settings ("update.manifestPublicKey", 64 hex characters); only the explicit
//     development setting "update.acceptUnsignedManifests" lets an unsigned one through. The
//     signature is checked over the raw manifest bytes before the manifest is decoded; then its
//     module and resource version must be the ones asked for, and never older than what runs, and
//     the application version it was built for must be the running shell's;
//   - with a public key configured, the server list and the size list are used only with a
//     detached signature by the same key (platform/bundle/DetachedSignature.h);
//   - a downloaded or stored bundle is used only when its size and SHA-256 are its manifest's;
//   - every bundle name of a manifest must be a safe relative path.
// Each refusal is logged with its reason and counts as a failed download, so the caller's retry
// path runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assetbundles/Manifest.h"
#include "foundation/BackgroundWriter.h"
#include "platform/BuildSettings.h"
#include "platform/bundle/BundleManifest.h"

namespace quill {

class ContentTrust {
 public:
  explicit ContentTrust(const platform::BuildSettings& settings);

  // What the update check expects of the host manifest it fetched.
  struct HostManifestWanted {
    std::string module;             // "Hall"
    std::string resVersion;         // the version the server list announced
    std::string runningResVersion;  // the version the device runs: anything older is a replay
    std::string appVersion;         // the running shell's application version (packaged stamp)
  };

  // The manifest out of the manifest bundle `bundleFile` exactly as downloaded: the bundle's index
  // is read to find the manifest asset, its signature is checked over the raw manifest bytes, and
  // only then is the manifest decoded and compared with `wanted`. Null when refused: the technical
  // reason goes to the console and the error report, and `why` (when given) gets it in plain words
  // for the player. `settled` (when given) is set when the refusal is one no retry can change: the
  // trusted manifest itself is built for another application version.
  std::shared_ptr<platform::BundleManifest> OpenHostManifest(std::span<const uint8_t> bundleFile,
                                                             const HostManifestWanted& wanted,
                                                             std::string* why = nullptr,
                                                             bool* settled = nullptr) const;

  // True when a public key is configured, so the service's lists must be signed.
  bool SignaturesRequired() const { return !publicKeyHex_.empty(); }
  // The detached signature of a list as the update service served it.
  struct ServiceSignature {
    std::optional<std::string> text;  // none: the service has no signature for the list
    std::string file;                 // the signature file it came from (or, with none, those asked for)
    bool namedForBytes = false;       // its name carries the digest of the bytes it is checked against
    std::string answer;               // with none: what the service answered ("HTTP 404")
  };
  // Whether `file`, fetched from `servicePath` (relative to the service root), may be used:
  // without a configured key always; with one only when `signature` verifies. A refusal is logged
  // as for OpenHostManifest, naming the list and the cause: no signature, a signature file that
  // holds none, a signature named for these bytes but made with another key, or one beside the
  // list that does not match it (another copy of the list, or another key).
  bool AcceptServiceFile(std::string_view servicePath, std::span<const uint8_t> file,
                         const ServiceSignature& signature, std::string* why = nullptr) const;

  // The check a bundle passes before it is written or used: its size and SHA-256 are what
  // `manifest` lists for `bundleName` (a name it does not list, or no manifest, never passes). The
  // check keeps its own copy of what it expects, so it may run on a writer thread after `manifest`
  // is gone.
  static BackgroundWriter::Check BundleCheck(const Manifest* manifest, const std::string& bundleName);
  // The same for one entry; `whose` names the manifest in the reasons.
  static BackgroundWriter::Check BundleCheck(const platform::ManifestEntry* entry,
                                             std::string_view whose = "host manifest");
  // The same checks, with the same reasons, of a bundle file on disk as a writer reads it piece
  // by piece: a file of the wrong size is refused before any of it is hashed.
  static BackgroundWriter::FileCheck BundleFileCheck(const Manifest* manifest, const std::string& bundleName);
  static BackgroundWriter::FileCheck BundleFileCheck(const platform::ManifestEntry* entry,
                                                     std::string_view whose = "host manifest");

  // True when `candidate` is an older version than `running`: both are dot-separated decimal
  // numbers, compared field by field (a missing field counts 0). Versions of any other form have
  // no order, so none is older.
  static bool IsOlderVersion(std::string_view candidate, std::string_view running);
  // True when content stamped with application version `built` is for the shell of application
  // version `running`: the same version as the shell's update check compares application versions
  // (the first three dot-separated fields as numbers, so "1.0.0.7" is 1.0.0; neither is newer than
  // the other). Versions with fewer than three numeric fields match only their exact text.
  static bool IsSameApplicationVersion(std::string_view built, std::string_view running);

 private:
  std::string publicKeyHex_;
  bool acceptUnsigned_ = false;
};

}  // namespace quill
