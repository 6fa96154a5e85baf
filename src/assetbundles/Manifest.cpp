#include "assetbundles/Manifest.h"

#include <algorithm>

#include "assetbundles/AssetBundleUtility.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"

namespace quill {

Manifest::Manifest(std::string moduleName)
    : moduleName_(std::move(moduleName)),
      assetbundleName_(moduleName_ + "_AB/" + moduleName_ + "_AB") {}

void Manifest::LoadFromAssetbundle(platform::Bundle* assetbundle) {
  if (assetbundle == nullptr) {
    Logger::LogError("Manifest LoadFromAssetbundle assetbundle null!");
    return;
  }
  auto loaded = assetbundle->Load<platform::BundleManifest>(assetName);
  manifest = loaded ? *loaded : nullptr;
}

void Manifest::SaveToDiskCahce() {
  if (manifestBytes.empty()) return;
  const auto path = AssetBundleUtility::GetPersistentDataPath(assetbundleName_);
  if (!path) return;
  GameUtility::SafeWriteAllBytes(*path, manifestBytes);
}

platform::BundleHash Manifest::GetAssetBundleHash(const std::string& name) const {
  return manifest ? manifest->HashOf(name) : platform::BundleHash{};
}

std::vector<std::string> Manifest::GetAllAssetBundleNames() const {
  return manifest ? manifest->BundleNames() : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetAllAssetBundlesWithVariant() const {
  return manifest ? manifest->NamesWithVariant() : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetAllDependencies(const std::string& assetbundleName) const {
  return manifest ? manifest->AllDependencies(assetbundleName) : std::vector<std::string>{};
}

std::vector<std::string> Manifest::GetDirectDependencies(const std::string& assetbundleName) const {
  return manifest ? manifest->DirectDependencies(assetbundleName) : std::vector<std::string>{};
}

std::vector<std::string> Manifest::CompareTo(const Manifest* otherManifest) const {
  // 1. Nothing wanted named: every bundle of this manifest.
  if (otherManifest == nullptr) return GetAllAssetBundleNames();
  // 2. The wanted manifest is not loaded: nothing to fetch.
  if (!otherManifest->manifest) return {};
  // 3. Every wanted bundle that is missing here or whose hash differs, in the wanted order.
  const std::vector<std::string> present = GetAllAssetBundleNames();
  std::vector<std::string> fetch;
  for (const std::string& name : otherManifest->GetAllAssetBundleNames()) {
    const bool here = std::find(present.begin(), present.end(), name) != present.end();
    const bool changed =
        !here || GetAssetBundleHash(name) != otherManifest->GetAssetBundleHash(name);
    if (changed && std::find(fetch.begin(), fetch.end(), name) == fetch.end()) {
      fetch.push_back(name);
    }
  }
  return fetch;
}

}  // namespace quill
