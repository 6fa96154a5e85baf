/*
 * Checks a module's bundles in the persistent folder against a manifest and falls back to the
 * packaged content when the persistent version cannot be made whole. Check drives the rest: it
 * loads the packaged manifest first, since both later paths compare with it, then takes the
 * persistent manifest as the reference if it is usable and the packaged one otherwise. Hashing is
 * awaited through the BackgroundWriter, and files are deleted or handed to UpdateStaging only
 * after the results are in. The outcome stays in damaged_ and setAside_, which each Check resets.
 */
#include "startup/ContentRepair.h"

#include <algorithm>
#include <filesystem>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/Log.h"
#include "startup/BuildUtils.h"
#include "assetbundles/ContentTrust.h"
#include "assetbundles/FileChecks.h"
#include "assetbundles/UpdateStaging.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

// On the console and in the error report at once.
void Report(const std::string& text) {
  platform::LogWarning(text);
  Logger::LogError(text);
}

// Tells files that are not bundles: the manifest, which bears the folder's own name
// (Hall_AB/Hall_AB for module Hall), the four stamps and leftovers ending in .tmp. The stamps
// match only at the top of the folder, because the whole relative path is compared.
bool IsStampOrTemporary(const std::string& relative, const std::string& folder) {
  return relative == folder || relative == BuildUtils::AppVersionFileName ||
         relative == BuildUtils::ResVersionFileName || relative == BuildUtils::ChannelNameFileName ||
         relative == BuildUtils::NoticeVersionFileName || relative.ends_with(".tmp");
}

}  // namespace

// The parameter is moved from by the time folder_ is built, so folder_ reads module_ instead; this
// relies on module_ being declared before folder_ in the class.
ContentRepair::ContentRepair(std::string module) : module_(std::move(module)), folder_(module_ + "_AB") {}

std::string ContentRepair::PersistentPath(const std::string& name) const {
  return AssetBundleUtility::GetPersistentDataPath(folder_ + "/" + name).value_or("");
}

platform::Routine ContentRepair::Check(BackgroundWriter& writer) {
  damaged_.clear();
  setAside_ = false;
  const std::string root = AssetBundleUtility::GetPersistentDataPath(folder_).value_or("");
  if (root.empty() || !fs::is_directory(root)) co_return;
  co_await ReadPackagedManifest();
  bool present = false;
  auto local = ReadPersistentManifest(&present);
  if (local) {
    co_await CheckAgainst(*local, writer);
    // Set aside, the packaged manifest rules: no persistent file may stand in for its bundles.
    if (setAside_) co_await CheckWithoutManifest(writer);
  } else {
    // A null result with present set means a manifest that exists but was rejected. Deleting it
    // together with its stamp makes the next start take the path for no manifest at all.
    if (present) {
      Report("content check: the persistent manifest " + folder_ + "/" + folder_ +
             " cannot be used; starting on the packaged content");
      GameUtility::SafeDeleteFile(PersistentPath(folder_));
      GameUtility::SafeDeleteFile(PersistentPath(BuildUtils::ResVersionFileName));
      setAside_ = true;
    }
    co_await CheckWithoutManifest(writer);
  }
}

// Leaves packaged_ null when the request cannot be made, fails or does not decode.
// PackagedCopyFits is then false for every entry, and CheckWithoutManifest finds nothing to
// compare.
platform::Routine ContentRepair::ReadPackagedManifest() {
  packaged_ = nullptr;
  AssetBundleManager& manager = AssetBundleManager::Instance();
  ResourceWebRequester* request = manager.TakeStreamingFileAhead(folder_ + "/" + folder_);
  if (request == nullptr) request = manager.RequestAssetFileAsync(folder_ + "/" + folder_, true);
  if (request == nullptr) co_return;
  co_await *request;
  if (!request->error()) packaged_ = DecodeManifestFile(request->bytes());
  request->Dispose();
}

std::shared_ptr<platform::BundleManifest> ContentRepair::ReadPersistentManifest(bool* present) const {
  const std::string path = PersistentPath(folder_);
  *present = fs::exists(path);
  if (!*present) return nullptr;
  const auto bytes = GameUtility::SafeReadAllBytes(path);
  auto manifest = bytes ? DecodeManifestFile(*bytes) : nullptr;
  if (!manifest) return nullptr;
  if (manifest->Module() != module_) {
    Report("content check: the persistent manifest is module " + manifest->Module() + "'s");
    return nullptr;
  }
  // The stamp names the version the manifest was built for, when it says.
  const std::string stamp = GameUtility::SafeReadAllText(PersistentPath(BuildUtils::ResVersionFileName)).value_or("");
  // A manifest without a version skips this test. A missing stamp reads as empty, so a manifest
  // that says 1.2.3 with no stamp beside it is rejected.
  if (!manifest->ResVersion().empty() && manifest->ResVersion() != stamp) {
    Report("content check: the persistent manifest is resource version " + manifest->ResVersion() +
           ", the stamp says " + stamp);
    return nullptr;
  }
  return manifest;
}

// Name, size and hash must all agree, so a packaged bundle of the same name from another version
// does not count as a substitute.
bool ContentRepair::PackagedCopyFits(const platform::ManifestEntry& entry) const {
  const platform::ManifestEntry* packaged = packaged_ ? packaged_->Find(entry.name) : nullptr;
  return packaged != nullptr && packaged->size == entry.size && packaged->sha256 == entry.sha256;
}

// `local` is held by reference and `stored` points into its entries across the co_await, so the
// caller must keep the manifest alive until this routine ends; Check does so with its shared
// pointer.
platform::Routine ContentRepair::CheckAgainst(const platform::BundleManifest& local, BackgroundWriter& writer) {
  // 1. Each listed bundle: the persistent copy is hashed; without one the packaged copy must fit.
  std::vector<const platform::ManifestEntry*> stored;
  std::vector<FileCheck> checks;
  for (const platform::ManifestEntry& entry : local.Entries()) {
    const std::string path = PersistentPath(entry.name);
    if (fs::exists(path)) {
      stored.push_back(&entry);
      checks.push_back({path, ContentTrust::BundleFileCheck(&entry, "persistent manifest")});
    } else if (!PackagedCopyFits(entry)) {
      Report("content check: " + folder_ + "/" + entry.name + " is missing and the packaged copy is another version");
      damaged_.push_back(entry.name);
    }
  }
  std::vector<std::string> reasons;
  co_await CheckFilesOnWriter(writer, std::move(checks), &reasons);
  // 2. A damaged persistent copy goes; the packaged copy stands in where it fits.
  std::vector<std::string> sound;
  // reasons[i] belongs to stored[i], and an empty reason means the file passed. Example: A passes,
  // B is corrupt but its packaged copy fits, C is missing and has no fitting copy. Then sound is
  // {A}, B is deleted and damaged_ is {C}, so the one entry C sets the whole version aside.
  for (size_t i = 0; i < stored.size(); ++i) {
    const platform::ManifestEntry& entry = *stored[i];
    if (reasons[i].empty()) {
      sound.push_back(entry.name);
      continue;
    }
    Report("content check: " + folder_ + "/" + entry.name + " is damaged (" + reasons[i] + "); dropped");
    GameUtility::SafeDeleteFile(PersistentPath(entry.name));
    if (!PackagedCopyFits(entry)) damaged_.push_back(entry.name);
  }
  // 3. Still incomplete: the whole persistent version is set aside.
  if (!damaged_.empty()) {
    Report("content check: " + std::to_string(damaged_.size()) + " bundle(s) of " + module_ +
           " cannot be restored on the device; starting on the packaged content, the next update fetches them");
    SetAsideAll(sound);
  }
}

platform::Routine ContentRepair::CheckWithoutManifest(BackgroundWriter& writer) {
  // Without a persistent manifest the packaged one rules, and a persistent file it lists would be
  // read in place of the packaged copy: only a byte-identical one may stay.
  std::vector<std::string> files;
  std::vector<FileCheck> checks;
  for (const std::string& file : PersistentBundleFiles()) {
    const platform::ManifestEntry* entry = packaged_ ? packaged_->Find(file) : nullptr;
    if (entry == nullptr) continue;  // never read
    files.push_back(file);
    checks.push_back({PersistentPath(file), ContentTrust::BundleFileCheck(entry, "packaged manifest")});
  }
  std::vector<std::string> reasons;
  co_await CheckFilesOnWriter(writer, std::move(checks), &reasons);
  const UpdateStaging staging(folder_);
  for (size_t i = 0; i < files.size(); ++i) {
    if (reasons[i].empty()) continue;
    staging.Adopt(files[i]);
    // Runs for the first mismatch only, and not at all when Check or SetAsideAll has already set
    // the version aside, so the switch to packaged content is reported once.
    if (!setAside_) {
      Report("content check: persistent bundles of " + module_ + " without their manifest; starting on the packaged content");
      GameUtility::SafeDeleteFile(PersistentPath(BuildUtils::ResVersionFileName));
      setAside_ = true;
    }
  }
}

// Paths are relative to the folder with forward slashes, because they are looked up as manifest
// entry names. A folder that cannot be opened gives an empty list, and an error while advancing
// ends the walk with what was found so far. Sorting makes the order independent of the file
// system.
std::vector<std::string> ContentRepair::PersistentBundleFiles() const {
  const fs::path root = AssetBundleUtility::GetPersistentDataPath(folder_).value_or("");
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::string relative = it->path().lexically_relative(root).generic_string();
    if (!IsStampOrTemporary(relative, folder_)) files.push_back(std::move(relative));
  }
  std::sort(files.begin(), files.end());
  return files;
}

void ContentRepair::SetAsideAll(const std::vector<std::string>& sound) {
  // The manifest first: without it no start reads the persistent bundles any more.
  GameUtility::SafeDeleteFile(PersistentPath(folder_));
  GameUtility::SafeDeleteFile(PersistentPath(BuildUtils::ResVersionFileName));
  const UpdateStaging staging(folder_);
  // Only bundles that passed their hash check are handed to staging; the damaged ones were deleted
  // by CheckAgainst before this call.
  for (const std::string& name : sound) staging.Adopt(name);
  setAside_ = true;
}

}  // namespace quill
