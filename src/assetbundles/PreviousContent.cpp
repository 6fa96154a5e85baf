#include "assetbundles/PreviousContent.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "assetbundles/AssetBundleConfig.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/UpdateStaging.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

// The files of a persistent folder that are no bundles: its manifest (named as the folder), the
// stamps and temporary files.
bool IsStampOrTemporary(const std::string& relative, const std::string& moduleFolder) {
  return relative == moduleFolder || relative == AssetBundleConfig::AppVersionFileName ||
         relative == AssetBundleConfig::ResVersionFileName ||
         relative == AssetBundleConfig::ChannelNameFileName ||
         relative == AssetBundleConfig::NoticeVersionFileName || relative.ends_with(".tmp");
}

std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// `from` over `to` in one step, folders made as needed; false (and logged) when it cannot.
bool MoveOver(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::create_directories(to.parent_path(), error);
  fs::rename(from, to, error);
  if (error)
    Logger::LogError("content rollback: cannot move {0} to {1}: {2}", from.string(), to.string(),
                     error.message());
  return !error;
}

}  // namespace

PreviousContent::PreviousContent(std::string moduleFolder) : moduleFolder_(std::move(moduleFolder)) {}

std::string PreviousContent::Folder() const {
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_ + ".previous").value_or("");
}

std::string PreviousContent::TargetFolder() const {
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_).value_or("");
}

bool PreviousContent::Begin(const std::string& version) const {
  const std::string folder = Folder();
  if (folder.empty()) return false;
  GameUtility::SafeDeleteDir(folder);
  // The version file is written last: a keep without one is no keep (Exists) and is replaced.
  if (!GameUtility::SafeWriteAllText(folder + "/" + kVersionFileName, version)) {
    GameUtility::SafeDeleteDir(folder);
    return false;
  }
  GameUtility::SyncDir(fs::path(folder).parent_path().string());
  return true;
}

bool PreviousContent::Exists() const {
  const std::string folder = Folder();
  return !folder.empty() && fs::exists(fs::path(folder) / kVersionFileName);
}

std::optional<std::string> PreviousContent::Version() const {
  if (!Exists()) return std::nullopt;
  return GameUtility::SafeReadAllText(Folder() + "/" + kVersionFileName);
}

void PreviousContent::KeepReplaced(const std::string& relative) const {
  if (!Exists()) return;
  const fs::path target = fs::path(TargetFolder()) / relative;
  const fs::path kept = fs::path(Folder()) / relative;
  std::error_code error;
  if (!fs::exists(target, error)) return;
  if (fs::exists(kept, error)) return;  // the kept version's copy is there already
  if (!MoveOver(target, kept)) GameUtility::SafeDeleteFile(target.string());
}

void PreviousContent::RemoveOrphan(const std::string& relative) const {
  KeepReplaced(relative);
  GameUtility::SafeDeleteFile((fs::path(TargetFolder()) / relative).string());
}

bool PreviousContent::Restore() const {
  const fs::path target = TargetFolder();
  const fs::path kept = Folder();
  if (target.empty()) return false;
  const bool keep = Exists();
  const bool keptManifest = keep && fs::exists(kept / moduleFolder_);
  // 1. Back to the packaged content: the manifest first, so no start reads the bundles any more.
  if (!keptManifest) {
    GameUtility::SafeDeleteFile((target / moduleFolder_).string());
    GameUtility::SafeDeleteFile((target / AssetBundleConfig::ResVersionFileName).string());
  }
  // 2. The kept bundles, then its manifest and stamp, each flushed before the next.
  bool moved = true;
  if (keep) {
    std::set<std::string> folders{target.string()};
    for (const std::string& file : FilesUnder(kept)) {
      if (file == kVersionFileName || IsStampOrTemporary(file, moduleFolder_)) continue;
      moved = MoveOver(kept / file, target / file) && moved;
      folders.insert((target / file).parent_path().string());
    }
    for (const std::string& folder : folders) GameUtility::SyncDir(folder);
    for (const std::string& name : {moduleFolder_, std::string(AssetBundleConfig::ResVersionFileName)}) {
      if (!fs::exists(kept / name)) continue;
      moved = MoveOver(kept / name, target / name) && moved;
      GameUtility::SyncDir(target.string());
    }
  }
  if (!moved) return false;
  // 3. What the restored version does not list goes.
  std::shared_ptr<platform::BundleManifest> manifest;
  if (auto bytes = GameUtility::SafeReadAllBytes((target / moduleFolder_).string())) {
    manifest = DecodeManifestFile(*bytes);
  }
  for (const std::string& file : FilesUnder(target)) {
    if (IsStampOrTemporary(file, moduleFolder_)) continue;
    if (manifest && manifest->Find(file) != nullptr) continue;
    GameUtility::SafeDeleteFile((target / file).string());
  }
  GameUtility::SyncDir(target.string());
  // 4. The keep has served.
  Drop();
  return true;
}

void PreviousContent::Drop() const {
  if (const std::string folder = Folder(); !folder.empty()) GameUtility::SafeDeleteDir(folder);
}

}  // namespace quill
