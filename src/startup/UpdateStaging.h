#pragma once
// A resource update's files on their way in. Downloaded bundles are written to a staging folder
// beside the module's persistent folder ("Hall_AB.staging" beside "Hall_AB"), where no start looks
// for bundles, so an update that stops halfway (a failed download, the player quitting at the
// network dialog, a crash) leaves the persistent folder as it was. The switch-over stages the
// manifest and the stamp too, marks itself with a "commit" file, then moves the bundles into
// place, then the manifest, then the stamp, and removes the staging folder last.
//
// A start calls Recover before anything reads the persistent folder: a marked switch-over is
// finished; an unmarked staging folder (an update that never reached its switch-over) is deleted.
//
// Main thread only (the bundles themselves may be written from writer threads to BundlePath).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quill {

class UpdateStaging {
 public:
  static constexpr const char* kCommitMarkName = "commit";

  // Stages for the module's persistent folder `moduleFolder` (a name under the persistent root).
  explicit UpdateStaging(std::string moduleFolder);

  // Where the downloaded bundle `bundleName` is written; empty without a persistent root.
  std::string BundlePath(const std::string& bundleName) const;
  // Deletes whatever an unfinished update staged.
  void Discard() const;
  // The switch-over: stages `manifestBytes` (kept as they are when empty) and the stamp
  // `resVersion`, marks the switch-over and moves everything into place. False (and logged)
  // when a step failed; the mark then stays, so another Commit or the next start's Recover
  // finishes the moves.
  bool Commit(std::span<const uint8_t> manifestBytes, std::string_view resVersion) const;
  // At a start: finishes a marked switch-over, or deletes an unmarked staging folder.
  void Recover() const;

 private:
  std::string StagingFolder() const;
  std::string TargetFolder() const;
  bool MoveIntoPlace() const;

  std::string moduleFolder_;
};

}  // namespace quill
