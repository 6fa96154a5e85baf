#include "assetbundles/PreviousContent.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetbundles/AssetBundleConfig.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/UpdateStaging.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "platform/BoundedJson.h"
#include "platform/FaultPoint.h"
#include "platform/Log.h"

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

PreviousContent::PreviousContent(std::string moduleFolder, std::string persistentRoot)
    : moduleFolder_(std::move(moduleFolder)), root_(std::move(persistentRoot)) {}

std::string PreviousContent::Folder() const {
  if (root_) return (root_->empty() ? std::string() : *root_ + "/") + moduleFolder_ + ".previous";
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_ + ".previous").value_or("");
}

std::string PreviousContent::TargetFolder() const {
  if (root_) return (root_->empty() ? std::string() : *root_ + "/") + moduleFolder_;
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

struct PreviousContent::RestoreMark {
  std::string failed;     // the version rolled back
  std::string restored;   // the kept version, or "the packaged content"
  bool manifest = false;  // the kept version has a manifest of its own (else: the packaged content)
};

std::optional<PreviousContent::RestoreMark> PreviousContent::ReadMark() const {
  const fs::path path = fs::path(Folder()) / kRestoreMarkName;
  std::error_code error;
  if (Folder().empty() || !fs::exists(path, error)) return std::nullopt;
  // Two versions and a flag: a few hundred bytes.
  constexpr size_t kMaxMarkBytes = size_t{64} << 10;
  const nlohmann::json json =
      platform::ParseBoundedJson(GameUtility::SafeReadAllText(path.string()).value_or(""), kMaxMarkBytes)
          .value_or(nullptr);
  // A mark whose members are missing or of another type is as unreadable as a damaged file.
  const auto member = [&json](const char* key) {
    const auto found = json.is_object() ? json.find(key) : json.end();
    return found != json.end() ? &*found : nullptr;
  };
  const nlohmann::json* failed = member("failed");
  const nlohmann::json* restored = member("restored");
  const nlohmann::json* manifest = member("manifest");
  RestoreMark mark;
  if (failed && failed->is_string() && restored && restored->is_string() && manifest && manifest->is_boolean()) {
    mark.failed = failed->get<std::string>();
    mark.restored = restored->get<std::string>();
    mark.manifest = manifest->get<bool>();
  } else {
    // Finished by what the keep holds: a kept manifest says it has one.
    mark.manifest = fs::exists(fs::path(Folder()) / moduleFolder_, error);
  }
  return mark;
}

bool PreviousContent::WriteMark(const RestoreMark& mark) const {
  const std::string folder = Folder();
  const nlohmann::json json{{"failed", mark.failed}, {"restored", mark.restored}, {"manifest", mark.manifest}};
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !GameUtility::SafeWriteAllText(folder + "/" + kRestoreMarkName, json.dump() + "\n")) return false;
  GameUtility::SyncDir(folder);
  GameUtility::SyncDir(fs::path(folder).parent_path().string());
  return true;
}

bool PreviousContent::Restore(const std::string& failedVersion) const {
  if (TargetFolder().empty()) return false;
  // 1. The mark: from here on a start finishes the rollback instead of reading the persistent folder.
  std::optional<RestoreMark> mark = ReadMark();
  if (!mark) {
    mark = RestoreMark{failedVersion, Version().value_or("the packaged content"),
                       Exists() && fs::exists(fs::path(Folder()) / moduleFolder_)};
    if (!WriteMark(*mark)) {
      Logger::LogError("content rollback: cannot mark the rollback in {0}", Folder());
      return false;
    }
  }
  platform::ReachFaultPoint("rollback.marked");
  // 2. The moves.
  return RunMarkedRestore(*mark);
}

bool PreviousContent::FinishRestore() const {
  const std::optional<RestoreMark> mark = ReadMark();
  if (!mark) return false;
  const std::string text = "content rollback of " + mark->failed + " to " + mark->restored +
                           ", cut short when the last start ended";
  platform::LogWarning(text + "; finishing it");
  Logger::LogError(text + "; finishing it");
  if (!RunMarkedRestore(*mark)) return false;
  platform::LogWarning(text + ": finished");
  return true;
}

bool PreviousContent::RunMarkedRestore(const RestoreMark& mark) const {
  const fs::path target = TargetFolder();
  const fs::path kept = Folder();
  // 1. Back to the packaged content: the manifest first, so no start reads the bundles any more.
  if (!mark.manifest) {
    GameUtility::SafeDeleteFile((target / moduleFolder_).string());
    if (!fs::exists(kept / AssetBundleConfig::ResVersionFileName)) {
      GameUtility::SafeDeleteFile((target / AssetBundleConfig::ResVersionFileName).string());
    }
    GameUtility::SyncDir(target.string());
  }
  // 2. The kept bundles, then its manifest and stamp, each flushed before the next. What an earlier
  //    run moved already is no longer in the keep.
  bool moved = true;
  std::set<std::string> folders{target.string()};
  for (const std::string& file : FilesUnder(kept)) {
    if (file == kVersionFileName || file == kRestoreMarkName || IsStampOrTemporary(file, moduleFolder_)) continue;
    moved = MoveOver(kept / file, target / file) && moved;
    folders.insert((target / file).parent_path().string());
  }
  for (const std::string& folder : folders) GameUtility::SyncDir(folder);
  platform::ReachFaultPoint("rollback.bundles-back");
  for (const std::string& name : {moduleFolder_, std::string(AssetBundleConfig::ResVersionFileName)}) {
    if (!fs::exists(kept / name)) continue;
    moved = MoveOver(kept / name, target / name) && moved;
    GameUtility::SyncDir(target.string());
    platform::ReachFaultPoint(name == moduleFolder_ ? "rollback.manifest-back" : "rollback.stamp-back");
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
  platform::ReachFaultPoint("rollback.unlisted-removed");
  // 4. The keep has served.
  DropAfterRestore();
  platform::ReachFaultPoint("rollback.kept-dropped");
  return true;
}

void PreviousContent::DropAfterRestore() const {
  // The mark goes last: until then a start that finds what is left finishes the drop.
  const fs::path kept = Folder();
  for (const std::string& file : FilesUnder(kept)) {
    if (file != kRestoreMarkName) GameUtility::SafeDeleteFile((kept / file).string());
  }
  GameUtility::SafeDeleteFile((kept / kRestoreMarkName).string());
  Drop();
  GameUtility::SyncDir(kept.parent_path().string());
}

void PreviousContent::Drop() const {
  if (const std::string folder = Folder(); !folder.empty()) GameUtility::SafeDeleteDir(folder);
}

}  // namespace quill
