/*
 * Binds the bundle list and its per-module wrapper to Lua, so scripts can load a manifest, query
 * hashes and dependencies, and work out a download list. The wrapper forwards its queries to the
 * bundle list it holds and answers with empty lists while none is loaded. Hashes cross as hex
 * text.
 */
#include "assetbundles/LuaExports.h"
#include "assetbundles/LuaOwnership.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterManifestLua(lua::State& state) {
  using platform::BundleManifest;
  lua::Class<BundleManifest>(state, "AssetBundleManifest")
      .Base<platform::Asset>()
      .Method("GetAllAssetBundles", &BundleManifest::BundleNames)
      .Method("GetAllAssetBundlesWithVariant", &BundleManifest::NamesWithVariant)
      .Method("GetAssetBundleHash",
              [](const BundleManifest& m, std::string name) { return m.HashOf(name).ToHex(); })
      .Method("GetDirectDependencies",
              [](const BundleManifest& m, std::string name) { return m.DirectDependencies(name); })
      .Method("GetAllDependencies",
              [](const BundleManifest& m, std::string name) { return m.AllDependencies(name); });
  // A script that constructs this with "Hall" reads AssetbundleName as "Hall_AB/Hall_AB". Loading
  // does not fill the raw bytes, so SaveBytes has to come before SaveToDiskCahce, which otherwise
  // writes nothing. A load that fails to decode drops the manifest held before, and Length falls
  // to 0.
  lua::Class<Manifest>(state, "Manifest")
      .Constructor<std::string>()
      .Constant("assetName", std::string(Manifest::assetName))
      .Property("AssetbundleName", [](const Manifest& m) { return m.AssetbundleName(); })
      .Property("ModuleName", [](const Manifest& m) { return m.ModuleName(); })
      .Property("Length", &Manifest::Length)
      .Property("assetbundleManifest", &Manifest::assetbundleManifest)
      .Method("LoadFromAssetbundle",
              [](Manifest& m, std::shared_ptr<platform::Bundle> b) { m.LoadFromAssetbundle(b.get()); })
      .Method("SaveBytes", [](Manifest& m, std::vector<uint8_t> bytes) { m.SaveBytes(std::move(bytes)); })
      .Method("SaveToDiskCahce", &Manifest::SaveToDiskCahce)
      .Method("GetAssetBundleHash",
              [](const Manifest& m, std::string name) { return m.GetAssetBundleHash(name).ToHex(); })
      .Method("GetAllAssetBundleNames", &Manifest::GetAllAssetBundleNames)
      .Method("GetAllAssetBundlesWithVariant", &Manifest::GetAllAssetBundlesWithVariant)
      .Method("GetAllDependencies", &Manifest::GetAllDependencies)
      .Method("GetDirectDependencies", &Manifest::GetDirectDependencies)
      .Method("CompareTo", [](const Manifest& m, std::shared_ptr<Manifest> other) {
        // Null and unloaded differ here: a null `other` yields every bundle name of `m`, while an
        // `other` without a loaded manifest yields an empty list.
        return m.CompareTo(other.get());
      });
}

}  // namespace quill
