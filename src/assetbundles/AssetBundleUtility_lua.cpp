/*
 * Publishes the content path helpers and the layout names to Lua scripts. A single registration
 * function fills the given state with an enum, a class of static functions and a class of string
 * constants. It holds no state of its own: a script call runs straight into the matching C++
 * function, except where a small adapter first supplies a default for an argument that may be nil.
 * A result that C++ gives as an empty optional is the nil that the script-facing descriptions
 * speak of.
 */
#include "assetbundles/AssetBundleConfig.h"
#include "assetbundles/AssetBundleUtility.h"
#include "assetbundles/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

namespace {

// The path helpers take nil (or nothing) for the root itself.
template <auto F>
std::optional<std::string> RootWhenNil(std::optional<std::string> assetPath) {
  // value_or makes a temporary string that lives until the call to F has returned, so a view of it
  // stays valid throughout. The result of F owns its text, so nothing refers to the temporary
  // afterwards. Both nil and "" reach F as an empty path.
  return F(assetPath.value_or(""));
}

}  // namespace

// The quoted names are what scripts look up, their exact spelling included, so renaming one breaks
// scripts while the C++ still compiles. The Doc texts restate the behaviour of the C++ functions
// by hand and have to be changed together with them.
void RegisterAssetBundleUtilityLua(lua::State& state) {
  using lua::Doc;
  using U = AssetBundleUtility;
  using C = AssetBundleConfig;
  // All three values are offered to scripts, but only Android and IPhone have a folder name;
  // passing Desktop to GetPlatformName logs an error and gives nil.
  lua::Enum<PlayerPlatform>(state, "PlayerPlatform",
                            {{"Android", PlayerPlatform::Android},
                             {"IPhone", PlayerPlatform::IPhone},
                             {"Desktop", PlayerPlatform::Desktop}});
  // The four functions that join a path to a root go through RootWhenNil, so their argument is
  // optional. The others that take a path are bound directly and declare it as a plain, required
  // parameter.
  lua::Class<U>(state, "AssetBundleUtility", "content locations: the packaged and persistent roots, the bundle-name rule")
      // The platform given (Application.platform, a PlayerPlatform value); the running one when
      // left out, as older scripts call it.
      .Static("GetPlatformName", [](std::optional<PlayerPlatform> platform) {
        // Leaving the argument out and passing Desktop differ on a desktop build: the first uses
        // CurrentPlatform, which is Android, and gives "Android"; the second gives nil.
        return U::GetPlatformName(platform.value_or(U::CurrentPlatform()));
      }, Doc("the platform folder name of a `PlayerPlatform` (\"Android\", \"iOS\"); nil, with an error logged, for "
             "another; the running platform's (Android on the desktop build too) when left out", {"platform"}))
      .Static("GetStreamingAssetsFilePath", &RootWhenNil<&U::GetStreamingAssetsFilePath>,
              Doc("the packaged (read-only) root joined with a relative path, the root itself for nil or \"\"; nil, "
                  "with an error logged, for a path that could leave the root", {"assetPath"}))
      .Static("GetStreamingAssetsDataPath", &RootWhenNil<&U::GetStreamingAssetsDataPath>,
              Doc("the same as `GetStreamingAssetsFilePath`", {"assetPath"}))
      .Static("GetPersistentDataPath", &RootWhenNil<&U::GetPersistentDataPath>,
              Doc("the persistent (writable) root joined with a relative path, as a file-system path; the root "
                  "itself for nil or \"\"; nil, with an error logged, for a path that could leave the root",
                  {"assetPath"}))
      .Static("GetPersistentFilePath", &RootWhenNil<&U::GetPersistentFilePath>,
              Doc("\"file://\" followed by `GetPersistentDataPath` of the path; nil where that is nil", {"assetPath"}))
      .Static("CheckPersistentFileExsits", &U::CheckPersistentFileExsits,
              Doc("whether a file exists at the relative path under the persistent root", {"filePath"}))
      .Static("GetAssetBundleFileUrl", &U::GetAssetBundleFileUrl,
              Doc("where to read a content file from: the persistent copy's \"file://\" location when it exists, "
                  "else the packaged one (also when neither exists); nil for a path that could leave its root",
                  {"filePath"}))
      .Static("AssetBundlePathToAssetBundleName", &U::AssetBundlePathToAssetBundleName,
              Doc("the name of the bundle that holds a package path or engine asset name (\"Hall/UI/Icon.png\" -> "
                  "\"hall/ui/icon_png.assetbundle\"); nil for \"\"", {"assetPath"}))
      .Static("PackagePathToAssetsPath", &U::PackagePathToAssetsPath,
              Doc("a package path as an engine asset name: \"Hall/X\" -> \"Assets/AssetsPackage/Hall/X\"",
                  {"assetPath"}))
      .Static("IsPackagePath", &U::IsPackagePath,
              Doc("whether the path begins with \"Assets/AssetsPackage/\" (case-sensitive)", {"assetPath"}))
      .Static("AssetsPathToPackagePath", &U::AssetsPathToPackagePath,
              Doc("an engine asset name as a package path: \"Assets/AssetsPackage/Hall/X\" -> \"Hall/X\"; another "
                  "path comes back unchanged, with an error logged", {"assetPath"}));
  // The values are copied from the C++ constants, but each description quotes its value by hand,
  // so a changed constant needs its quoted text changed as well.
  lua::Class<C>(state, "AssetBundleConfig", "names of the content layout")
      .Constant("AssetsFolderName", std::string(C::AssetsFolderName),
                "\"AssetsPackage\": the folder under \"Assets/\" that package paths are relative to")
      .Constant("AssetBundleSuffix", std::string(C::AssetBundleSuffix),
                "\".assetbundle\": the suffix of every bundle name")
      .Constant("AssetsPathMapFileName", std::string(C::AssetsPathMapFileName),
                "\"AssetsMap.bytes\": the file name of a module's asset path map")
      .Constant("CommonMapPattren", std::string(C::CommonMapPattren),
                "\",\": the field separator of the asset path map")
      .Constant("AssetsHallFolderName", std::string(C::AssetsHallFolderName), "\"Hall\": the lobby module")
      .Constant("AssetBundlesFolderName", std::string(C::AssetBundlesFolderName),
                "\"AssetBundles\": the output folder of the bundle build (not read at run time)")
      .Constant("ChannelFolderName", std::string(C::ChannelFolderName),
                "\"Channel\": the folder of per-channel content (not read at run time)")
      .Constant("VariantsMapFileName", std::string(C::VariantsMapFileName),
                "\"VariantsMap.bytes\": the file name of a variants map (not read at run time)")
      .Constant("VariantMapParttren", std::string(C::VariantMapParttren),
                "\"Variant\": the marker of variant entries (not read at run time)");
}

}  // namespace quill
