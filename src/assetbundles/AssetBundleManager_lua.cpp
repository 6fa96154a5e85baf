/*
 * Lets Lua scripts drive the bundle manager: it registers the manager's methods, constants and
 * read-only views on the Lua state and adapts what C++ and Lua hold differently. A script call
 * goes through a registered method or lambda into the manager, and answers that come frames later
 * return through receivers wrapped around the script's function. Coroutines are started on the
 * manager and give back a handle to poll. A server list may arrive as a table or as JSON text, and
 * both end in ParseSubgameResVersion, which has to run before DownloadSubgame, since a module
 * without a listed version ends with an error.
 */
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
  // An invalid function becomes an empty std::function, which the manager's Notify tests for and
  // skips. The status query or download still runs to its end; it just has nobody to tell.
  if (!function.IsValid()) return nullptr;
  // The closure owns the function handle because the manager keeps the receiver in statusCallback
  // or downloadCallback long after the registering call has returned. The handle is let go once
  // the manager has moved the receiver out of its map and given the last report.
  return [function = std::move(function)](Args... args) {
    // Validity is tested again at each report, since the Lua environment can close between the
    // request and the answer; a download reports over many frames. Returning quietly keeps a
    // closed environment from counting as a failed callback.
    if (!function.IsValid()) return;
    lua::CallResult<void> called = function.Call(args...);
    // The throw has to end in Notify, which catches and logs it. EndSubgameDownload calls Notify
    // before StartNextSubgame, so an error that escaped there would leave the waiting modules
    // unstarted. Notify doesn't drop the receiver either: a function that raises on each progress
    // report is logged each time while the download goes on.
    if (!called) throw CallbackError(called.Error().message, called.Error().traceback);
  };
}

// A member of a script table as the server list's text form: a string, or a number's decimal text.
std::optional<std::string> TextMember(const lua::LuaTable& table, const char* member) {
  // Scripts may write a version as a bare number, while the manager compares versions as text. The
  // integer read comes first, so res_version = 105 gives "105".
  if (auto integer = table.Get<int64_t>(member)) return std::to_string(*integer);
  // When neither read succeeds the result is empty, and ServerListFromScript then leaves the key
  // out of the entry.
  return table.Get<std::string>(member);
}

// The "games" member of a server list a script holds as a table, in the JSON form the manager reads.
nlohmann::json ServerListFromScript(const lua::LuaTable& list) {
  // Starts as an object, not as null, because ParseSubgameResVersion returns at once for anything
  // that is not a JSON object.
  nlohmann::json object = nlohmann::json::object();
  const lua::LuaTable games = list.GetTable("games");
  // A list without a "games" table and one with an empty table differ. Without it the object has
  // no "games" key, and ParseSubgameResVersion returns before it clears the versions it knows. An
  // empty table becomes an empty array, which does clear them, so no sub-game is listed
  // afterwards.
  if (!games.IsValid()) return object;
  nlohmann::json entries = nlohmann::json::array();
  // Lua sequences count from 1, so the loop runs from 1 up to and including Length(): three games
  // are read at 1, 2 and 3. Order matters, because for a name listed twice the manager keeps the
  // version that came first.
  for (size_t i = 1; i <= games.Length(); ++i) {
    auto game = games.Get<lua::LuaTable>(static_cast<int64_t>(i));
    // Created before the element is examined, so an element that is not a table still yields an
    // entry, the empty object {}. The manager finds no name in it, reports it and goes on with the
    // next one, instead of the element vanishing without a log line.
    nlohmann::json entry = nlohmann::json::object();
    if (game) {
      // Members are copied as they are, with no check here; IsPlainModuleName and IsSafeVersion
      // judge them in ParseSubgameResVersion, so table and JSON lists follow the same rules. For
      // example {name = "Chess", res_version = 12} becomes {"name": "Chess", "res_version": "12"},
      // while the name "HALL" passes here and is left out there, as the lobby's name is refused in
      // whatever case.
      if (auto name = TextMember(*game, "name")) entry["name"] = *name;
      if (auto version = TextMember(*game, "res_version")) entry["res_version"] = *version;
    }
    // Stands outside the test above so that incomplete entries reach the manager's report too. The
    // moved-from entry is not read again; the next turn makes a new one.
    entries.push_back(std::move(entry));
  }
  object["games"] = std::move(entries);
  return object;
}

}  // namespace

// Properties made from a lambda return by value, so a script reads a snapshot: changing the list
// it got from waitingSubgames does not reorder the queue, and a later change in the manager needs
// a fresh read. hostManifest copies a shared pointer, so the manifest itself is shared and stays
// alive while a copy is held.
void RegisterAssetBundleManagerLua(lua::State& state) {
  using lua::Doc;
  // One chained expression registers the whole class. Some names appear more than once with
  // different argument lists, because a pointer to a member function carries no default arguments:
  // the shorter forms are lambdas that call the method and let C++ fill in the rest. When a method
  // gains a parameter, its short form here needs a look as well.
  MonoSingletonClass<Manager>(state, "AssetBundleManager")
      .Summary("owns every loaded bundle and asset: manifests, asset path maps, caches, reference counts, "
               "the request queue")
      .Constant("MAX_ASSETBUNDLE_CREATE_NUM", Manager::MAX_ASSETBUNDLE_CREATE_NUM,
                "at most this many of its requests run at once")
      // Routines cannot be awaited from Lua: these start them on the manager and hand back a
      // handle to poll.
      .Method("Initialize", [](Manager& m) { return m.StartRoutine(m.Initialize()); },
              "empties the asset path map and sets Hall up; Hall's files are read only while no manifest of it "
              "is kept, so call `Cleanup` first (else the map stays empty); returns a routine handle to poll")
      .Method("Cleanup", [](Manager& m) { return m.StartRoutine(m.Cleanup()); },
              "waits until nothing is loading, then unloads every cached bundle and forgets the cached assets, "
              "reference counts, resident marks and manifests; returns a routine handle to poll")
      .Method("InitializeAssetsPathLua",
              [](Manager& m, std::string module, bool loadLua, lua::LuaFunction luaFunc) {
                // (true) once the module is set up, (false, reason) when it cannot be.
                m.InitializeAssetsPathLua(
                    std::move(module), loadLua,
                    [luaFunc] {
                      // Both receivers hold their own copy of the function, since set-up ends in
                      // either one. An environment that closed meanwhile returns here before
                      // anything is recorded, so it does not count as a failed start of the
                      // sub-game.
                      if (!luaFunc.IsValid()) return;
                      // A raising callback is a sub-game that failed to start.
                      auto called = luaFunc.Call(true);
                      // Unlike the receivers from FromScript, this one does not throw. The error
                      // is handed to the manager as the reason the entry failed, which is what
                      // lets a raising start script count against the installed version.
                      if (!called) {
                        // ReportEntryFailure keeps a single string and overwrites the previous
                        // one, so message and traceback are joined into one text. The manager is
                        // reached through Instance() because the lambda captures only the
                        // function.
                        Manager::Instance().ReportEntryFailure(called.Error().message + "\n" +
                                                               called.Error().traceback);
                      }
                    },
                    [luaFunc](const std::string& reason) {
                      // The result of this call is not examined: set-up had already failed before
                      // the script ran, so an error raised while it handles the refusal is not
                      // reported as an entry failure.
                      if (luaFunc.IsValid()) luaFunc.Call(false, reason);
                    });
              },
              Doc("sets a module up (manifest, asset path map and, when `loadLua`, its Lua bundle with every "
                  "script cached), then calls the function with true; a sub-game is first checked on the "
                  "device (each bundle's size and SHA-256 against its installed manifest) and, when an update "
                  "installed other content since it was set up, its old bundles, assets and scripts are "
                  "released first; when the module cannot be set up (no manifest, an unreadable manifest or "
                  "path map, a damaged or missing bundle, which is dropped so that the status says "
                  "\"new_version\") the function gets (false, reason) instead; a sub-game's start is on "
                  "record: a function that raises counts as a failed start, and a version that fails twice "
                  "in a row is rolled back to the version it replaced, which is kept until the new one has "
                  "started once (the failed version is not fetched again)",
                  {"module", "loadLua", "luaFunc: fun(ok: boolean, reason: string?)"}))
      .Method("SetAllAssetBundleResident", &Manager::SetAllAssetBundleResident,
              Doc("marks resident every bundle of the module that another of its bundles depends on "
                  "(nothing for a module not set up)", {"module"}))
      .Method("GetManifest", &Manager::GetManifest,
              Doc("the module's manifest once its set-up has begun, or nil", {"module"}))
      .Method("TestHotfix", &Manager::TestHotfix, "a hook for hot-fix tests; does nothing")
      .Method("SetAssetBundleResident", &Manager::SetAssetBundleResident,
              Doc("marks (true) or unmarks a bundle as resident; unloading follows the reference counts "
                  "whatever the mark", {"bundle", "resident"}))
      .Method("IsAssetBundleResident", &Manager::IsAssetBundleResident,
              Doc("true for every bundle: each counts as resident, and unloading follows the reference counts",
                  {"bundle"}))
      .Method("IsAssetBundleLoaded", &Manager::IsAssetBundleLoaded,
              Doc("whether the bundle's load has finished (also when it failed; its cached bundle is then nil)",
                  {"bundle"}))
      .Method("GetAssetBundleCache", &Manager::GetAssetBundleCache,
              Doc("the cached bundle; nil when it is not loaded or its load failed", {"bundle"}))
      .Method("IsAssetLoaded", &Manager::IsAssetLoaded,
              Doc("whether the package path is in the asset cache", {"assetPath"}))
      .Method("GetAssetCache", &Manager::GetAssetCache,
              Doc("the cached asset of a package path, or nil", {"assetPath"}))
      .Method("AddAssetCache", &Manager::AddAssetCache,
              Doc("puts an asset into the asset cache under a package path, replacing what was there",
                  {"assetPath", "asset"}))
      .Method("ClearAssetsCache", &Manager::ClearAssetsCache, "empties the asset cache; loaded bundles stay")
      .Method("AddAssetbundleAssetsCache", &Manager::AddAssetbundleAssetsCache,
              Doc("loads every mapped asset of a loaded bundle that is not cached yet (only those ending with "
                  "`postfix`, when given) into the asset cache; for a bundle not loaded an error is logged",
                  {"bundle", "postfix"}))
      .Method("AddAssetbundleAssetsCache",
              [](Manager& m, std::string name) { m.AddAssetbundleAssetsCache(name, ""); },
              Doc("", {"bundle"}))
      .Method("CheckWebRequesterExist", &Manager::CheckWebRequesterExist,
              Doc("whether a request under that key (a bundle name, file path or address) is queued or running",
                  {"key"}))
      .Method("GetAssetBundleAsyncCreater", &Manager::GetAssetBundleAsyncCreater,
              Doc("the queued or running request under that key, or nil", {"key"}))
      .Method("MapAssetPath", &Manager::MapAssetPath,
              Doc("true, the bundle, the asset path and the module of a mapped package path; false and three "
                  "nils otherwise", {"assetPath"}))
      .Method("GetModuleName", &Manager::GetModuleName,
              Doc("the module whose asset path map lists the bundle, or nil", {"bundle"}))
      .Method("GetAssetBundleName", &Manager::GetAssetBundleName,
              Doc("the bundle that holds a package path, or nil", {"assetPath"}))
      .Method("DownloadWebResourceAsync", &Manager::DownloadWebResourceAsync,
              Doc("queues a download of any address (poll it, read it, `Dispose` it); nil, with an error logged, "
                  "while a request for the address is pending; a body past 64 MiB fails as too large", {"url"}))
      .Method("DownloadAssetFileAsync", &Manager::DownloadAssetFileAsync,
              Doc("queues a download of a file under the update service's resource address (`DownloadUrl` "
                  "followed by the path); nil, with an error logged, before that address is set, for an unsafe "
                  "path, or while a request for the path is pending", {"filePath"}))
      .Method("DownloadAssetBundleAsync", &Manager::DownloadAssetBundleAsync,
              Doc("the same as `DownloadAssetFileAsync`", {"filePath"}))
      .Method("RequestAssetFileAsync", &Manager::RequestAssetFileAsync,
              Doc("queues a read of a content file by relative path: the persistent copy when there is one, "
                  "else the packaged one (only the packaged one when `streamingAssetsOnly`); nil, with an error "
                  "logged, for an unsafe path or while a request for the path is pending",
                  {"filePath", "streamingAssetsOnly"}))
      .Method("RequestAssetFileAsync",
              [](Manager& m, std::string path) { return m.RequestAssetFileAsync(path); }, Doc("", {"filePath"}))
      .Method("RequestAssetBundleAsync", &Manager::RequestAssetBundleAsync,
              Doc("queues a read of a bundle file by relative path (\"Hall_AB/Hall_AB\"), persistent copy first; "
                  "nil, with an error logged, for an unsafe path or while a request for it is pending",
                  {"filePath"}))
      .Method("LoadAssetBundleAsync", &Manager::LoadAssetBundleAsync,
              Doc("loads a bundle and the dependencies its module's manifest lists; returns the loader to poll "
                  "and `Dispose` (its `assetbundle` is nil when the load failed)", {"bundle"}))
      .Method("LoadAssetAsync", [](Manager& m, std::string path) { return m.LoadAssetAsync(path); },
              Doc("loads the asset of a package path (\"Hall/UI/Icon.png\") with its bundle; returns the loader "
                  "to poll and `Dispose`; nil, with an error logged, for a path in no asset path map",
                  {"assetPath"}))
      // The type argument scripts pass is not used: the asset is what the bundle stores.
      .Method("LoadAssetAsync",
              [](Manager& m, std::string path, lua::LuaTable) { return m.LoadAssetAsync(path); },
              Doc("the same; the type is not used: the asset is what the bundle stores", {"assetPath", "assetType"}))
      .Method("LoadAssetAsync",
              [](Manager& m, std::string path, std::string) { return m.LoadAssetAsync(path); },
              Doc("the same; the type name is not used", {"assetPath", "assetType"}))
      .Method("UnloadUnusedAssetBundle", &Manager::UnloadUnusedAssetBundle,
              Doc("unloads a bundle no load counts on any more, with its loaded assets when "
                  "`unloadAllLoadedObjects` (false when left out) and then the dependencies no other bundle "
                  "needs when `unloadDependencies` (true when left out); false while it is referenced",
                  {"bundle", "unloadAllLoadedObjects", "unloadDependencies"}))
      .Method("UnloadUnusedAssetBundle",
              [](Manager& m, std::string name) { return m.UnloadUnusedAssetBundle(name); }, Doc("", {"bundle"}))
      .Method("UnloadAllUnusedResidentAssetBundles", &Manager::UnloadAllUnusedResidentAssetBundles,
              Doc("unloads every cached bundle without references, again until none is left (the arguments as "
                  "for `UnloadUnusedAssetBundle`); returns how many were unloaded",
                  {"unloadAllLoadedObjects", "unloadDependencies"}))
      .Method("UnloadAllUnusedResidentAssetBundles",
              [](Manager& m) { return m.UnloadAllUnusedResidentAssetBundles(); })
      .Method("GetReferenceCount", &Manager::GetReferenceCount,
              Doc("the bundle's reference count (0 when it has none)", {"bundle"}))
      // Sub-game modules.
      .Constant("MAX_DOWNLOAD_NUM", Manager::MAX_DOWNLOAD_NUM,
                "at most this many files of a sub-game download are in flight at once")
      .Method("ParseSubgameResVersion",
              [](Manager& m, lua::LuaTable urlList) { m.ParseSubgameResVersion(ServerListFromScript(urlList)); },
              Doc("takes the sub-games' server versions from a server list (its \"games\" member: entries with "
                  "`name` and `res_version`), as a table or as JSON text; an entry with no plain module name or no "
                  "safe version is left out (logged)", {"urlList"}))
      .Method("ParseSubgameResVersion",
              [](Manager& m, std::string json) {
                std::string why;
                // The size limit and the parse are settled before the manager sees anything; on
                // refusal the result is empty and the reason is in why.
                auto list = platform::ParseBoundedJson(json, kMaxServiceListBytes, &why);
                // Warns without returning; the next line turns the refusal into a value the
                // manager ignores.
                if (!list) platform::LogWarning("ParseSubgameResVersion: the list is refused: " + why);
                // A refused text is passed on as JSON null, which ParseSubgameResVersion drops at
                // its object test, before it touches the halt flag or the known versions. A bad
                // list therefore leaves the last good one in force. Well-formed text that is no
                // object, such as [1], ends the same way but without the warning above.
                m.ParseSubgameResVersion(list.value_or(nlohmann::json()));
              },
              Doc("", {"json"}))
      .Method("GetSubgameStatus",
              [](Manager& m, std::string module, lua::LuaFunction luaFunc) {
                // The template argument gives the receiver the one-string shape the status answer
                // is sent in. The manager takes the receiver out of statusCallback before calling
                // it, so the script may query the same module again from inside its function. If a
                // query for the module is already pending, this function is dropped and never
                // called.
                m.GetSubgameStatus(module, FromScript<const std::string&>(std::move(luaFunc)));
              },
              Doc("calls the function with \"no_version\" (not installed), \"new_version\" (behind the service, "
                  "and the service has not halted updates; or a bundle of the installed version is missing on "
                  "the device) or \"no_update\"; a sub-game newer on the device than on the service answers "
                  "\"no_update\" (a device never moves to older content); the installed version is the one the "
                  "manifest on the device names (a stamp that says otherwise is repaired from it); \"Hall\" "
                  "answers from the lobby's own stamps; a second query while one for the module is pending is "
                  "ignored (logged)",
                  {"module", "luaFunc: fun(status: string)"}))
      .Method("DownloadSubgame",
              [](Manager& m, std::string module, lua::LuaFunction luaFunc) {
                // A name that is no sub-game module is answered with (0, "error") before this call
                // returns, so a script must be ready for its function to run at once. The last
                // report comes after the module has been taken off as current, so the function may
                // ask for it again: with B waiting, A's renewed request is queued behind B.
                m.DownloadSubgame(module, FromScript<float, const std::string&>(std::move(luaFunc)));
              },
              Doc("queues a sub-game's download; the function gets (fraction, \"progress\") each frame, then "
                  "(1, \"finish\"), or (0, \"error\") when it cannot be fetched or is built for another "
                  "application version; while the service halts updates an installed module stays as it is and "
                  "gets (1, \"finish\"); a module already waiting or being downloaded is ignored (logged)",
                  {"module", "luaFunc: fun(progress: number, what: string)"}))
      .Method("DownloadPrefix", &Manager::DownloadPrefix,
              "the remote folder of the sub-game being downloaded: module/version/")
      // The inner routines, started on the manager like Initialize; DownloadSubgame and
      // GetSubgameStatus are how scripts normally reach them.
      .Method("GetSubgameStatusInner",
              [](Manager& m, std::string module) { return m.StartRoutine(m.GetSubgameStatusInner(module)); },
              Doc("the status routine of `GetSubgameStatus` for a module (answers its pending query); returns "
                  "a routine handle to poll", {"module"}))
      .Method("DownloadSubgameInner",
              [](Manager& m) -> std::optional<platform::RoutineHandle> {
                // One module at a time: a second run over the current module would share its state.
                if (m.isProcessingSubgame) {
                  // A second run would replace subgameDownload and zero the counters while the
                  // first is still waiting on the old object. The flag stays set between two
                  // queued modules too, so a call made from inside a receiver's last report is
                  // refused as well, and the name shown here is then empty.
                  platform::LogWarning("DownloadSubgameInner: " + m.curDownloadModuleName +
                                       " is being downloaded; use DownloadSubgame to queue a module");
                  // Reaches the script as nil, so it has to test the result before polling. The
                  // two kinds of return are why the lambda spells out its return type.
                  return std::nullopt;
                }
                // StartNextSubgame clears the flag and curDownloadModuleName together once the
                // queue is empty. A call that gets here after that finds no current module: the
                // routine reports it and ends, and the script still receives a handle.
                return m.StartRoutine(m.DownloadSubgameInner());
              },
              "the download routine of the module `DownloadSubgame` made current (nil, with a warning, while one "
              "runs); returns a routine handle to poll")
      .Property("subgameServerResVersion", [](Manager& m) { return m.subgameServerResVersion; },
                "module name -> the sub-game's resource version on the update service")
      .Property("needDownloadList", [](Manager& m) { return m.needDownloadList; },
                "module name -> the bundles still to download")
      .Property("waitingSubgames",
                [](Manager& m) { return std::vector<std::string>(m.waitingSubgames.begin(), m.waitingSubgames.end()); },
                "the sub-games waiting for their download, in request order")
      .Property("downloadingRequest", [](Manager& m) { return m.downloadingRequest; },
                "the requests of the current sub-game in flight")
      .Property("hostManifest", [](Manager& m) { return m.hostManifest; },
                "the service's manifest of the sub-game being downloaded, or nil")
      .Property("curDownloadModuleName", [](Manager& m) { return m.curDownloadModuleName; },
                "the sub-game being downloaded")
      .Property("isDownloading", [](Manager& m) { return m.isDownloading; },
                "whether a pass of sub-game files is running")
      .Property("isProcessingSubgame", [](Manager& m) { return m.isProcessingSubgame; },
                "whether a sub-game download is in progress")
      .Property("hasError", [](Manager& m) { return m.hasError; }, "whether a file of the current pass failed")
      .Property("totalDownloadCount", [](Manager& m) { return m.totalDownloadCount; },
                "the bundles the current sub-game needed at the start of its download")
      .Property("finishedDownloadCount", [](Manager& m) { return m.finishedDownloadCount; },
                "the bundles of the current sub-game stored so far")
      .Property("DownloadUrl", &Manager::DownloadUrl,
                "the update service's resource address downloads are made under; nil before the update check "
                "sets it")
      .Property("IsProsessRunning", &Manager::IsProsessRunning, "whether requests or loaders are still running");
}

}  // namespace quill
