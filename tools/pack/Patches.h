#pragma once
// Patches for a build published onto a server that holds earlier versions of the module: for
// every bundle of the new build that an earlier version holds with other content, a frame patch
// (platform/bundle/FramePatch.h) from that earlier file, from each of the newest `keepVersions`
// versions on the server below the new one (each distinct base once). A bundle of 1 MiB or less
// is patched whole too (platform/bundle/Zstd.h), and the smaller of the two kept. A patch is kept
// only when it is smaller than the bundle. The patches go into the manifest entries (ManifestEntry::patches)
// and their files beside the bundles (PatchFileName).
//
// The pieces each patch carries are compressed on several threads, across bundles; base files are
// held in memory a batch at a time.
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

struct PatchOptions {
  int keepVersions = kDefaultPatchVersions;
  unsigned threads = 0;   // 0: one per core
  BuildProgress progress;  // a line per patch made; may be empty
};

// Fills `built.manifest[*].patches`; the manifest bundle must be encoded afterwards.
platform::BundleResult<PatchSet> MakePatches(const std::filesystem::path& serverRoot,
                                             const std::string& version, const PatchOptions& options,
                                             BuiltModule& built);

}  // namespace quill::pack
