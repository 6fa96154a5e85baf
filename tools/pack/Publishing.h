#pragma once
// What a build publishes against what the update service already has: version checks (a version
// already published, a lower one) and the report of bundles added, changed and removed, with the
// bytes a player on the published version downloads.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

// The first three fields of a version as the shell compares them: at least three dot-separated
// decimal numbers ("1.4.2", "1.4.2.17"). Nothing for any other text.
std::optional<std::array<int32_t, 3>> ParseVersion(const std::string& text);

// The entries of the manifest inside the manifest bundle `file`.
platform::BundleResult<std::vector<platform::ManifestEntry>> ReadManifestEntries(
    const std::filesystem::path& file);

// A module as the server list of an application version names it, with its manifest when the
// server holds it.
struct PublishedModule {
  std::string version;
  std::optional<std::vector<platform::ManifestEntry>> manifest;  // empty: not on the server
};

// Reads what `serverRoot` publishes of `module` for `appVersion`; nothing when it publishes no
// version of it.
platform::BundleResult<std::optional<PublishedModule>> ReadPublished(
    const std::filesystem::path& serverRoot, const std::string& appVersion,
    const std::string& module);

struct PublishPolicy {
  bool force = false;           // replace a version already on the server
  bool allowDowngrade = false;  // publish a lower version than the published one
};

// Refuses, with the reason, a version already on the server (unless forced) and a version lower
// than the published one (unless allowed). `versionOnServer`: the version's folder exists.
platform::BundleStatus CheckPublish(const std::string& module, const std::string& version,
                                    const std::optional<PublishedModule>& published,
                                    bool versionOnServer, const PublishPolicy& policy);

// A version some devices were offered (published, rolled out, or in the history as such) is never
// rebuilt in place with other bundles: a device that runs it is current by its version and never
// fetches its bundles again, so it would keep the old bytes while new devices get the new ones.
// `replaced`: the manifest of the version on the server, empty when it cannot be read (no device
// can have installed it). Bundles of the same names and bytes may be written again (to sign them,
// say).
platform::BundleStatus CheckInPlace(const std::string& module, const std::string& version,
                                    const std::optional<std::vector<platform::ManifestEntry>>& replaced,
                                    const std::vector<platform::ManifestEntry>& next);

struct ChangeReport {
  std::vector<std::string> added, changed, removed;  // bundle names, in the new manifest's order
  uint64_t downloadBytes = 0;  // the added and changed bundles
  // The same download where a changed bundle has a patch from the published file.
  uint64_t patchedBytes = 0;
  size_t patched = 0;  // changed bundles that download as a patch
};

ChangeReport CompareManifests(const std::vector<platform::ManifestEntry>& published,
                              const std::vector<platform::ManifestEntry>& next);

// The report's lines, indented under the module's line.
std::vector<std::string> DescribeChanges(const std::optional<PublishedModule>& published,
                                         const std::vector<platform::ManifestEntry>& next);

}  // namespace quill::pack
