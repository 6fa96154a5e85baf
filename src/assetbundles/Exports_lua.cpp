/*
 * Registers the Lua bindings of the asset bundle code through one call that runs each group's
 * registration in turn.
 */
#include "assetbundles/LuaExports.h"

namespace quill {

void RegisterAssetbundlesLua(platform::lua::State& state) {
  RegisterAsyncOperationsLua(state);
  RegisterManifestLua(state);
  RegisterAssetsPathMappingLua(state);
  RegisterAssetBundleUtilityLua(state);
  RegisterAssetBundleManagerLua(state);
}

}  // namespace quill
