/*
 * Takes each patch of a manifest entry through its name, its file, its base and a trial rebuild,
 * in that order. The first step that stops a patch ends the work on that one only, so the loop
 * still reaches the rest. Each patch leaves exactly one trace in the caller's PatchCheck: a
 * failure line, or one more in rebuilt or baseless. Nothing is reset here, so results add up when
 * the same PatchCheck is passed again.
 */
#include "pack/VerifyPatches.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "pack/PackFiles.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/FramePatch.h"

namespace quill::pack {

namespace fs = std::filesystem;
using platform::BundlePatch;
using platform::ManifestEntry;

namespace {

// The first file named `bundleName` in `bases` that is exactly the patch's base.
std::optional<std::vector<uint8_t>> FindBase(const std::vector<fs::path>& bases, const std::string& bundleName,
                                             const BundlePatch& patch) {
  for (const fs::path& folder : bases) {
    std::error_code ec;
    // The cheap size test spares reading and hashing files that cannot match. A missing file sets
    // ec, which is read only after the call, and the folder is skipped.
    if (fs::file_size(folder / bundleName, ec) != patch.baseSize || ec) continue;
    auto bytes = ReadFileBytes(folder / bundleName);
    if (bytes && platform::Sha256(*bytes) == patch.baseSha256) return std::move(*bytes);
  }
  return std::nullopt;
}

// The patch file as the manifest lists it, or the failure line.
std::optional<std::vector<uint8_t>> ReadPatch(const fs::path& folder, const std::string& name,
                                              const BundlePatch& patch, PatchCheck& check) {
  auto bytes = ReadFileBytes(folder / name);
  if (!bytes) {
    check.failures.push_back(name + " is missing");
  } else if (bytes->size() != patch.size) {
    // Size goes before the hash so the line can give numbers: 900 bytes on disk against 1000
    // listed stops here, unhashed.
    check.failures.push_back(name + " is " + std::to_string(bytes->size()) + " bytes, the manifest lists " +
                             std::to_string(patch.size));
  } else if (platform::Sha256(*bytes) != patch.sha256) {
    check.failures.push_back(name + " differs from its SHA-256 in the manifest");
  } else {
    return std::move(*bytes);
  }
  return std::nullopt;
}

}  // namespace

void CheckPatches(const fs::path& folder, const std::vector<fs::path>& bases, const ManifestEntry& entry,
                  PatchCheck& check) {
  for (const BundlePatch& patch : entry.patches) {
    const std::string name = platform::PatchFileName(entry.name, patch);
    // Must precede ReadPatch, because joining an absolute name to a path would drop the folder.
    if (!platform::IsSafeRelativePath(name)) {
      check.failures.push_back(name + " is no safe file name");
      continue;
    }
    const auto bytes = ReadPatch(folder, name, patch, check);
    if (!bytes) continue;
    const auto base = FindBase(bases, entry.name, patch);
    if (!base) {
      // Counted, not failed: without the base there is nothing to rebuild from.
      ++check.baseless;
      continue;
    }
    // The output buffer is sized from the manifest before the patch is applied.
    std::vector<uint8_t> rebuilt(entry.size);
    if (auto status = platform::ApplyPatchFile(patch.format, *base, *bytes, rebuilt); !status) {
      check.failures.push_back(name + " does not apply to its base (" + status.Error().message + ")");
    } else if (platform::Sha256(rebuilt) != entry.sha256) {
      check.failures.push_back(name + " rebuilds other bytes than " + entry.name + "'s SHA-256 in the manifest");
    } else {
      ++check.rebuilt;
    }
  }
}

std::vector<fs::path> VersionFolders(const fs::path& moduleFolder) {
  std::vector<fs::path> folders;
  std::error_code ec;
  // With ec, a folder that cannot be opened gives an empty list instead of throwing.
  for (const auto& item : fs::directory_iterator(moduleFolder, ec)) {
    if (item.is_directory() && !item.path().filename().string().starts_with(".")) folders.push_back(item.path());
  }
  // Directory order is unspecified; sorting is by path text, so 1.10 comes before 1.9.
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace quill::pack
