/*
 * Makes patches that turn bundles of earlier versions on the server into the ones just built.
 * MakePatches picks the versions and loads their manifests, then PatchEntry compares each new
 * bundle with them. The patch bytes are returned in the PatchSet, while their descriptions are
 * added to the manifest entries of the built module, so the manifest must be written out after
 * this.
 */
#include "pack/Patches.h"

#include <algorithm>
#include <system_error>

#include "pack/PackFiles.h"
#include "pack/Publishing.h"
#include "platform/bundle/Zstd.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundlePatch;
using platform::ManifestEntry;

namespace {

// Patches are made once per build and downloaded by every player, so they get the slow levels.
constexpr int kPatchLevel = 19;

// One base version with its manifest, loaded once and reused for every bundle.
struct EarlierVersion {
  std::string version;
  fs::path folder;
  std::vector<ManifestEntry> manifest;
};

// The version folders of the module below `version`, newest first, at most `keep`.
std::vector<std::string> EarlierVersionNames(const fs::path& moduleFolder, const std::string& version, int keep) {
  const auto next = ParseVersion(version);
  // The parsed numbers come first in the pair, so sorting is by number: 1.10.0 ranks above 1.9.0,
  // which text order would reverse.
  std::vector<std::pair<std::array<int32_t, 3>, std::string>> found;
  std::error_code ec;
  // With the error code, a module folder that doesn't exist yet gives an empty loop instead of an
  // exception.
  for (const auto& item : fs::directory_iterator(moduleFolder, ec)) {
    const std::string name = item.path().filename().string();
    const auto parsed = ParseVersion(name);
    // Strictly lower, so a version being replaced is never its own base. Folders whose names
    // aren't versions are passed over.
    if (!item.is_directory() || !parsed || !next || !(*parsed < *next)) continue;
    found.emplace_back(*parsed, name);
  }
  std::sort(found.begin(), found.end(), std::greater<>());
  std::vector<std::string> names;
  for (const auto& [fields, name] : found) {
    if (static_cast<int>(names.size()) >= keep) break;
    names.push_back(name);
  }
  return names;
}

// The earlier file of `entry`'s bundle, only when it is the one its manifest lists.
std::optional<std::vector<uint8_t>> EarlierFile(const EarlierVersion& earlier, const ManifestEntry& old,
                                                std::vector<std::string>& warnings) {
  auto bytes = ReadFileBytes(earlier.folder / old.name);
  // A patch fits only the exact bytes it was made from, so a file that differs from its manifest
  // can't be a base.
  if (!bytes || bytes->size() != old.size || platform::Sha256(*bytes) != old.sha256) {
    warnings.push_back("no patch from " + earlier.version + " for " + old.name +
                       ": the file on the server is missing or not the one its manifest lists");
    return std::nullopt;
  }
  return std::move(*bytes);
}

platform::BundleStatus PatchEntry(const std::vector<EarlierVersion>& earlier, const BuiltBundle& bundle,
                                  ManifestEntry& entry, PatchSet& set) {
  for (const EarlierVersion& version : earlier) {
    const auto old = std::find_if(version.manifest.begin(), version.manifest.end(),
                                  [&](const ManifestEntry& e) { return e.name == entry.name; });
    // A new bundle has nothing to patch from, and an unchanged one needs no patch.
    if (old == version.manifest.end() || old->sha256 == entry.sha256) continue;
    // Two earlier versions may hold the same file; the patch made for the first one serves both.
    if (entry.PatchFrom(old->size, old->sha256) != nullptr) continue;
    auto base = EarlierFile(version, *old, set.warnings);
    if (!base) continue;
    auto patch = platform::ZstdCreatePatch(*base, bundle.bytes, kPatchLevel);
    if (!patch) return patch.Error();
    // Only a patch smaller than the whole bundle is kept: for 1000 bytes, 999 is kept and 1000 is
    // dropped.
    if (patch->size() >= entry.size) continue;
    entry.patches.push_back(BundlePatch{patch->size(), platform::Sha256(*patch), old->size, old->sha256});
    // The base's hash goes into the file name, which keeps patches of one bundle from different
    // bases apart.
    set.files.push_back(PatchFile{platform::PatchFileName(entry.name, old->sha256), std::move(*patch)});
  }
  return {};
}

}  // namespace

platform::BundleResult<PatchSet> MakePatches(const fs::path& serverRoot, const std::string& version,
                                             int keepVersions, BuiltModule& built) {
  PatchSet set;
  const fs::path moduleFolder = serverRoot / "Android" / built.module;
  std::vector<EarlierVersion> earlier;
  for (const std::string& name : EarlierVersionNames(moduleFolder, version, keepVersions)) {
    const fs::path folder = moduleFolder / name;
    auto manifest = ReadManifestEntries(folder / ModuleFolderName(built.module));
    if (!manifest) {
      // An unreadable manifest costs only that version, but it still uses up one of the
      // keepVersions places: with 3 kept and one unreadable, two remain.
      set.warnings.push_back("no patches from " + built.module + " " + name + ": " + manifest.Error().message);
      continue;
    }
    set.bases.push_back(name);
    earlier.push_back(EarlierVersion{name, folder, std::move(*manifest)});
  }
  for (size_t i = 0; i < built.bundles.size(); ++i) {
    // Bundles and manifest entries are paired by index, so both lists must have the same order and
    // length.
    if (auto status = PatchEntry(earlier, built.bundles[i], built.manifest[i], set); !status) {
      return status.Error();
    }
  }
  return set;
}

}  // namespace quill::pack
