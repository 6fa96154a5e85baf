/*
 * Makes the asset path mapping a class that Lua scripts can construct, fill and query.
 */
#include "assetbundles/AssetsPathMapping.h"
#include "assetbundles/LuaExports.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;

void RegisterAssetsPathMappingLua(lua::State& state) {
  lua::Class<AssetsPathMapping>(state, "AssetsPathMapping")
      .Constructor<>()
      .Constant("PATTREN", std::string(AssetsPathMapping::PATTREN))
      .Method("AddContent", [](AssetsPathMapping& m, std::string content, std::string module) {
        return m.AddContent(content, module);
      })
      .Method("MapAssetPath", &AssetsPathMapping::MapAssetPath)
      .Method("GetAllAssetNames", [](const AssetsPathMapping& m, std::string bundle) {
        // The lambda's deduced return type is a value, so the list is copied here and changes to
        // the result do not reach the mapping's live entry.
        return m.GetAllAssetNames(bundle);
      })
      .Method("GetAssetBundleName", &AssetsPathMapping::GetAssetBundleName)
      .Method("GetModuleName", &AssetsPathMapping::GetModuleName)
      .Method("GetAssetbundleName", [](const AssetsPathMapping&, std::string module) {
        // The C++ function is static; the unnamed object parameter lets it be registered as an
        // instance method.
        return AssetsPathMapping::GetAssetbundleName(module);
      })
      .Method("GetAssetName", [](const AssetsPathMapping&, std::string module) {
        return AssetsPathMapping::GetAssetName(module);
      });
}

}  // namespace quill
