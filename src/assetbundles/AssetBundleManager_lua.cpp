#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/LuaExports.h"
#include "assetbundles/LuaOwnership.h"
#include "core/MonoSingleton_lua.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;
using Manager = AssetBundleManager;

void RegisterAssetBundleManagerLua(lua::State& state) {
  MonoSingletonClass<Manager>(state, "AssetBundleManager")
      .Constant("MAX_ASSETBUNDLE_CREATE_NUM", Manager::MAX_ASSETBUNDLE_CREATE_NUM)
      // Routines cannot be awaited from Lua: these start them on the manager and hand back a
      // handle to poll.
      .Method("Initialize", [](Manager& m) { return m.StartRoutine(m.Initialize()); })
      .Method("Cleanup", [](Manager& m) { return m.StartRoutine(m.Cleanup()); })
      .Method("InitializeAssetsPathLua",
              [](Manager& m, std::string module, bool loadLua, lua::LuaFunction luaFunc) {
                m.InitializeAssetsPathLua(std::move(module), loadLua, [luaFunc] {
                  if (luaFunc.IsValid()) luaFunc.Call();
                });
              })
      .Method("SetAllAssetBundleResident", &Manager::SetAllAssetBundleResident)
      .Method("GetManifest", &Manager::GetManifest)
      .Method("TestHotfix", &Manager::TestHotfix)
      .Method("SetAssetBundleResident", &Manager::SetAssetBundleResident)
      .Method("IsAssetBundleResident", &Manager::IsAssetBundleResident)
      .Method("IsAssetBundleLoaded", &Manager::IsAssetBundleLoaded)
      .Method("GetAssetBundleCache", &Manager::GetAssetBundleCache)
      .Method("IsAssetLoaded", &Manager::IsAssetLoaded)
      .Method("GetAssetCache", &Manager::GetAssetCache)
      .Method("AddAssetCache", &Manager::AddAssetCache)
      .Method("ClearAssetsCache", &Manager::ClearAssetsCache)
      .Method("AddAssetbundleAssetsCache", &Manager::AddAssetbundleAssetsCache)
      .Method("AddAssetbundleAssetsCache",
              [](Manager& m, std::string name) { m.AddAssetbundleAssetsCache(name, ""); })
      .Method("CheckWebRequesterExist", &Manager::CheckWebRequesterExist)
      .Method("GetAssetBundleAsyncCreater", &Manager::GetAssetBundleAsyncCreater)
      .Method("MapAssetPath", &Manager::MapAssetPath)
      .Method("GetModuleName", &Manager::GetModuleName)
      .Method("GetAssetBundleName", &Manager::GetAssetBundleName)
      .Method("DownloadWebResourceAsync", &Manager::DownloadWebResourceAsync)
      .Method("DownloadAssetFileAsync", &Manager::DownloadAssetFileAsync)
      .Method("DownloadAssetBundleAsync", &Manager::DownloadAssetBundleAsync)
      .Method("RequestAssetFileAsync", &Manager::RequestAssetFileAsync)
      .Method("RequestAssetFileAsync",
              [](Manager& m, std::string path) { return m.RequestAssetFileAsync(path); })
      .Method("RequestAssetBundleAsync", &Manager::RequestAssetBundleAsync)
      .Method("LoadAssetBundleAsync", &Manager::LoadAssetBundleAsync)
      .Method("LoadAssetAsync", [](Manager& m, std::string path) { return m.LoadAssetAsync(path); })
      // The type argument scripts pass is not used: the asset is what the bundle stores.
      .Method("LoadAssetAsync",
              [](Manager& m, std::string path, lua::LuaTable) { return m.LoadAssetAsync(path); })
      .Method("LoadAssetAsync",
              [](Manager& m, std::string path, std::string) { return m.LoadAssetAsync(path); })
      .Method("UnloadUnusedAssetBundle", &Manager::UnloadUnusedAssetBundle)
      .Method("UnloadUnusedAssetBundle",
              [](Manager& m, std::string name) { return m.UnloadUnusedAssetBundle(name); })
      .Method("UnloadAllUnusedResidentAssetBundles", &Manager::UnloadAllUnusedResidentAssetBundles)
      .Method("UnloadAllUnusedResidentAssetBundles",
              [](Manager& m) { return m.UnloadAllUnusedResidentAssetBundles(); })
      .Method("GetReferenceCount", &Manager::GetReferenceCount)
      .Property("DownloadUrl", &Manager::DownloadUrl)
      .Property("IsProsessRunning", &Manager::IsProsessRunning);
}

}  // namespace quill
