#pragma once
// A module's persistent content, checked at a start before the module is used. Every bundle the
// persistent manifest lists must be exactly what the manifest says: the persistent copy when there
// is one (size and SHA-256, hashed on a writer's threads), else the packaged copy, which the
// packaged manifest must list with the same SHA-256.
//
// A damaged persistent copy is dropped; where the packaged copy fits, it is used from then on.
// When a listed bundle is still missing, or the persistent manifest is unreadable, belongs to
// another module or disagrees with the resource stamp, the persistent content cannot run: its
// manifest and resource stamp are removed and every persistent bundle that passed its check is
// handed to the update staging (UpdateStaging::Adopt). The start then runs the packaged content,
// the update check finds the device behind the server again, and the update fetches only what the
// staging does not hold. Two versions are never mixed.
//
// Main thread only (the hashing runs on the writer given to Check).
#include <memory>
#include <string>
#include <vector>

#include "foundation/BackgroundWriter.h"
#include "platform/Routine.h"
#include "platform/bundle/BundleManifest.h"

namespace quill {

class ContentRepair {
 public:
  explicit ContentRepair(std::string module);

  // The check and the repair; `writer` must outlive the routine.
  platform::Routine Check(BackgroundWriter& writer);

  // After Check: true when the persistent content was set aside for the packaged one.
  bool SetAside() const { return setAside_; }
  // After Check: the bundles found damaged or missing, in manifest order.
  const std::vector<std::string>& Damaged() const { return damaged_; }

 private:
  platform::Routine ReadPackagedManifest();
  std::shared_ptr<platform::BundleManifest> ReadPersistentManifest(bool* present) const;
  platform::Routine CheckAgainst(const platform::BundleManifest& local, BackgroundWriter& writer);
  platform::Routine CheckWithoutManifest(BackgroundWriter& writer);
  bool PackagedCopyFits(const platform::ManifestEntry& entry) const;
  std::vector<std::string> PersistentBundleFiles() const;
  void SetAsideAll(const std::vector<std::string>& sound);
  std::string PersistentPath(const std::string& name) const;

  std::string module_;
  std::string folder_;  // "<module>_AB"
  std::shared_ptr<platform::BundleManifest> packaged_;
  std::vector<std::string> damaged_;
  bool setAside_ = false;
};

}  // namespace quill
