// The launch screen: the dots, the progress bar, and the start of the game.
#include "assetbundles/AssetBundleManager.h"
#include "channel/ChannelManager.h"
#include "extras/Helper.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "platform/Engine.h"
#include "platform/Timeline.h"
#include "platform/bundle/Prefab.h"
#include "platform/prefab/Instantiate.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/ContentLaunches.h"
#include "startup/LaunchEvents.h"
#include "startup/UINetworkTip.h"

namespace quill {

using platform::Routine;

void AssetbundleUpdater::ShowPoint(int index, bool shown) {
  if (index < 0 || static_cast<size_t>(index) >= points.size() || !points[index]) return;
  points[index]->Object().SetActive(shown);
}

void AssetbundleUpdater::SetProgress(float value) {
  if (slider) slider->SetValue(value);
}

Routine AssetbundleUpdater::AniTimer() {
  for (;;) {
    // 1. One more dot.
    for (int i = 0; i < 3; ++i) {
      if (pointTicks == i) ShowPoint(i, true);
    }
    // 2. After three, none.
    if (++pointTicks > 3) {
      pointTicks = 0;
      for (int i = 0; i < 3; ++i) ShowPoint(i, false);
    }
    // 3.
    co_await platform::WaitSeconds{0.3};
  }
}

Routine AssetbundleUpdater::SliderProgressAni() {
  while (slider && slider->Value() < 1.0f) {
    slider->SetValue(slider->Value() + 0.01f);
    // The bar is full after this step: the game's start goes on record now, so that the record is
    // on disk (written on a writer thread) by the time the step has passed.
    if (slider->Value() >= 1.0f && !gameStartRecorded) gameStartRecorded = ContentLaunches::Starting(clientResVersion);
    co_await platform::WaitFixedStep{};
  }
}

Routine AssetbundleUpdater::StartGame() {
  co_await ResStampWritten();
  // What an update staged without finishing is of no use once the game runs without it, nor what
  // was asked for ahead and not taken.
  download.Staging().Discard();
  DropUpdateFilesAhead();
  // 1-2. The bar fills; the last launch step is reported.
  platform::MarkTimeline("game: bar starts");
  co_await SliderProgressAni();
  platform::MarkTimeline("game: bar full");
  ReportLaunchEvent("AppStart_Result", {{"Step", int32_t{4}}});
  // 3. The versions the game runs with.
  Logger::clientVerstion = clientAppVersion;
  GameChannel::ChannelManager::Instance().resVersion = serverResVersion;
  // 4-5. The Lua game, its start on record, and the framework helper.
  co_await ContentLaunches::RunGame(clientResVersion, std::move(gameStartRecorded));
  Helper::Instance().Startup();
  platform::MarkTimeline("game: main script started");
  // 6. The network dialog from the resources now in use.
  co_await RestartNetworkTipPrefab();
  // 7. The launch screen goes three seconds later.
  platform::MarkTimeline("game: network dialog reloaded");
  GetEngine().Destroy(&Object(), 3.0);
}

Routine AssetbundleUpdater::RestartNetworkTipPrefab() {
  // 1. The old dialog goes with its singleton.
  UINetworkTip::Instance().DestroySelf();
  // 2. The template from the current resources.
  BaseAssetAsyncLoader* loader = AssetBundleManager::Instance().LoadAssetAsync(networkTipPrefabPath);
  std::shared_ptr<platform::PrefabAsset> prefab;
  if (loader != nullptr) {
    co_await *loader;
    prefab = std::dynamic_pointer_cast<platform::PrefabAsset>(loader->asset);
    loader->Dispose();
  }
  // 3. Missing: logged.
  if (!prefab) {
    Logger::LogError("LoadAssetAsync noticeTipPrefab err : " + std::string(networkTipPrefabPath));
    co_return;
  }
  // 4. A new instance for a new singleton, kept across scene loads.
  platform::InstantiateOptions options;
  options.resolver = AssetBundleManager::CacheResolver();
  auto made = platform::Instantiate(GetEngine().GetScene(), *prefab, options);
  if (!made) {
    Logger::LogError("LoadAssetAsync noticeTipPrefab err : " + std::string(networkTipPrefabPath));
    co_return;
  }
  UINetworkTip::Instance().SetUIGameObject(made.root);
  made.root->MarkSurviveSceneLoad();
}

}  // namespace quill
