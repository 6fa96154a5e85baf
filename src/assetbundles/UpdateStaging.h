#pragma once
// A resource update's files on their way in. Downloaded bundles are written to a staging folder
// beside the module's persistent folder ("Hall_AB.staging" beside "Hall_AB"), where no start looks
// for bundles, so an update that stops halfway (a failed download, the player quitting at the
// network dialog, a crash) leaves the persistent folder as it was. The switch-over stages the
// manifest and the stamp too, marks itself with a "commit" file, then moves the bundles into
// place, then the manifest, then the stamp, and removes the staging folder last.
//
// A start calls Recover before anything reads the persistent folder, which finishes a marked
// switch-over once every staged bundle has passed its check against the staged manifest; a
// damaged one calls the switch-over off (the failed files go, the rest stays staged, the next
// update fetches what is missing). An unmarked staging folder (an update that never reached its switch-over) stays for
// the next update, which keeps the staged bundles its host manifest still lists with the same size
// and SHA-256 (KeepVerified), so an interrupted download resumes; a start that needs no update
// deletes it (Discard).
//
// Bundles the new manifest no longer lists leave the persistent folder with the switch-over. When
// the caller asks to keep the running version aside (KeepRunningAside), the files the switch-over
// replaces or drops move to the module's PreviousContent instead, so a new version that fails to
// start can be rolled back.
//
// Main thread only (the bundles themselves are written, staged files checked and the moves of the
// switch-over made on writer threads).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assetbundles/AssetBundleConfig.h"
#include "foundation/BackgroundWriter.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/Routine.h"

namespace quill {

class Manifest;
class PreviousContent;

// The manifest out of the bytes of a manifest bundle file; null when they are none.
std::shared_ptr<platform::BundleManifest> DecodeManifestFile(std::span<const uint8_t> file);

class UpdateStaging {
 public:
  static constexpr const char* kCommitMarkName = "commit";
  static constexpr const char* kResVersionFileName = AssetBundleConfig::ResVersionFileName;

  // Stages for the module's persistent folder `moduleFolder` ("<module>_AB", a name under the
  // persistent root), whose manifest bundle file carries the folder's own name.
  explicit UpdateStaging(std::string moduleFolder);

  // Where the downloaded bundle `bundleName` is written; empty without a persistent root.
  std::string BundlePath(const std::string& bundleName) const;
  // Deletes whatever an unfinished update staged.
  void Discard() const;
  // The switch-over: stages `manifestBytes` (kept as they are when empty) and the stamp
  // `resVersion`, marks the switch-over and moves everything into place, each step flushed before
  // the next. False (and logged) when a step failed; the mark then stays, so another Commit or the
  // next start's Recover finishes the moves. Runs on the calling thread: a writer's, as CommitOn
  // runs it.
  bool Commit(std::span<const uint8_t> manifestBytes, std::string_view resVersion) const;
  // The same switch-over on one of `writer`'s threads while frames go on; `*committed` tells how it
  // ended. `writer` and `committed` must outlive the routine; nothing else may touch the module's
  // folders meanwhile.
  platform::Routine CommitOn(BackgroundWriter& writer, std::vector<uint8_t> manifestBytes, std::string resVersion,
                             bool* committed) const;
  // At a start: finishes a marked switch-over, or calls it off when a staged bundle fails its
  // check against the staged manifest (the checks run on `writer`). `writer` must outlive it.
  platform::Routine Recover(BackgroundWriter& writer) const;
  // Keeps the staged bundles among `needed` that `host` lists with their size and SHA-256, and
  // takes them off `needed`; deletes every other staged file. `*kept` is how many were kept. The
  // files are read and hashed on `writer`; `host`, `needed`, `writer` and `kept` must outlive it.
  platform::Routine KeepVerified(const Manifest* host, std::vector<std::string>& needed,
                                 BackgroundWriter& writer, int* kept) const;
  // Moves the persistent copy of `bundleName` into the staging folder, where the next update's
  // KeepVerified looks at it; when a staged copy is there already the persistent one is deleted.
  void Adopt(const std::string& bundleName) const;
  // The next Commit keeps the running version `runningVersion` aside (see PreviousContent) before it
  // marks the switch-over; without this call it keeps only what an earlier keep already holds.
  void KeepRunningAside(std::string runningVersion) { keepAside_ = std::move(runningVersion); }
  // True when a marked switch-over is waiting.
  bool IsMarked() const;

 private:
  std::string StagingFolder() const;
  std::string TargetFolder() const;
  // A copy whose folders are fixed now, for a writer thread (which cannot ask the engine).
  UpdateStaging Resolved() const;
  // Runs `step` on a copy of this staging on `writer` and waits for it.
  platform::Routine OnWriter(BackgroundWriter& writer, std::function<void(const UpdateStaging&)> step) const;
  bool MoveIntoPlace() const;
  void CallOff(const std::vector<std::string>& damaged) const;

  void RemoveOrphans() const;
  // The keep of the running version, at this staging's folders.
  PreviousContent Previous() const;

  std::string moduleFolder_;
  std::optional<std::string> keepAside_;
  std::optional<std::string> staging_, target_;  // set by Resolved
};

}  // namespace quill
