/*
 * Each path is derived afresh from the module name and no progress is held in memory, so the files
 * on disk are the only state and a later process can pick up where this one stopped. Commit writes
 * the last files and the mark, then hands over to MoveIntoPlace; Recover enters at that same step
 * when it finds the mark. The moves can be repeated, because a file no longer in staging counts as
 * moved. KeepVerified belongs after Recover, since it deletes staged files that are not wanted,
 * the mark among them.
 */
#include "startup/UpdateStaging.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "assetbundles/AssetBundleUtility.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "startup/BuildUtils.h"
#include "startup/ContentTrust.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

// Every file under `folder`, as paths relative to it, in a fixed order.
std::vector<std::string> StagedFiles(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // The error_code overloads keep a missing folder from throwing: the loop then does not start and
  // the list is empty.
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The staged bundles: every file but the three the switch-over places last and temporary files.
std::vector<std::string> StagedBundles(const fs::path& folder) {
  std::vector<std::string> bundles = StagedFiles(folder);
  // The manifest and stamp are held back because they must arrive after the bundles; the mark
  // stays until all moves are done.
  std::erase_if(bundles, [](const std::string& relative) {
    return relative == BuildUtils::ManifestBundleName || relative == BuildUtils::ResVersionFileName ||
           relative == UpdateStaging::kCommitMarkName || relative.ends_with(".tmp");
  });
  return bundles;
}

// Moves `from` over `to` in one step when `from` is there; false (and logged) when it cannot.
bool MoveIfStaged(const fs::path& from, const fs::path& to, const std::string& name) {
  std::error_code error;
  // Tried first without checks: a no_such_file error can mean that the source is gone, which
  // counts as done, or that the target's folder is missing, which is created before a second try.
  fs::rename(from, to, error);
  if (error == std::errc::no_such_file_or_directory) {
    if (!fs::exists(from)) return true;  // moved before
    fs::create_directories(to.parent_path(), error);
    if (!error) fs::rename(from, to, error);
  }
  if (error) {
    Logger::LogError("update switch-over: cannot move {0} into place: {1}", name, error.message());
  }
  return !error;
}

}  // namespace

UpdateStaging::UpdateStaging(std::string moduleFolder) : moduleFolder_(std::move(moduleFolder)) {}

std::string UpdateStaging::StagingFolder() const {
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_ + ".staging").value_or("");
}

std::string UpdateStaging::TargetFolder() const {
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_).value_or("");
}

std::string UpdateStaging::BundlePath(const std::string& bundleName) const {
  const std::string folder = StagingFolder();
  // An empty folder is passed on as it is; appending to it would give a path at the file system's
  // root.
  return folder.empty() ? folder : folder + "/" + bundleName;
}

void UpdateStaging::Discard() const {
  if (const std::string folder = StagingFolder(); !folder.empty()) GameUtility::SafeDeleteDir(folder);
}

bool UpdateStaging::Commit(std::span<const uint8_t> manifestBytes, std::string_view resVersion) const {
  const std::string folder = StagingFolder();
  if (folder.empty()) return false;
  // 1. The manifest and the stamp join the staged bundles.
  const bool staged =
      (manifestBytes.empty() ||
       GameUtility::SafeWriteAllBytes(folder + "/" + BuildUtils::ManifestBundleName, manifestBytes)) &&
      GameUtility::SafeWriteAllText(folder + "/" + BuildUtils::ResVersionFileName, resVersion);
  // 2. The mark: from here on a start finishes the switch-over instead of discarding it.
  if (!staged || !GameUtility::SafeWriteAllText(folder + "/" + kCommitMarkName, resVersion)) {
    Logger::LogError("update switch-over: cannot stage the manifest and stamp in {0}", folder);
    return false;
  }
  // 3. Everything into place.
  return MoveIntoPlace();
}

void UpdateStaging::Recover() const {
  const std::string folder = StagingFolder();
  // The result is dropped because a failed move leaves the mark in place, so the next start tries
  // again.
  if (!folder.empty() && fs::exists(fs::path(folder) / kCommitMarkName)) MoveIntoPlace();
}

int UpdateStaging::KeepVerified(const Manifest* host, std::vector<std::string>& needed) const {
  const fs::path folder = StagingFolder();
  if (folder.empty() || !fs::exists(folder)) return 0;
  std::set<std::string> wanted(needed.begin(), needed.end());
  std::set<std::string> kept;
  for (const std::string& bundle : StagedFiles(folder)) {
    const fs::path file = folder / bundle;
    bool keep = false;
    if (wanted.contains(bundle)) {
      const auto bytes = GameUtility::SafeReadAllBytes(file.string());
      const std::string_view contents =
          bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
                : std::string_view();
      // BundleCheck yields a checker that returns the problem as text, so empty means a match; the
      // && keeps an unreadable file from being checked as an empty one.
      keep = bytes && ContentTrust::BundleCheck(host, bundle)(contents).empty();
    }
    if (keep) {
      kept.insert(bundle);
    } else {
      GameUtility::SafeDeleteFile(file.string());
    }
  }
  std::erase_if(needed, [&](const std::string& name) { return kept.contains(name); });
  return static_cast<int>(kept.size());
}

bool UpdateStaging::MoveIntoPlace() const {
  const fs::path staging = StagingFolder();
  const fs::path target = TargetFolder();
  // 1. The bundles, then their folders flushed.
  std::set<std::string> folders{target.string(), staging.string()};
  for (const std::string& bundle : StagedBundles(staging)) {
    if (!MoveIfStaged(staging / bundle, target / bundle, bundle)) return false;
    folders.insert((target / bundle).parent_path().string());
    // A rename changes two directories, so source and target are both noted; the set has each
    // flushed just once.
    folders.insert((staging / bundle).parent_path().string());
  }
  for (const std::string& folder : folders) GameUtility::SyncDir(folder);
  // 2. The manifest, then the stamp, each flushed before the next.
  for (const char* name : {BuildUtils::ManifestBundleName, BuildUtils::ResVersionFileName}) {
    // The stamp goes last, so a new stamp in the target implies that the staged bundles and
    // manifest arrived before it.
    if (!MoveIfStaged(staging / name, target / name, name)) return false;
    GameUtility::SyncDir(target.string());
  }
  // 3. The mark, then the folder.
  GameUtility::SafeDeleteFile((staging / kCommitMarkName).string());
  // Flushed here so that the mark's removal reaches the disk before the rest of the folder is
  // deleted.
  GameUtility::SyncDir(staging.string());
  GameUtility::SafeDeleteDir(staging.string());
  return true;
}

}  // namespace quill
