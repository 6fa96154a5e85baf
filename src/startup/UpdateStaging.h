#pragma once
// A resource update's files on their way in. Downloaded bundles are written to a staging folder
// beside the module's persistent folder ("Hall_AB.staging" beside "Hall_AB"), where no start looks
// for bundles, so an update that stops halfway (a failed download, the player quitting at the
// network dialog, a crash) leaves the persistent folder as it was. The switch-over stages the
// manifest and the stamp too, marks itself with a "commit" file, then moves the bundles into
// place, then the manifest, then the stamp, and removes the staging folder last.
//
// A start calls Recover before anything reads the persistent folder, which finishes a marked
// switch-over. An unmarked staging folder (an update that never reached its switch-over) stays for
// the next update, which keeps the staged bundles its host manifest still lists with the same size
// and SHA-256 (KeepVerified), so an interrupted download resumes; a start that needs no update
// deletes it (Discard).
//
// Main thread only (the bundles themselves may be written from writer threads to BundlePath).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

class Manifest;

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
  // At a start: finishes a marked switch-over.
  void Recover() const;
  // Keeps the staged bundles among `needed` that `host` lists with their size and SHA-256, and
  // takes them off `needed`; deletes every other staged file. Returns how many were kept. Reads
  // and hashes the kept files on the calling thread.
  int KeepVerified(const Manifest* host, std::vector<std::string>& needed) const;

 private:
  std::string StagingFolder() const;
  std::string TargetFolder() const;
  bool MoveIntoPlace() const;

  std::string moduleFolder_;
};

}  // namespace quill
