#pragma once
// The patches a manifest entry lists (ManifestEntry::patches), checked as a device uses them: each
// patch file lies beside the bundle with its listed size and SHA-256, and applied to its base it
// rebuilds exactly the bundle's SHA-256. A base is looked for among `bases`, the module's folders
// that a device may hold content of (its versions on the server, the package's module folder).
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle/BundleManifest.h"

namespace quill::pack {

struct PatchCheck {
  std::vector<std::string> failures;  // one line each, naming the patch file
  size_t rebuilt = 0;                 // patches that rebuild their bundle exactly
  size_t baseless = 0;                // patches whose base is in none of the folders
};

// `folder`: the version folder holding the bundle and its patches.
void CheckPatches(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& bases,
                  const platform::ManifestEntry& entry, PatchCheck& check);

// The folders below `moduleFolder` (Android/<Module>/ on the server), one per version.
std::vector<std::filesystem::path> VersionFolders(const std::filesystem::path& moduleFolder);

}  // namespace quill::pack
