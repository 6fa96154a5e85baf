/*
 * Makes two manifest types usable from Lua scripts: the bundle list read out of a manifest bundle,
 * and the per-module object that holds such a list. A script creates the per-module object for a
 * module name, has it load its list from a bundle, and then asks it for names, hashes and
 * dependencies or compares it with another manifest. The calls go straight to the C++ objects, and
 * the state kept between them lives in those objects. Small lambdas stand in where a C++ signature
 * is adapted for scripts, for instance to hand out a hash as text.
 */
#include "assetbundles/LuaExports.h"
#include "assetbundles/LuaOwnership.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

// The quoted names are what scripts look up at run time, so changing one breaks its callers
// without a compile error here.
void RegisterManifestLua(lua::State& state) {
  using lua::Doc;
  using platform::BundleManifest;
  // No constructor is registered for this type: a script gets an instance from elsewhere, such as
  // the assetbundleManifest property below. ToHex turns the hash into a plain string, so two
  // hashes can be compared in Lua with ==.
  lua::Class<BundleManifest>(state, "AssetBundleManifest",
                             "the bundle list stored in a module's manifest bundle: names, hashes, dependencies")
      .Base<platform::Asset>()
      .Method("GetAllAssetBundles", &BundleManifest::BundleNames, "every bundle name, in manifest order")
      .Method("GetAllAssetBundlesWithVariant", &BundleManifest::NamesWithVariant,
              "the bundle names that carry a variant, in manifest order")
      .Method("GetAssetBundleHash",
              [](const BundleManifest& m, std::string name) { return m.HashOf(name).ToHex(); },
              Doc("the bundle's 128-bit hash as 32 hex digits; all zeros for a bundle it does not list", {"bundle"}))
      .Method("GetDirectDependencies",
              [](const BundleManifest& m, std::string name) { return m.DirectDependencies(name); },
              Doc("the bundles it names as the bundle's direct dependencies", {"bundle"}))
      .Method("GetAllDependencies",
              [](const BundleManifest& m, std::string name) { return m.AllDependencies(name); },
              Doc("every bundle the bundle depends on, directly or through others, each once and never itself",
                  {"bundle"}));
  // Order matters to scripts: queries give empty results until LoadFromAssetbundle has succeeded,
  // and SaveToDiskCahce writes nothing until SaveBytes has supplied the bytes. Loading the list
  // and keeping the bytes are separate calls, so a script that wants both must make both.
  lua::Class<Manifest>(state, "Manifest",
                       "one module's manifest: where its manifest bundle lies, its bundles with hashes and "
                       "dependencies, and what to fetch to match a newer one")
      .Constructor<std::string>(Doc("the manifest of a module, nothing loaded yet", {"module"}))
      .Constant("assetName", std::string(Manifest::assetName),
                "\"AssetBundleManifest\": the manifest asset's name inside the manifest bundle")
      .Property("AssetbundleName", [](const Manifest& m) { return m.AssetbundleName(); },
                "the manifest bundle's relative path (\"Hall_AB/Hall_AB\")")
      .Property("ModuleName", [](const Manifest& m) { return m.ModuleName(); }, "the module")
      .Property("Length", &Manifest::Length, "the number of bundles listed (0 while nothing is loaded)")
      .Property("assetbundleManifest", &Manifest::assetbundleManifest, "the loaded bundle list, or nil")
      .Method("LoadFromAssetbundle",
              [](Manifest& m, std::shared_ptr<platform::Bundle> b) { m.LoadFromAssetbundle(b.get()); },
              Doc("loads the bundle list out of a manifest bundle (unload the bundle afterwards); nil changes "
                  "nothing, and a bundle without a readable manifest leaves none loaded (both logged)", {"bundle"}))
      .Method("SaveBytes", [](Manifest& m, std::vector<uint8_t> bytes) { m.SaveBytes(std::move(bytes)); },
              Doc("keeps the manifest bundle's bytes, as downloaded, for `SaveToDiskCahce`", {"bytes"}))
      .Method("SaveToDiskCahce", &Manifest::SaveToDiskCahce,
              "writes the kept bytes over the persistent copy of the manifest bundle; nothing without bytes")
      .Method("GetAssetBundleHash",
              [](const Manifest& m, std::string name) { return m.GetAssetBundleHash(name).ToHex(); },
              Doc("a bundle's hash as 32 hex digits; all zeros for a bundle it does not list or while nothing is "
                  "loaded", {"bundle"}))
      .Method("GetAllAssetBundleNames", &Manifest::GetAllAssetBundleNames,
              "every bundle name in manifest order (empty while nothing is loaded)")
      .Method("GetAllAssetBundlesWithVariant", &Manifest::GetAllAssetBundlesWithVariant,
              "the bundles that carry a variant (empty while nothing is loaded)")
      .Method("GetAllDependencies", &Manifest::GetAllDependencies,
              Doc("every bundle a bundle depends on, directly or not (empty while nothing is loaded)", {"bundle"}))
      .Method("GetDirectDependencies", &Manifest::GetDirectDependencies,
              Doc("a bundle's direct dependencies (empty while nothing is loaded)", {"bundle"}))
      .Method("CompareTo", [](const Manifest& m, std::shared_ptr<Manifest> other) {
        // The shared_ptr parameter keeps the other manifest alive during the call, while CompareTo
        // sees only a raw pointer, null for nil. If this one lists a with hash 1 and b with hash
        // 2, and the other lists a with 1, b with 3 and c, the result is b, c. A bundle listed
        // only here is not reported.
        return m.CompareTo(other.get());
      }, Doc("the bundles to fetch so that this content matches `other`'s, in `other`'s order: those missing here "
             "or with another hash; every bundle of this one when `other` is nil, none when `other` has nothing "
             "loaded", {"other"}));
}

}  // namespace quill
