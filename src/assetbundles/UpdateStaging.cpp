#include "assetbundles/UpdateStaging.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "assetbundles/AssetBundleUtility.h"
#include "platform/FaultPoint.h"
#include "platform/Log.h"
#include "platform/bundle/Bundle.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "assetbundles/ContentTrust.h"
#include "assetbundles/FileChecks.h"
#include "assetbundles/PreviousContent.h"

namespace quill {

namespace fs = std::filesystem;

namespace {

// On the console and in the error report at once.
void Report(const std::string& text) {
  platform::LogWarning(text);
  Logger::LogError(text);
}

// Every file under `folder`, as paths relative to it, in a fixed order.
std::vector<std::string> StagedFiles(const fs::path& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The staged bundles: every file but the three the switch-over places last and temporary files.
std::vector<std::string> StagedBundles(const fs::path& folder, const std::string& manifestName) {
  std::vector<std::string> bundles = StagedFiles(folder);
  std::erase_if(bundles, [&](const std::string& relative) {
    return relative == manifestName || relative == UpdateStaging::kResVersionFileName ||
           relative == UpdateStaging::kCommitMarkName || relative.ends_with(".tmp");
  });
  return bundles;
}

// Flushes every folder of `folders`, all at once: the file system commits them together rather than
// one after another.
void SyncFolders(const std::set<std::string>& folders) {
  std::vector<std::thread> syncs;
  for (const std::string& folder : folders) syncs.emplace_back([folder] { GameUtility::SyncDir(folder); });
  for (std::thread& sync : syncs) sync.join();
}

// Moves `from` over `to` in one step when `from` is there; false (and logged) when it cannot.
bool MoveIfStaged(const fs::path& from, const fs::path& to, const std::string& name) {
  std::error_code error;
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

std::shared_ptr<platform::BundleManifest> DecodeManifestFile(std::span<const uint8_t> file) {
  auto bundle = platform::Bundle::Decode(file);
  if (!bundle) return nullptr;
  auto manifest = (*bundle)->Load<platform::BundleManifest>(platform::kManifestAssetName);
  return manifest ? *manifest : nullptr;
}

UpdateStaging::UpdateStaging(std::string moduleFolder) : moduleFolder_(std::move(moduleFolder)) {}

std::string UpdateStaging::StagingFolder() const {
  if (staging_) return *staging_;
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_ + ".staging").value_or("");
}

std::string UpdateStaging::TargetFolder() const {
  if (target_) return *target_;
  return AssetBundleUtility::GetPersistentDataPath(moduleFolder_).value_or("");
}

UpdateStaging UpdateStaging::Resolved() const {
  UpdateStaging resolved = *this;
  resolved.staging_ = StagingFolder();
  resolved.target_ = TargetFolder();
  return resolved;
}

platform::Routine UpdateStaging::OnWriter(BackgroundWriter& writer,
                                          std::function<void(const UpdateStaging&)> step) const {
  auto ticket = writer.SubmitWork([resolved = Resolved(), step = std::move(step)] {
    step(resolved);
    return std::string();
  });
  co_await BackgroundWriter::Await(ticket);
}

platform::Routine UpdateStaging::CommitOn(BackgroundWriter& writer, std::vector<uint8_t> manifestBytes,
                                          std::string resVersion, bool* committed) const {
  auto ticket = writer.SubmitWork(
      [resolved = Resolved(), bytes = std::move(manifestBytes), version = std::move(resVersion)] {
        return resolved.Commit(bytes, version) ? std::string() : std::string("the switch-over did not finish");
      });
  co_await BackgroundWriter::Await(ticket);
  *committed = ticket->Error().empty();
}

std::string UpdateStaging::BundlePath(const std::string& bundleName) const {
  const std::string folder = StagingFolder();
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
       GameUtility::SafeWriteAllBytes(folder + "/" + moduleFolder_, manifestBytes)) &&
      GameUtility::SafeWriteAllText(folder + "/" + kResVersionFileName, resVersion);
  // The running version is kept aside before the mark, so a repeat after a crash never starts
  // another keep over the files the first moves put there.
  if (staged && keepAside_ && !IsMarked()) Previous().Begin(*keepAside_);
  // 2. The mark: from here on a start finishes the switch-over instead of discarding it.
  if (!staged || !GameUtility::SafeWriteAllText(folder + "/" + kCommitMarkName, resVersion)) {
    Logger::LogError("update switch-over: cannot stage the manifest and stamp in {0}", folder);
    return false;
  }
  platform::ReachFaultPoint("switch-over.marked");
  // 3. Everything into place.
  return MoveIntoPlace();
}

bool UpdateStaging::IsMarked() const {
  const std::string folder = StagingFolder();
  return !folder.empty() && fs::exists(fs::path(folder) / kCommitMarkName);
}

platform::Routine UpdateStaging::Recover(BackgroundWriter& writer) const {
  if (!IsMarked()) co_return;
  const fs::path folder = StagingFolder();
  // 1. The staged manifest, which the switch-over is about to put in place.
  std::shared_ptr<platform::BundleManifest> manifest;
  if (auto bytes = GameUtility::SafeReadAllBytes((folder / moduleFolder_).string())) {
    manifest = DecodeManifestFile(*bytes);
  }
  // 2. Every staged bundle against it, on the writer's threads.
  const std::vector<std::string> bundles = StagedBundles(folder, moduleFolder_);
  std::vector<FileCheck> checks;
  for (const std::string& bundle : bundles) {
    checks.push_back({(folder / bundle).string(),
                      ContentTrust::BundleFileCheck(manifest ? manifest->Find(bundle) : nullptr, "staged manifest")});
  }
  std::vector<std::string> reasons;
  co_await CheckFilesOnWriter(writer, std::move(checks), &reasons);
  std::vector<std::string> damaged;
  for (size_t i = 0; i < bundles.size(); ++i) {
    if (reasons[i].empty()) continue;
    Report("update switch-over: staged bundle " + bundles[i] + " is damaged: " + reasons[i]);
    damaged.push_back(bundles[i]);
  }
  if (!manifest) Report("update switch-over: the staged manifest is missing or damaged");
  if (!manifest || !damaged.empty()) Report("update switch-over called off; the next update fetches what is missing");
  // 3. All sound: the moves; anything damaged: no switch-over, the update runs again. Either on the
  //    writer's thread, each step flushed before the next.
  const bool sound = manifest && damaged.empty();
  std::function<void(const UpdateStaging&)> step = [sound, damaged](const UpdateStaging& staging) {
    if (sound) {
      staging.MoveIntoPlace();
    } else {
      staging.CallOff(damaged);
    }
  };
  co_await OnWriter(writer, std::move(step));
}

void UpdateStaging::CallOff(const std::vector<std::string>& damaged) const {
  const fs::path folder = StagingFolder();
  for (const std::string& bundle : damaged) GameUtility::SafeDeleteFile((folder / bundle).string());
  // The mark first: from here on the folder is an unfinished update, kept for the next one.
  GameUtility::SafeDeleteFile((folder / kCommitMarkName).string());
  GameUtility::SafeDeleteFile((folder / moduleFolder_).string());
  GameUtility::SafeDeleteFile((folder / kResVersionFileName).string());
  GameUtility::SyncDir(folder.string());
}

platform::Routine UpdateStaging::KeepVerified(const Manifest* host, std::vector<std::string>& needed,
                                              BackgroundWriter& writer, int* kept) const {
  *kept = 0;
  const fs::path folder = StagingFolder();
  if (folder.empty() || !fs::exists(folder)) co_return;
  const std::set<std::string> wanted(needed.begin(), needed.end());
  std::vector<std::string> candidates;
  std::vector<FileCheck> checks;
  for (const std::string& bundle : StagedFiles(folder)) {
    if (!wanted.contains(bundle)) {
      GameUtility::SafeDeleteFile((folder / bundle).string());
      continue;
    }
    candidates.push_back(bundle);
    checks.push_back({(folder / bundle).string(), ContentTrust::BundleFileCheck(host, bundle)});
  }
  std::vector<std::string> reasons;
  co_await CheckFilesOnWriter(writer, std::move(checks), &reasons);
  std::set<std::string> keep;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (reasons[i].empty()) {
      keep.insert(candidates[i]);
    } else {
      GameUtility::SafeDeleteFile((folder / candidates[i]).string());
    }
  }
  std::erase_if(needed, [&](const std::string& name) { return keep.contains(name); });
  *kept = static_cast<int>(keep.size());
}

void UpdateStaging::Adopt(const std::string& bundleName) const {
  const fs::path from = fs::path(TargetFolder()) / bundleName;
  const fs::path to = fs::path(StagingFolder()) / bundleName;
  std::error_code error;
  if (fs::exists(to, error)) {
    GameUtility::SafeDeleteFile(from.string());
    return;
  }
  fs::create_directories(to.parent_path(), error);
  fs::rename(from, to, error);
  if (error) GameUtility::SafeDeleteFile(from.string());  // not worth keeping if it cannot move
}

PreviousContent UpdateStaging::Previous() const {
  if (!target_) return PreviousContent(moduleFolder_);
  return PreviousContent(moduleFolder_, fs::path(*target_).parent_path().string());
}

void UpdateStaging::RemoveOrphans() const {
  const fs::path staging = StagingFolder();
  const fs::path target = TargetFolder();
  const auto read = [](const fs::path& path) -> std::shared_ptr<platform::BundleManifest> {
    auto bytes = GameUtility::SafeReadAllBytes(path.string());
    return bytes ? DecodeManifestFile(*bytes) : nullptr;
  };
  // Only a staged manifest says what the new version lists; without one nothing is an orphan.
  const auto next = read(staging / moduleFolder_);
  const auto running = next ? read(target / moduleFolder_) : nullptr;
  if (!running) return;
  const PreviousContent previous = Previous();
  for (const platform::ManifestEntry& entry : running->Entries()) {
    if (next->Find(entry.name) != nullptr || !GameUtility::IsSafeRelativePath(entry.name)) continue;
    if (fs::exists(target / entry.name)) previous.RemoveOrphan(entry.name);
  }
}

bool UpdateStaging::MoveIntoPlace() const {
  const fs::path staging = StagingFolder();
  const fs::path target = TargetFolder();
  const PreviousContent previous = Previous();
  // 1. The bundles, then their folders flushed.
  std::set<std::string> folders{target.string(), staging.string()};
  for (const std::string& bundle : StagedBundles(staging, moduleFolder_)) {
    previous.KeepReplaced(bundle);
    if (!MoveIfStaged(staging / bundle, target / bundle, bundle)) return false;
    folders.insert((target / bundle).parent_path().string());
    folders.insert((staging / bundle).parent_path().string());
  }
  SyncFolders(folders);
  platform::ReachFaultPoint("switch-over.bundles-moved");
  // 2. What the new manifest no longer lists, while the old manifest still names it.
  RemoveOrphans();
  // 3. The manifest, then the stamp, each flushed before the next.
  for (const std::string& name : {moduleFolder_, std::string(kResVersionFileName)}) {
    if (fs::exists(staging / name)) previous.KeepReplaced(name);
    if (!MoveIfStaged(staging / name, target / name, name)) return false;
    GameUtility::SyncDir(target.string());
    platform::ReachFaultPoint(name == moduleFolder_ ? "switch-over.manifest-moved" : "switch-over.stamp-moved");
  }
  // 4. The mark, then the folder.
  GameUtility::SafeDeleteFile((staging / kCommitMarkName).string());
  GameUtility::SyncDir(staging.string());
  GameUtility::SafeDeleteDir(staging.string());
  return true;
}

}  // namespace quill
