#pragma once
// A sub-game's installed content as the device holds it, read from disk rather than from what the
// bundle manager has set up in this session:
//   - the installed manifest: the persistent "<M>_AB/<M>_AB" when there is one, else the packaged
//     one; its resource version is the module's installed version, and a persistent stamp that
//     says otherwise is repaired from it (RepairStamp);
//   - which listed bundles are missing: neither a persistent copy nor a packaged copy that the
//     packaged manifest lists with the same SHA-256;
//   - the check before the module is entered (Check): every persistent copy is hashed against the
//     installed manifest on a writer's threads; a damaged copy is dropped, so the module reports
//     "new_version" and its next download fetches it again. A persistent manifest that cannot be
//     used is set aside with the stamp (its sound bundles go to the update staging, where the next
//     download keeps them), so the module reports "no_version" until it is fetched again.
// Every finding reaches the console and the error report. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "assetbundles/Manifest.h"
#include "foundation/BackgroundWriter.h"
#include "platform/Routine.h"
#include "platform/bundle/BundleManifest.h"

namespace quill {

class SubgameContent {
 public:
  explicit SubgameContent(std::string module);

  // Reads the persistent and the packaged manifest.
  platform::Routine Read();
  // After Read: the installed manifest (persistent, else packaged); null when there is none.
  std::shared_ptr<Manifest> Installed() const;
  // After Read: a persistent manifest file is there but cannot be used (undecodable, another
  // module's).
  bool PersistentUnusable() const { return persistentUnusable_; }
  // After Read: the installed manifest's resource version, empty when it names none.
  std::string InstalledVersion() const;
  // After Read: the persistent stamp is rewritten from the installed manifest when they differ
  // (reported). The persistent manifest only: a packaged one says nothing of a downloaded stamp.
  void RepairStamp() const;
  // After Read: the bundles the installed manifest lists that the device does not hold.
  std::vector<std::string> Missing() const;
  bool IsMissing(const std::string& bundleName) const;

  // Read, then the check before an entry; `writer` must outlive the routine. `*failure` is empty
  // when the module may be entered, else why not.
  platform::Routine Check(BackgroundWriter& writer, std::string* failure);

 private:
  std::string PersistentPath(const std::string& name) const;
  bool PackagedCopyFits(const platform::ManifestEntry& entry) const;
  void SetAside(const std::string& why);

  std::string module_;
  std::string folder_;  // "<module>_AB"
  std::shared_ptr<platform::BundleManifest> persistent_;
  std::shared_ptr<platform::BundleManifest> packaged_;
  bool persistentUnusable_ = false;
};

}  // namespace quill
