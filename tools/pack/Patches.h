#pragma once
// Patches for a build published onto a server that holds earlier versions of the module: for
// every bundle of the new build that an earlier version holds with other content, a zstd patch
// with that earlier file as its reference (platform/bundle/Zstd.h), from each of the newest
// `keepVersions` versions on the server below the new one (each distinct base once). A patch is
// kept only when it is smaller than the bundle. The patches go into the manifest entries
// (ManifestEntry::patches) and their files beside the bundles (PatchFileName).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pack/ModuleBuild.h"
#include "platform/bundle/BundleResult.h"

namespace quill::pack {

inline constexpr int kDefaultPatchVersions = 3;

struct PatchFile {
  std::string name;  // relative to the version folder
  std::vector<uint8_t> bytes;
};

struct PatchSet {
  std::vector<PatchFile> files;
  std::vector<std::string> bases;     // the versions patched from, newest first
  std::vector<std::string> warnings;  // earlier content that could not be used
};

// Fills `built.manifest[*].patches`; the manifest bundle must be encoded afterwards.
platform::BundleResult<PatchSet> MakePatches(const std::filesystem::path& serverRoot,
                                             const std::string& version, int keepVersions,
                                             BuiltModule& built);

}  // namespace quill::pack
