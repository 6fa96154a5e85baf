// Lua faces of the launch, the update checker and the version comparison.
#include "platform/lua/Lua.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/BuildUtils.h"
#include "startup/GameLaunch.h"
#include "startup/LuaExports.h"

namespace quill {

namespace lua = platform::lua;

// The quoted names are what scripts look up, so changing one breaks the scripts that use it even
// though the C++ still builds.
void RegisterLaunchLua(lua::State& state) {
  lua::Class<BuildUtils>(state, "BuildUtils")
      .Constant("ManifestBundleName", std::string(BuildUtils::ManifestBundleName))
      .Constant("ChannelNameFileName", std::string(BuildUtils::ChannelNameFileName))
      .Constant("AppVersionFileName", std::string(BuildUtils::AppVersionFileName))
      .Constant("ResVersionFileName", std::string(BuildUtils::ResVersionFileName))
      .Constant("NoticeVersionFileName", std::string(BuildUtils::NoticeVersionFileName))
      .Constant("AssetBundlesSizeFileName", std::string(BuildUtils::AssetBundlesSizeFileName))
      .Constant("UpdateNoticeFileName", std::string(BuildUtils::UpdateNoticeFileName))
      .Static("CheckIsNewVersion", [](std::string source, std::string target) {
        // The older version goes first: the launch passes the persistent stamp as source and the
        // packaged one as target, and takes true to mean that the package is newer.
        return BuildUtils::CheckIsNewVersion(source, target);
      });
  // The updater property unwraps the Ref, so Lua receives the component pointer. It is null until
  // InitLaunchPrefab has attached the updater to the launch screen, and stays null when that
  // prefab cannot be loaded or instantiated.
  lua::Class<GameLaunch>(state, "GameLaunch")
      .Base<platform::Component>()
      .Constant("launchPrefabPath", std::string(GameLaunch::launchPrefabPath))
      .Constant("networkTipPrefabPath", std::string(GameLaunch::networkTipPrefabPath))
      .Constant("downloadPrefabPath", std::string(GameLaunch::downloadPrefabPath))
      .Property("updater", [](const GameLaunch& g) { return g.updater.Get(); });
  using U = AssetbundleUpdater;
  // The Field entries bind the members themselves, while isDownloading goes through a getter on a
  // const updater, which hands Lua a copy of the value and no way to set it here.
  lua::Class<U>(state, "AssetbundleUpdater")
      .Base<platform::Component>()
      .Method("StartCheckUpdate", &U::StartCheckUpdate)
      .Method("TestHotfix", &U::TestHotfix)
      .Method("DownloadPrefix", &U::DownloadPrefix)
      .Field("clientAppVersion", &U::clientAppVersion)
      .Field("serverAppVersion", &U::serverAppVersion)
      .Field("clientResVersion", &U::clientResVersion)
      .Field("clientResVersionOld", &U::clientResVersionOld)
      .Field("serverResVersion", &U::serverResVersion)
      .Field("needDownloadGame", &U::needDownloadGame)
      .Field("needUpdateGame", &U::needUpdateGame)
      .Field("downloadSize", &U::downloadSize)
      .Field("totalDownloadCount", &U::totalDownloadCount)
      .Field("finishedDownloadCount", &U::finishedDownloadCount)
      .Property("isDownloading", [](const U& u) { return u.isDownloading; });
}

}  // namespace quill
