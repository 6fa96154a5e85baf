/*
 * Lets Lua scripts build and query their own asset path maps. A script creates an empty map, fills
 * it with AddContent and then asks it for bundles, assets and modules. RemoveModule isn't
 * registered, so a script's map only grows.
 */
#include "assetbundles/AssetsPathMapping.h"
#include "assetbundles/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterAssetsPathMappingLua(lua::State& state) {
  using lua::Doc;
  lua::Class<AssetsPathMapping>(state, "AssetsPathMapping",
                                "a map from package paths to their bundles and modules, read from asset path map texts")
      .Constructor<>("an empty map")
      .Constant("PATTREN", std::string(AssetsPathMapping::PATTREN), "\",\": the field separator of a map line")
      .Method("AddContent", [](AssetsPathMapping& m, std::string content, std::string module) {
        // The text is held by the lambda's own parameter during the call; AddContent copies the
        // fields it keeps, so nothing points into it afterwards.
        return m.AddContent(content, module);
      }, Doc("adds the lines of a map text (\"bundle,packagePath\" each) under a module; false, with an error "
             "logged, at a package path already mapped (the lines before it stay, later ones are not read)",
             {"content", "module"}))
      .Method("MapAssetPath", &AssetsPathMapping::MapAssetPath,
              Doc("true, the bundle, the asset path and the module of a mapped package path; false and three "
                  "nils otherwise", {"assetPath"}))
      .Method("GetAllAssetNames", [](const AssetsPathMapping& m, std::string bundle) {
        // The lambda returns by value, so the list is copied here and later additions to the map
        // don't change it.
        return m.GetAllAssetNames(bundle);
      }, Doc("the package paths a bundle holds, in line order (empty for a bundle it does not list)", {"bundle"}))
      .Method("GetAssetBundleName", &AssetsPathMapping::GetAssetBundleName,
              Doc("the bundle that holds a package path, or nil", {"assetPath"}))
      .Method("GetModuleName", &AssetsPathMapping::GetModuleName,
              Doc("the module whose map first listed the bundle, or nil", {"bundle"}))
      .Method("GetAssetbundleName", [](const AssetsPathMapping&, std::string module) {
        // A static function in C++, offered as a method: scripts call it on a map, whose contents
        // play no part in the answer.
        return AssetsPathMapping::GetAssetbundleName(module);
      }, Doc("the bundle that holds a module's map (\"Hall\" -> \"hall/assetsmap_bytes.assetbundle\"; a lower-case "
             "b, unlike `GetAssetBundleName`)", {"module"}))
      .Method("GetAssetName", [](const AssetsPathMapping&, std::string module) {
        return AssetsPathMapping::GetAssetName(module);
      }, Doc("the engine asset name of a module's map file (\"Assets/AssetsPackage/Hall/AssetsMap.bytes\")",
             {"module"}));
}

}  // namespace quill
