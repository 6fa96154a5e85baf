#include "startup/GameLaunch.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/AssetBundleUtility.h"
#include "channel/ChannelManager.h"
#include "foundation/GameUtility.h"
#include "foundation/Logger.h"
#include "foundation/LoggerHelper.h"
#include "luahost/LuaManager.h"
#include "platform/Engine.h"
#include "platform/Timeline.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/LayoutRect.h"
#include "services/AdHandler.h"
#include "services/AnalyticsHandler.h"
#include "services/AttributionHandler.h"
#include "services/DeveloperHandler.h"
#include "services/RemoteConfigHandler.h"
#include "startup/BuildUtils.h"
#include "startup/ContentLaunches.h"
#include "startup/ContentRepair.h"
#include "startup/LaunchEvents.h"
#include "startup/PackagedFile.h"
#include "assetbundles/PreviousContent.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"
#include "assetbundles/UpdateStaging.h"

namespace quill {

using platform::Routine;

namespace {

const std::string kHallStamps = BuildUtils::ManifestBundleName;

// The packaged files the launch and the update check read, one after another, before anything
// else can go on: read together at the start (the package does not change while it runs).
const std::vector<std::string> kReadAhead = {
    kHallStamps + "/" + BuildUtils::AppVersionFileName, kHallStamps + "/" + BuildUtils::ChannelNameFileName,
    kHallStamps + "/" + BuildUtils::ResVersionFileName, kHallStamps + "/" + kHallStamps};

}  // namespace

void GameLaunch::OnCreate() { AssetBundleManager::Instance(); }

void GameLaunch::StartServices() {
  LoggerHelper::Instance().Startup();
  DeveloperHandler::Instance().Startup();
  RemoteConfigHandler::Instance().Startup();
  AdHandler::Instance().Startup();
  AnalyticsHandler::Instance().Startup();
  AttributionHandler::Instance().Startup();
}

Routine GameLaunch::Start() {
  // 1. The services, logging first.
  StartServices();
  platform::MarkTimeline("launch: services up");
  for (const std::string& path : kReadAhead) AssetBundleManager::Instance().RequestStreamingFileAhead(path);
  // 2-4. The frame rate, the version stamp, the first progress report.
  GetEngine().SetTargetFrameRate(60);
  co_await InitAppVersion();
  platform::MarkTimeline("launch: stamps and content checked");
  // The update check's first question goes out now, so its answer waits for the check.
  AssetbundleUpdater::RequestServerListAhead(GameChannel::ChannelManager::Instance().appVersion.value_or(""));
  ReportLaunchEvent("AppStart_Result", {{"Step", int32_t{1}}});
  // 5-6. The channel and the bundle manager.
  co_await InitChannel();
  AssetBundleManager& manager = AssetBundleManager::Instance();
  co_await manager.Initialize();
  platform::MarkTimeline("launch: bundle manager ready");
  if (!HasLaunchScreens()) {
    GetEngine().RequestQuit();
    co_return;
  }
  // 7-8. The Lua host on the Hall scripts.
  LuaManager::Instance().Startup();
  const std::string luaBundle = LuaManager::GetAssetBundleName("Hall");
  manager.SetAssetBundleResident(luaBundle, true);
  BaseAssetBundleAsyncLoader* loader = manager.LoadAssetBundleAsync(luaBundle);
  // The screens of the steps below load meanwhile; each is still made in its own step.
  std::vector<BaseAssetAsyncLoader*> screens = LoadScreensAhead();
  co_await *loader;
  loader->Dispose();
  LuaManager::Instance().OnInit();
  LuaManager::Instance().StartHotfix(false);
  platform::MarkTimeline("launch: Hall scripts running");
  for (BaseAssetAsyncLoader* screen : screens) {
    co_await *screen;
    screen->Dispose();
  }
  // 9-11. The launch screen.
  co_await InitLaunchPrefab();
  ReportLaunchEvent("AppStart_Result", {{"Step", int32_t{2}}});
  co_await platform::NextFrame{};
  // 12-13. The dialogs.
  co_await InitNetworkTipPrefab();
  co_await InitDownloadPrefab();
  platform::MarkTimeline("launch: dialogs ready");
  // 14. The update check, once the version stamp is on disk.
  co_await AppVersionWritten();
  if (updater) updater->StartCheckUpdate();
}

Routine GameLaunch::AppVersionWritten() {
  if (!stampWritten_) co_return;
  const auto ticket = std::move(stampWritten_);
  co_await BackgroundWriter::Await(ticket);
  if (!ticket->Error().empty()) {
    Logger::LogError("SafeWriteAllText failed! path = {0} with err = {1}", stampPath_, ticket->Error());
  }
  writer_.reset();  // its work is done
}

Routine GameLaunch::InitAppVersion() {
  // 0. A resource update's switch-over cut short at the last run is finished (or called off when a
  //    staged bundle is damaged) before anything reads the persistent folder. The files are hashed
  //    on writer threads while frames go on.
  writer_ = std::make_unique<BackgroundWriter>(std::max(2u, std::min(4u, std::thread::hardware_concurrency())));
  BackgroundWriter& checker = *writer_;
  const UpdateStaging staging(kHallStamps);
  co_await staging.Recover(checker);
  //    A rollback cut short likewise.
  PreviousContent(kHallStamps).FinishRestore();
  // 1-2. The packaged stamp and the persistent one.
  std::string packaged;
  co_await ReadPackagedText(kHallStamps + "/" + BuildUtils::AppVersionFileName, &packaged);
  const std::string persistentPath =
      AssetBundleUtility::GetPersistentDataPath(kHallStamps + "/" + BuildUtils::AppVersionFileName)
          .value_or("");
  const std::string persistent = GameUtility::SafeReadAllText(persistentPath).value_or("");
  // 3-4. A newer package discards what was downloaded for the older one, then the stamp is
  //      written: both on a writer thread, the stamp flushed only after the folder is gone. The
  //      launch waits for the discard; the stamp is on disk before the update check starts.
  stampPath_ = persistentPath;
  if (!persistent.empty() && BuildUtils::CheckIsNewVersion(persistent, packaged)) {
    const std::string root = AssetBundleUtility::GetPersistentDataPath("").value_or("");
    auto discarded = checker.SubmitWork([root, path = persistentPath, packaged] {
      for (const char* suffix : {"", ".staging", ".previous"}) {
        GameUtility::SafeDeleteDir(root + "/" + kHallStamps + suffix);
      }
      GameUtility::CheckFileAndCreateDirWhenNeeded(path);
      return GameUtility::ReplaceFileContents(path, packaged).error;
    });
    co_await BackgroundWriter::Await(discarded);
    stampWritten_ = std::move(discarded);
  } else if (!persistentPath.empty()) {
    stampWritten_ = checker.Submit({.path = persistentPath, .contents = packaged});
  }
  // 5. The version everyone reads (below).
  // A content version that keeps failing to start gives way to the last one that started.
  co_await RollBackFailingContent();
  // The Hall content on the device is checked before anything of it is used; what is damaged is
  // dropped, and content that cannot run gives way to the packaged one.
  co_await ContentRepair("Hall").Check(checker);
  GameChannel::ChannelManager::Instance().appVersion = packaged;
}

Routine GameLaunch::RollBackFailingContent() {
  const auto persistentFile = [](const char* name) {
    return AssetBundleUtility::GetPersistentDataPath(kHallStamps + "/" + name).value_or("");
  };
  std::string active = GameUtility::SafeReadAllText(persistentFile(BuildUtils::ResVersionFileName)).value_or("");
  // The packaged stamp is read (which takes frames) only when a rollback may follow.
  std::string packaged;
  if (ContentLaunches::MayRollBack()) {
    co_await ReadPackagedText(kHallStamps + "/" + BuildUtils::ResVersionFileName, &packaged);
  }
  if (active.empty()) active = packaged;
  const bool manifest = std::filesystem::exists(persistentFile(BuildUtils::ManifestBundleName));
  co_await ContentLaunches::CheckAtStart(active, manifest, packaged);
}

Routine GameLaunch::InitChannel() {
  std::string channel;
  co_await ReadPackagedText(kHallStamps + "/" + BuildUtils::ChannelNameFileName, &channel);
  try {
    GameChannel::ChannelManager::Instance().Init(channel);
  } catch (const std::exception& e) {
    Logger::LogError("GameLaunch: the channel stamp \"{0}\" was refused: {1}", channel, e.what());
  }
}

bool GameLaunch::HasLaunchScreens() {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  bool all = true;
  for (const char* path : {launchPrefabPath, networkTipPrefabPath, downloadPrefabPath}) {
    std::optional<std::string> bundle, asset, module;
    if (manager.MapAssetPath(path, bundle, asset, module)) continue;
    Logger::LogError("the launch cannot go on: the content has no " + std::string(path) +
                     " (every game's Hall module carries the launch prefabs UILaunch, UINetworkTip "
                     "and UIDownloadTip; quill-pack new writes them)");
    all = false;
  }
  return all;
}

std::vector<BaseAssetAsyncLoader*> GameLaunch::LoadScreensAhead() {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  std::vector<BaseAssetAsyncLoader*> loaders;
  for (const char* path : {launchPrefabPath, networkTipPrefabPath, downloadPrefabPath}) {
    // One that is in no map is left to its step, which tells it.
    std::optional<std::string> bundle, asset, module;
    if (!manager.MapAssetPath(path, bundle, asset, module)) continue;
    if (BaseAssetAsyncLoader* loader = manager.LoadAssetAsync(path)) loaders.push_back(loader);
  }
  return loaders;
}

Routine GameLaunch::LoadPrefab(const char* path, std::shared_ptr<platform::PrefabAsset>& into) {
  BaseAssetAsyncLoader* loader = AssetBundleManager::Instance().LoadAssetAsync(path);
  into = nullptr;
  if (loader == nullptr) co_return;
  co_await *loader;
  into = std::dynamic_pointer_cast<platform::PrefabAsset>(loader->asset);
  loader->Dispose();
}

Routine GameLaunch::InitLaunchPrefab() {
  co_await LoadPrefab(launchPrefabPath, launchPrefab);
  if (!launchPrefab) {
    Logger::LogError("LoadAssetAsync launchPrefab err : " + std::string(launchPrefabPath));
    co_return;
  }
  platform::SceneObject* instance = InstantiateGameObject(*launchPrefab);
  if (instance != nullptr) updater = instance->AddComponent<AssetbundleUpdater>();
}

platform::SceneObject* GameLaunch::InstantiateGameObject(const platform::PrefabAsset& prefab) {
  // 1-2. An instance under the launch layer, keeping its place in the world.
  platform::SceneObject* layer = GetEngine().GetScene().Find("UIRoot/LuanchLayer");
  platform::InstantiateOptions options;
  options.parent = layer;
  options.keepWorldPosition = true;
  options.resolver = AssetBundleManager::CacheResolver();
  auto made = platform::Instantiate(GetEngine().GetScene(), prefab, options);
  if (!made) {
    Logger::LogError("LoadAssetAsync launchPrefab err : " + std::string(launchPrefabPath));
    return nullptr;
  }
  platform::SceneObject* instance = made.root;
  // 3. It fills the layer.
  if (auto* rect = instance->GetComponent<platform::LayoutRect>()) {
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
    rect->SetLocalScale({1, 1, 1});
    rect->SetLocalPosition({0, 0, 0});
  }
  // 4. The background animation.
  platform::SceneObject* bg = instance->FindChild("BG");
  if (bg != nullptr) {
    animatorBg = bg->GetComponent<platform::AnimationPlayer>();
    if (animatorBg) animatorBg->Play("bj_load");
  }
  // 5. A background scaled down to a layer smaller than 2732 x 2048.
  auto* layerRect = layer != nullptr ? layer->GetComponent<platform::LayoutRect>() : nullptr;
  auto* bgRect = bg != nullptr ? bg->GetComponent<platform::LayoutRect>() : nullptr;
  if (layerRect != nullptr && bgRect != nullptr) {
    const platform::Rect size = layerRect->GetRect();
    const double s = std::max(size.width / 2732.0, size.height / 2048.0);
    if (s < 1) bgRect->SetLocalScale({s, s, 1});
  }
  return instance;
}

template <class Dialog>
static void HandOver(platform::Scene& scene, const platform::PrefabAsset& prefab) {
  platform::InstantiateOptions options;
  options.resolver = AssetBundleManager::CacheResolver();
  auto made = platform::Instantiate(scene, prefab, options);
  if (!made) return;
  Dialog::Instance().SetUIGameObject(made.root);
  made.root->MarkSurviveSceneLoad();
}

Routine GameLaunch::InitNetworkTipPrefab() {
  co_await LoadPrefab(networkTipPrefabPath, networkTipPrefab);
  if (!networkTipPrefab) {
    Logger::LogError("LoadAssetAsync noticeTipPrefab err : " + std::string(networkTipPrefabPath));
    co_return;
  }
  HandOver<UINetworkTip>(GetEngine().GetScene(), *networkTipPrefab);
}

Routine GameLaunch::InitDownloadPrefab() {
  co_await LoadPrefab(downloadPrefabPath, downloadTipPrefab);
  if (!downloadTipPrefab) {
    Logger::LogError("LoadAssetAsync downloadTipPrefab err : " + std::string(downloadPrefabPath));
    co_return;
  }
  HandOver<UIDownloadTip>(GetEngine().GetScene(), *downloadTipPrefab);
}

}  // namespace quill
