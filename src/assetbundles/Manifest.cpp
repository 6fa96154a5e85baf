#include "assetbundles/Manifest.h"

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
  if (!loaded) {
    // A manifest that does not decode (a bad count, an unsafe bundle name, ...) says why.
    Logger::LogError("Manifest LoadFromAssetbundle {0}: {1}", assetbundleName_,
                     loaded.Error().ToString());
  }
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
  // 3. Every wanted bundle that is missing here or whose hash differs, in the wanted order. Names
  //    are unique within a manifest (decoding refuses repeats), so nothing is listed twice.
  const platform::BundleManifest& wanted = *otherManifest->manifest;
  if (!manifest) return wanted.BundleNames();
  const auto& local = manifest->Entries();
  // Two builds of a module list their bundles in much the same order, so the local entry after
  // the last match is tried first; otherwise the local manifest's name index is probed with the
  // hash the wanted manifest keeps for that name, so nothing is built or hashed here. While the
  // index is being probed, the slots of the names a few places on are asked for ahead.
  constexpr size_t kLookAhead = 16;
  const size_t count = wanted.Entries().size();
  size_t cursor = 0;
  bool probing = false;
  std::vector<std::string> fetch;
  for (size_t i = 0; i < count; ++i) {
    const platform::ManifestEntry& entry = wanted.Entries()[i];
    if (probing && i + kLookAhead < count) manifest->PrefetchIndex(wanted.NameHashAt(i + kLookAhead));
    size_t at = cursor;
    probing = at >= local.size() || local[at].name != entry.name;
    if (probing) at = manifest->IndexOf(entry.name, wanted.NameHashAt(i));
    if (at == platform::NameIndex::npos) {
      fetch.push_back(entry.name);
      continue;
    }
    cursor = at + 1;
    if (local[at].hash != entry.hash) fetch.push_back(entry.name);
  }
  return fetch;
}

}  // namespace quill
