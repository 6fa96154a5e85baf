#include "assetbundles/Manifest.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
  // 3. Every wanted bundle that is missing here or whose hash differs, in the wanted order. The
  //    local names are indexed (first position wins) so the walk stays linear.
  std::unordered_map<std::string_view, const platform::ManifestEntry*> present;
  if (manifest) {
    present.reserve(manifest->Entries().size());
    for (const auto& entry : manifest->Entries()) present.try_emplace(entry.name, &entry);
  }
  std::vector<std::string> fetch;
  std::unordered_set<std::string_view> listed;
  for (const auto& wanted : otherManifest->manifest->Entries()) {
    auto here = present.find(wanted.name);
    const bool changed = here == present.end() || here->second->hash != wanted.hash;
    if (changed && listed.insert(wanted.name).second) fetch.push_back(wanted.name);
  }
  return fetch;
}

}  // namespace quill
