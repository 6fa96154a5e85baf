#pragma once
// One module's manifest: where its manifest bundle lies, the bundle list with hashes and
// dependencies loaded out of it, the download list against a newer manifest, and the raw bytes of a
// downloaded manifest bundle until they are written to the persistent root. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"

namespace quill {

class Manifest {
 public:
  static constexpr const char* assetName = "AssetBundleManifest";

  explicit Manifest(std::string moduleName);

  // Loads the manifest asset of `assetbundle`; a null bundle is logged and changes nothing. The
  // caller unloads the bundle afterwards.
  void LoadFromAssetbundle(platform::Bundle* assetbundle);
  void SaveBytes(std::vector<uint8_t> bytes) { manifestBytes = std::move(bytes); }
  // Writes the kept bytes to the persistent copy of the manifest bundle; nothing without bytes.
  void SaveToDiskCahce();

  platform::BundleHash GetAssetBundleHash(const std::string& name) const;
  std::vector<std::string> GetAllAssetBundleNames() const;
  std::vector<std::string> GetAllAssetBundlesWithVariant() const;
  std::vector<std::string> GetAllDependencies(const std::string& assetbundleName) const;
  std::vector<std::string> GetDirectDependencies(const std::string& assetbundleName) const;

  // The bundles to fetch so that the content described by this manifest matches `otherManifest`,
  // in `otherManifest`'s order. A null `otherManifest` gives every bundle of this one.
  std::vector<std::string> CompareTo(const Manifest* otherManifest) const;

  const std::shared_ptr<platform::BundleManifest>& assetbundleManifest() const { return manifest; }
  size_t Length() const { return manifest ? manifest->Entries().size() : 0; }
  const std::string& AssetbundleName() const { return assetbundleName_; }
  const std::string& ModuleName() const { return moduleName_; }

  std::shared_ptr<platform::BundleManifest> manifest;
  std::vector<uint8_t> manifestBytes;

 private:
  std::string moduleName_;
  std::string assetbundleName_;
};

}  // namespace quill
