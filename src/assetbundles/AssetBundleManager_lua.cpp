#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/LuaExports.h"
#include "assetbundles/LuaOwnership.h"
#include "assetbundles/ServiceLimits.h"
#include "core/MonoSingleton_lua.h"
#include "foundation/CallbackError.h"
#include "platform/BoundedJson.h"
#include "platform/Log.h"
#include "platform/lua/Lua.h"

namespace quill {

namespace lua = platform::lua;
using Manager = AssetBundleManager;

namespace {

// A script function as the receiver of sub-game reports; one whose Lua environment has closed
// receives nothing. A failing one throws CallbackError for the manager to log.
template <class... Args>
std::function<void(Args...)> FromScript(lua::LuaFunction function) {
  if (!function.IsValid()) return nullptr;
  return [function = std::move(function)](Args... args) {
    if (!function.IsValid()) return;
    lua::CallResult<void> called = function.Call(args...);
    if (!called) throw CallbackError(called.Error().message, called.Error().traceback);
  };
}

// A member of a script table as the server list's text form: a string, or a number's decimal text.
std::optional<std::string> TextMember(const lua::LuaTable& table, const char* member) {
  if (auto integer = table.Get<int64_t>(member)) return std::to_string(*integer);
  return table.Get<std::string>(member);
}

// The "games" member of a server list a script holds as a table, in the JSON form the manager reads.
nlohmann::json ServerListFromScript(const lua::LuaTable& list) {
  nlohmann::json object = nlohmann::json::object();
  const lua::LuaTable games = list.GetTable("games");
  if (!games.IsValid()) return object;
  nlohmann::json entries = nlohmann::json::array();
  for (size_t i = 1; i <= games.Length(); ++i) {
    auto game = games.Get<lua::LuaTable>(static_cast<int64_t>(i));
    nlohmann::json entry = nlohmann::json::object();
    if (game) {
      if (auto name = TextMember(*game, "name")) entry["name"] = *name;
      if (auto version = TextMember(*game, "res_version")) entry["res_version"] = *version;
    }
    entries.push_back(std::move(entry));
  }
  object["games"] = std::move(entries);
  return object;
}

}  // namespace

void RegisterAssetBundleManagerLua(lua::State& state) {
  MonoSingletonClass<Manager>(state, "AssetBundleManager")
      .Constant("MAX_ASSETBUNDLE_CREATE_NUM", Manager::MAX_ASSETBUNDLE_CREATE_NUM)
      // Routines cannot be awaited from Lua: these start them on the manager and hand back a
      // handle to poll.
      .Method("Initialize", [](Manager& m) { return m.StartRoutine(m.Initialize()); })
      .Method("Cleanup", [](Manager& m) { return m.StartRoutine(m.Cleanup()); })
      .Method("InitializeAssetsPathLua",
              [](Manager& m, std::string module, bool loadLua, lua::LuaFunction luaFunc) {
                // (true) once the module is set up, (false, reason) when it cannot be.
                m.InitializeAssetsPathLua(
                    std::move(module), loadLua,
                    [luaFunc] {
                      if (!luaFunc.IsValid()) return;
                      // A raising callback is a sub-game that failed to start.
                      auto called = luaFunc.Call(true);
                      if (!called) {
                        Manager::Instance().ReportEntryFailure(called.Error().message + "\n" +
                                                               called.Error().traceback);
                      }
                    },
                    [luaFunc](const std::string& reason) {
                      if (luaFunc.IsValid()) luaFunc.Call(false, reason);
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
      // Sub-game modules.
      .Constant("MAX_DOWNLOAD_NUM", Manager::MAX_DOWNLOAD_NUM)
      .Method("ParseSubgameResVersion",
              [](Manager& m, lua::LuaTable urlList) { m.ParseSubgameResVersion(ServerListFromScript(urlList)); })
      .Method("ParseSubgameResVersion",
              [](Manager& m, std::string json) {
                std::string why;
                auto list = platform::ParseBoundedJson(json, kMaxServiceListBytes, &why);
                if (!list) platform::LogWarning("ParseSubgameResVersion: the list is refused: " + why);
                m.ParseSubgameResVersion(list.value_or(nlohmann::json()));
              })
      .Method("GetSubgameStatus",
              [](Manager& m, std::string module, lua::LuaFunction luaFunc) {
                m.GetSubgameStatus(module, FromScript<const std::string&>(std::move(luaFunc)));
              })
      .Method("DownloadSubgame",
              [](Manager& m, std::string module, lua::LuaFunction luaFunc) {
                m.DownloadSubgame(module, FromScript<float, const std::string&>(std::move(luaFunc)));
              })
      .Method("DownloadPrefix", &Manager::DownloadPrefix)
      // The inner routines, started on the manager like Initialize; DownloadSubgame and
      // GetSubgameStatus are how scripts normally reach them.
      .Method("GetSubgameStatusInner",
              [](Manager& m, std::string module) { return m.StartRoutine(m.GetSubgameStatusInner(module)); })
      .Method("DownloadSubgameInner",
              [](Manager& m) -> std::optional<platform::RoutineHandle> {
                // One module at a time: a second run over the current module would share its state.
                if (m.isProcessingSubgame) {
                  platform::LogWarning("DownloadSubgameInner: " + m.curDownloadModuleName +
                                       " is being downloaded; use DownloadSubgame to queue a module");
                  return std::nullopt;
                }
                return m.StartRoutine(m.DownloadSubgameInner());
              })
      .Property("subgameServerResVersion", [](Manager& m) { return m.subgameServerResVersion; })
      .Property("needDownloadList", [](Manager& m) { return m.needDownloadList; })
      .Property("waitingSubgames",
                [](Manager& m) { return std::vector<std::string>(m.waitingSubgames.begin(), m.waitingSubgames.end()); })
      .Property("downloadingRequest", [](Manager& m) { return m.downloadingRequest; })
      .Property("hostManifest", [](Manager& m) { return m.hostManifest; })
      .Property("curDownloadModuleName", [](Manager& m) { return m.curDownloadModuleName; })
      .Property("isDownloading", [](Manager& m) { return m.isDownloading; })
      .Property("isProcessingSubgame", [](Manager& m) { return m.isProcessingSubgame; })
      .Property("hasError", [](Manager& m) { return m.hasError; })
      .Property("totalDownloadCount", [](Manager& m) { return m.totalDownloadCount; })
      .Property("finishedDownloadCount", [](Manager& m) { return m.finishedDownloadCount; })
      .Property("DownloadUrl", &Manager::DownloadUrl)
      .Property("IsProsessRunning", &Manager::IsProsessRunning);
}

}  // namespace quill
