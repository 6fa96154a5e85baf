#pragma once
// The content version that last started, kept aside while a newer one proves it starts too.
//
// A switch-over away from a version that has started keeps that version's files in a folder beside
// the module's persistent folder ("Hall_AB.previous" beside "Hall_AB"): every persistent file the
// new version replaces or no longer lists moves there instead of being deleted, with the old
// manifest and stamp, and a "version" file names the version. When the persistent folder held no
// manifest of its own, the kept version is the packaged one and the folder holds no manifest.
// Once the new version has started the folder goes (Drop). A version that fails to start is rolled
// back from it (Restore); without the folder the rollback goes to the packaged content.
//
// A Restore is one marked step, as the switch-over is: it first writes a "restore" mark into the
// keep (naming the failed version, the restored one and whether that one has a manifest), and
// from then on every step is a rename or a delete that a repeat finishes. A start calls
// FinishRestore before anything reads the persistent folder, so a Restore cut short (a crash, a
// kill) is finished instead of being taken for the persistent content.
//
// Main thread only, or a writer thread for an instance made with its persistent root.
#include <optional>
#include <string>

namespace quill {

class PreviousContent {
 public:
  static constexpr const char* kVersionFileName = "version";
  static constexpr const char* kRestoreMarkName = "restore";

  // For the module's persistent folder `moduleFolder` (a name under the persistent root).
  explicit PreviousContent(std::string moduleFolder);
  // The same under the persistent root `persistentRoot`, given now rather than asked of the engine
  // (for a writer thread).
  PreviousContent(std::string moduleFolder, std::string persistentRoot);

  // Starts a fresh keep for `version` (the one about to be replaced), dropping any older keep.
  // False (and logged) when the folder cannot be made; the switch-over then keeps nothing.
  bool Begin(const std::string& version) const;
  // The persistent file `relative` is about to be replaced: into the keep when there is one and it
  // holds no copy of it yet (the replacing rename overwrites it otherwise).
  void KeepReplaced(const std::string& relative) const;
  // The persistent file `relative` is no longer listed: into the keep as above, else deleted.
  void RemoveOrphan(const std::string& relative) const;
  // True when a keep exists.
  bool Exists() const;
  // The kept version; nullopt without a keep.
  std::optional<std::string> Version() const;
  // The kept version back in the persistent folder in place of `failedVersion` (or, without a keep,
  // the packaged content: the persistent manifest, stamp and bundles go); every persistent bundle
  // the restored manifest does not list goes. The keep is dropped at the end. False when a step
  // failed (logged); the mark then stays for the next start's FinishRestore.
  bool Restore(const std::string& failedVersion) const;
  // At a start: finishes a Restore that the last process began (reported), and nothing without
  // one. True when there was one and it is finished now.
  bool FinishRestore() const;
  // Deletes the keep.
  void Drop() const;

 private:
  struct RestoreMark;
  std::string Folder() const;
  std::string TargetFolder() const;
  std::optional<RestoreMark> ReadMark() const;
  bool WriteMark(const RestoreMark& mark) const;
  bool RunMarkedRestore(const RestoreMark& mark) const;
  void DropAfterRestore() const;

  std::string moduleFolder_;
  std::optional<std::string> root_;
};

}  // namespace quill
