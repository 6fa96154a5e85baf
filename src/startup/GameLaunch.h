#pragma once
// Where the shell's own logic begins: the component of the start scene whose one routine brings the
// services up in a fixed order, reconciles the application version stamp, selects the channel,
// starts the bundle manager and the Lua environment on "Hall", shows the launch screen, prepares
// the two dialogs and hands over to the update checker. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "assetbundles/BaseAssetAsyncLoader.h"
#include "foundation/BackgroundWriter.h"
#include "platform/Component.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/bundle/Prefab.h"
#include "platform/ui/AnimationPlayer.h"
#include "startup/AssetbundleUpdater.h"

namespace quill {

class GameLaunch : public platform::Component {
 public:
  static constexpr const char* launchPrefabPath = "Hall/UI/Launch/Prefabs/UILaunch.prefab";
  static constexpr const char* networkTipPrefabPath = "Hall/UI/Common/Prefabs/UINetworkTip.prefab";
  static constexpr const char* downloadPrefabPath = "Hall/UI/Common/Prefabs/UIDownloadTip.prefab";

  // The bundle manager comes with the launch component, so it starts in the same frame and the
  // files the first frame asks for go out at that frame's end.
  void OnCreate() override;
  void OnStart() override { StartRoutine(Start()); }

  platform::Routine Start();
  // The services, logging first, in the order every start brings them up (the development session
  // too).
  static void StartServices();
  platform::Routine InitAppVersion();
  platform::Routine InitChannel();
  platform::Routine RollBackFailingContent();
  platform::Routine InitLaunchPrefab();
  platform::Routine InitNetworkTipPrefab();
  platform::Routine InitDownloadPrefab();
  // The launch screen under "UIRoot/LuanchLayer", filling it, its background playing and scaled
  // down to a layer smaller than 2732 x 2048; null when the prefab does not instantiate.
  platform::SceneObject* InstantiateGameObject(const platform::PrefabAsset& prefab);

  std::shared_ptr<platform::PrefabAsset> launchPrefab;
  std::shared_ptr<platform::PrefabAsset> networkTipPrefab;
  std::shared_ptr<platform::PrefabAsset> downloadTipPrefab;
  platform::Ref<AssetbundleUpdater> updater;
  platform::Ref<platform::AnimationPlayer> animatorBg;

 private:
  // Whether the content maps the three launch prefabs; each missing one is an error.
  bool HasLaunchScreens();
  platform::Routine LoadPrefab(const char* path, std::shared_ptr<platform::PrefabAsset>& into);
  // Waits for the persistent application version stamp to be on disk (logged when it failed).
  platform::Routine AppVersionWritten();
  // Loaders of the launch screen and the two dialogs, whose assets are then cached for their steps.
  static std::vector<BaseAssetAsyncLoader*> LoadScreensAhead();

  // The launch's file work (checks of the content on the device, the version stamp) off the main
  // thread; kept until the stamp is on disk.
  std::unique_ptr<BackgroundWriter> writer_;
  std::shared_ptr<const BackgroundWriter::Ticket> stampWritten_;
  std::string stampPath_;
};

}  // namespace quill
