// Lua faces of the launch, the update checker and the version comparison.
#include "platform/lua/Lua.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/BuildUtils.h"
#include "startup/GameLaunch.h"
#include "startup/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

// Binds three classes to one Lua state, so that a script holding a GameLaunch can go through its
// updater to the running update check. The quoted strings are the names scripts use: renaming a
// C++ member is harmless while its string stays, but changing a string breaks scripts with no
// compile error.
void RegisterLaunchLua(lua::State& state) {
  using lua::Doc;
  using B = BuildUtils;
  // The names come from the same BuildUtils constants the launch builds its paths from, so a
  // script that joins ManifestBundleName, "/" and AppVersionFileName gets the relative path the
  // launch reads, "Hall_AB/app_version.bytes".
  lua::Class<B>(state, "BuildUtils",
                "the names of the version stamps and update files, and the comparison of application versions")
      .Constant("ManifestBundleName", std::string(B::ManifestBundleName),
                "\"Hall_AB\": the lobby's module folder, and its manifest bundle's name")
      .Constant("ChannelNameFileName", std::string(B::ChannelNameFileName),
                "\"channel_name.bytes\": the channel stamp in Hall_AB")
      .Constant("AppVersionFileName", std::string(B::AppVersionFileName),
                "\"app_version.bytes\": the application version stamp in Hall_AB")
      .Constant("ResVersionFileName", std::string(B::ResVersionFileName),
                "\"res_version.bytes\": a module's resource version stamp in its module folder")
      .Constant("NoticeVersionFileName", std::string(B::NoticeVersionFileName),
                "\"notice_version.bytes\": the notice version stamp in Hall_AB")
      .Constant("AssetBundlesSizeFileName", std::string(B::AssetBundlesSizeFileName),
                "\"assetbundls_size.bytes\": the update service's list of bundle sizes")
      .Constant("UpdateNoticeFileName", std::string(B::UpdateNoticeFileName),
                "\"update_notice.bytes\": the update notice kept under the persistent root")
      .Static("CheckIsNewVersion", [](std::string source, std::string target) {
        // Argument order matters: the version already there comes first and the candidate second,
        // as GameLaunch::InitAppVersion passes the persistent stamp and then the packaged one.
        // With "1.9.9" and "1.10.0" the second field decides, 10 against 9, and the result is
        // true; swapped, it is false. A false result therefore covers equal, older and unreadable
        // versions alike.
        return B::CheckIsNewVersion(source, target);
      }, Doc("whether `targetVersion` is a newer application version than `sourceVersion`: the first three "
             "dot-separated fields compare as numbers (\"1.9.9\" < \"1.10.0\"); false with fewer than three fields, "
             "and false with an error logged for a field that is no 32-bit integer",
             {"sourceVersion", "targetVersion"}));
  // GameLaunch::Start requests quit before the Lua host starts when one of these three prefab
  // paths is not mapped. The updater is attached later, in InitLaunchPrefab, after the Hall
  // scripts have begun running, so a script that reads it early gets nil; it also stays nil when
  // the launch prefab fails to load or instantiate. It has a getter only.
  lua::Class<GameLaunch>(state, "GameLaunch",
                         "the launch component of the start scene: brings the services up, shows the launch screen "
                         "and hands over to the update checker")
      .Base<platform::Component>()
      .Constant("launchPrefabPath", std::string(GameLaunch::launchPrefabPath),
                "the package path of the launch screen prefab every packaged game needs")
      .Constant("networkTipPrefabPath", std::string(GameLaunch::networkTipPrefabPath),
                "the package path of the network dialog prefab every packaged game needs")
      .Constant("downloadPrefabPath", std::string(GameLaunch::downloadPrefabPath),
                "the package path of the package dialog prefab every packaged game needs")
      .Property("updater", [](const GameLaunch& g) { return g.updater.Get(); },
                "the update checker of the launch, or nil");
  using U = AssetbundleUpdater;
  // GameLaunch::Start calls StartCheckUpdate itself as its last step, once the wait for the
  // version stamp's write is over; a script calling it sooner bypasses that wait. Until the server
  // list is read, the server versions equal the local ones, so equality alone does not show that
  // the device is up to date. DownloadPrefix follows serverResVersion: "1.0.5" gives
  // "Hall/1.0.5/". The fields are bound by member pointer, while isDownloading goes through a
  // getter that returns its current value.
  lua::Class<U>(state, "AssetbundleUpdater", "the update check and the resource download of the launch screen")
      .Base<platform::Component>()
      .Method("StartCheckUpdate", &U::StartCheckUpdate,
              "starts the update check and the launch screen's dot animation: the local versions, the server "
              "list, then a new package, a resource update or the game at once")
      .Method("TestHotfix", &U::TestHotfix, "a hook for hot-fix tests; does nothing")
      .Method("DownloadPrefix", &U::DownloadPrefix,
              "the remote folder of the resources being fetched: \"Hall/\" + `serverResVersion` + \"/\"")
      .Field("clientAppVersion", &U::clientAppVersion, "the installed application version")
      .Field("serverAppVersion", &U::serverAppVersion,
             "the application version the server list names (the installed one until the list is read)")
      .Field("clientResVersion", &U::clientResVersion,
             "the resource version on the device: the persistent stamp, else the packaged one")
      .Field("clientResVersionOld", &U::clientResVersionOld, "the resource version the device had when the check began")
      .Field("serverResVersion", &U::serverResVersion,
             "the resource version the server list names (the device's until the list is read)")
      .Field("needDownloadGame", &U::needDownloadGame, "whether the server list offers a newer application version")
      .Field("needUpdateGame", &U::needUpdateGame,
             "whether resources are to be fetched (another resource version, or an internal build)")
      .Field("downloadSize", &U::downloadSize, "the bytes to fetch (a bundle that comes as a patch counts the patch)")
      .Field("totalDownloadCount", &U::totalDownloadCount,
             "the bundles of the update, those an interrupted update already stored included")
      .Field("finishedDownloadCount", &U::finishedDownloadCount, "the bundles of the update stored so far")
      .Property("isDownloading", [](const U& u) { return u.isDownloading; },
                "whether a pass of the update's files is running");
}

}  // namespace quill
