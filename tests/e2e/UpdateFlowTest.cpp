// The update check and the resource download against a real local server holding a newer build
// made by quill-pack: the bundles that changed are fetched at most five at a time, checked against
// the signed host manifest and stored; the stamp and manifest come last; the scripts restart on
// the new content. A bundle the server fails once is fetched again after the network dialog.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "assetbundles/AssetBundleManager.h"
#include "channel/ChannelManager.h"
#include "e2e/PackSupport.h"
#include "e2e/UpdateServer.h"
#include "endpoints/URLSetting.h"
#include "foundation/BackgroundWriterRecords.h"
#include "foundation/BackgroundWriter.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "pack/PackBuild.h"
#include "pack/SigningKey.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/RealWork.h"
#include "platform/lua/Lua.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform_bundle/Fixtures.h"
#include "startup/AssetbundleUpdater.h"
#include "startup/UIDownloadTip.h"
#include "startup/UINetworkTip.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::SceneObject;
using testing::UpdateServer;

constexpr int kBundles = 12;

void WriteContent(const fs::path& hall, const std::string& version, int changedFrom) {
  testing::WriteFile(hall / "Lua/Common/Main.lua.bytes", "contentVersion = '" + version + "'\n");
  testing::WriteFile(hall / "Lua/GameMain.lua.bytes",
                     "GameMain = { Start = function() started = contentVersion end }\n");
  for (int i = 1; i <= kBundles; ++i) {
    const bool changed = i >= changedFrom;
    testing::WriteFile(hall / ("B" + std::to_string(i)) / "file.txt",
                       "bundle " + std::to_string(i) + (changed ? " " + version : ""));
  }
}

class UpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string publicKey = testing::NewSigningKey(root);
    ASSERT_FALSE(publicKey.empty());
    // 1.0.0 in the package; 1.0.1 on the server, with the scripts and bundles B3..B12 changed.
    const fs::path hall = root / "Assets/AssetsPackage/Hall";
    WriteContent(hall, "1.0.0", kBundles + 1);
    Pack("1.0.0", root / "package", std::nullopt);
    WriteContent(hall, "1.0.1", 3);
    Pack("1.0.1", std::nullopt, root / "server");
    server = std::make_unique<UpdateServer>(root / "server");

    platform::Paths paths;
    paths.packagedRoot = root / "package";
    paths.persistentRoot = root / "persistent";
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    testing::UseUpdateService(publicKey, server->Root());
  }
  void TearDown() override {
    engine.reset();
    server.reset();
    testing::ForgetUpdateService();
  }

  void Pack(const std::string& res, std::optional<fs::path> package, std::optional<fs::path> srv) {
    testing::PackContent(root / "Assets", res, std::move(package), std::move(srv), root / "sign.key");
  }

  template <class Done, class EachFrame>
  void RunUntil(Done done, EachFrame each) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      each();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(done());
  }

  // The start as the launch leaves it: manager, scripts, a launch screen, the network dialog. An
  // internal build is one without a channel.
  AssetbundleUpdater* Launch(bool internal = false) {
    if (!internal) GameChannel::ChannelManager::Instance().Init("Default");
    GameChannel::ChannelManager::Instance().appVersion = "1.0.0";
    AssetBundleManager& manager = AssetBundleManager::Instance();
    auto init = manager.StartRoutine(manager.InitializeAssetsPath("Hall", true, nullptr));
    RunUntil([&] { return init.IsDone(); }, [] {});
    LuaManager::Instance().OnInit();

    platform::Scene& scene = engine->GetScene();
    SceneObject* dialog = scene.CreateObject("NetworkTip");
    SceneObject* bgRoot = scene.CreateObject("BgRoot", dialog);
    bgRoot->AddComponent<platform::LayoutRect>();
    SceneObject* bg = scene.CreateObject("Bg", bgRoot);
    for (const char* name : {"QuitBtn", "ReconnectBtn"}) {
      scene.CreateObject(name, bg)->AddComponent<platform::ButtonWidget>();
    }
    UINetworkTip::Instance().SetUIGameObject(dialog);
    reconnect = dialog->FindChild("BgRoot/Bg/ReconnectBtn")->GetComponent<platform::ButtonWidget>();

    SceneObject* screen = scene.CreateObject("UILaunch");
    SceneObject* content = scene.CreateObject("ContentRoot", screen);
    scene.CreateObject("SliderBar", content)->AddComponent<platform::SliderWidget>();
    SceneObject* dots = scene.CreateObject("UpdateImg", content);
    for (int i = 0; i < 3; ++i) {
      scene.CreateObject("UpdateD" + std::to_string(i), dots)->AddComponent<platform::PictureWidget>();
    }
    return screen->AddComponent<AssetbundleUpdater>();
  }

  std::optional<std::string> Global(const char* name) {
    return LuaManager::Instance().GetLuaEnv()->Globals().Get<std::string>(name);
  }

  testing::LogCapture quiet;
  fs::path root;
  std::unique_ptr<UpdateServer> server;
  std::unique_ptr<platform::Engine> engine;
  platform::ButtonWidget* reconnect = nullptr;
};

TEST_F(UpdateFlowTest, AResourceUpdateFetchesWhatChangedAndStartsTheGameOnIt) {
  AssetbundleUpdater* updater = Launch();
  EXPECT_EQ(Global("contentVersion"), "1.0.0");
  platform::Ref<AssetbundleUpdater> alive = updater;
  updater->StartCheckUpdate();
  std::string firstStarted;
  RunUntil([&] { return Global("started").has_value(); }, [&] {
    if (!alive) return;
    if (firstStarted.empty() && !alive->downloadingRequest.empty()) {
      firstStarted = alive->downloadingRequest.front()->assetbundleName();
    }
  });

  EXPECT_EQ(Global("started"), "1.0.1");  // the game runs the downloaded scripts
  // All changed bundles were handed over at once; no more than five ran.
  const int mostRunning = AssetBundleManager::Instance().RequestLane().PeakRunning();
  EXPECT_LE(mostRunning, 5);
  EXPECT_GT(mostRunning, 1);
  const fs::path hallAB = root / "persistent/Hall_AB";
  EXPECT_EQ(testing::ReadFile(hallAB / "res_version.bytes"), testing::Bytes("1.0.1"));
  EXPECT_EQ(testing::ReadFile(hallAB / "Hall_AB"),
            testing::ReadFile(root / "server/Android/Hall/1.0.1/Hall_AB"));
  EXPECT_TRUE(fs::exists(hallAB / "hall/lua.assetbundle"));
  EXPECT_TRUE(fs::exists(hallAB / "hall/b12.assetbundle"));
  EXPECT_FALSE(fs::exists(hallAB / "hall/b1.assetbundle"));  // unchanged: not fetched

  // Downloads start with the last name of the comparison's list.
  EXPECT_EQ(firstStarted, "Hall/1.0.1/hall/lua.assetbundle");
  std::vector<std::string> bundles;
  for (const auto& path : server->Requested()) {
    if (path.ends_with(".assetbundle")) bundles.push_back(path);
  }
  ASSERT_EQ(bundles.size(), 11u);  // b3..b12 and the scripts
  for (const auto& record : LoggerInspection::ErrorList()) {
    EXPECT_EQ(record.find("Error when downloading"), std::string::npos) << record;
  }
}

// Bundles of 8 MiB: the bodies in flight and those on their way to disk are five at most.
TEST_F(UpdateFlowTest, LargeBundlesAreHeldFiveAtATime) {
  constexpr uintmax_t kBig = 8u << 20;
  const fs::path hall = root / "Assets/AssetsPackage/Hall";
  WriteContent(hall, "1.0.2", 3);
  std::mt19937 random(7);
  for (int i = 3; i <= 9; ++i) {
    std::string bytes(kBig, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    testing::WriteFile(hall / ("B" + std::to_string(i)) / "file.txt", bytes);
  }
  // Stored as they are and without patches, which only takes packing time here.
  pack::BuildOptions options;
  options.assetsRoot = root / "Assets";
  options.modules = {"Hall"};
  options.serverRoot = root / "server";
  options.resVersion = "1.0.2";
  options.appVersion = "1.0.0";
  options.signingKey = root / "sign.key";
  options.compression = platform::Compression::None;
  options.patchVersions = 0;
  auto built = pack::RunBuild(options);
  ASSERT_TRUE(built) << built.Error().ToString();

  AssetbundleUpdater* updater = Launch();
  updater->StartCheckUpdate();
  const platform::TransferLane& lane = AssetBundleManager::Instance().RequestLane();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.2");
  EXPECT_LE(lane.PeakOccupied(), 5);
  EXPECT_EQ(testing::ReadFile(root / "persistent/Hall_AB/hall/b9.assetbundle"),
            testing::ReadFile(root / "server/Android/Hall/1.0.2/hall/b9.assetbundle"));
}

// The writer threads are held up: five bodies wait for them, and no further file starts until one
// of them is stored.
TEST_F(UpdateFlowTest, NoMoreThanFiveBodiesAreHeldWhileTheWriterIsSlow) {
  AssetbundleUpdater* updater = Launch();
  platform::Ref<AssetbundleUpdater> alive = updater;
  auto writer = std::make_shared<BackgroundWriter>(1);
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  writer->Submit({.path = {}, .contents = {}, .check = [opened](std::string_view) {
                    opened.wait();
                    return std::string("held up");
                  }});
  updater->Download().UseWriter(writer);
  updater->StartCheckUpdate();
  const platform::TransferLane& lane = AssetBundleManager::Instance().RequestLane();
  const auto bundlesAsked = [&] {
    const auto requested = server->Requested();
    return std::count_if(requested.begin(), requested.end(),
                         [](const std::string& path) { return path.ends_with(".assetbundle"); });
  };
  // Five bodies came and wait for the writer: nothing runs and nothing more starts.
  RunUntil([&] { return lane.HeldBodies() == 5 && lane.Running() == 0; }, [] {});
  for (int i = 0; i < 10; ++i) engine->RunFrame();
  EXPECT_EQ(bundlesAsked(), 5);
  EXPECT_EQ(lane.HeldBodies(), 5);
  open.set_value();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.1");
  EXPECT_EQ(bundlesAsked(), 11);
  EXPECT_LE(lane.PeakOccupied(), 5);
}

// Once the pass has started, every file is fetched, checked and stored with no frame run: the
// frames only see what is done.
TEST_F(UpdateFlowTest, FilesAreFetchedCheckedAndStoredBetweenFrames) {
  AssetbundleUpdater* updater = Launch();
  platform::Ref<AssetbundleUpdater> alive = updater;
  updater->StartCheckUpdate();
  RunUntil([&] { return !alive->downloadingRequest.empty(); }, [] {});
  std::vector<std::string> names = {"hall/lua.assetbundle"};
  for (int i = 3; i <= kBundles; ++i) names.push_back("hall/b" + std::to_string(i) + ".assetbundle");
  const auto allStaged = [&] {
    return std::all_of(names.begin(), names.end(), [&](const std::string& name) {
      return fs::exists(alive->Download().Staging().BundlePath(name));
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!allStaged() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(allStaged());
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.1");
  EXPECT_EQ(testing::ReadFile(root / "persistent/Hall_AB/hall/b12.assetbundle"),
            testing::ReadFile(root / "server/Android/Hall/1.0.1/hall/b12.assetbundle"));
}

TEST_F(UpdateFlowTest, EachFileIsAskedForInTheFrameItsInputsArrive) {
  AssetbundleUpdater* updater = Launch();
  platform::Ref<AssetbundleUpdater> alive = updater;
  // Every frame begins once the network has answered what the last one asked for, so the frame in
  // which a file reaches the server says how many frames the update took to ask for it.
  std::map<std::string, int> askedBefore;  // path -> frames run before it reached the server
  int frames = 0;
  const auto note = [&] {
    for (const std::string& path : server->Requested()) askedBefore.try_emplace(path, frames);
  };
  updater->StartCheckUpdate();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!Global("started") && std::chrono::steady_clock::now() < deadline) {
    platform::RealWork::WaitForIdle(deadline);
    note();
    engine->RunFrame();
    ++frames;
  }
  ASSERT_EQ(Global("started"), "1.0.1");
  const auto at = [&](const std::string& path) {
    auto it = askedBefore.find(path);
    return it == askedBefore.end() ? -1 : it->second;
  };
  const std::string list = "/version/version_android_1.0.0.json";
  const std::string prefix = "/Android/Hall/1.0.1/";
  ASSERT_NE(at(list), -1);
  // What needs only the list goes out together, as the list comes: its signature (named by the
  // list's bytes), and the host manifest and size list of the version it names. The size list's
  // signature follows the size list.
  const std::string listSignature = platform::ContentNamedSignaturePath(list, testing::ReadFile(root / "server" / list.substr(1)));
  const std::string sizeList = prefix + "assetbundls_size.bytes";
  const std::string sizeListSignature =
      platform::ContentNamedSignaturePath(sizeList, testing::ReadFile(root / "server" / sizeList.substr(1)));
  EXPECT_EQ(at(listSignature), at(list) + 1);
  EXPECT_EQ(at(prefix + "Hall_AB"), at(list) + 1);
  EXPECT_EQ(at(sizeList), at(list) + 1);
  EXPECT_EQ(at(sizeListSignature), at(sizeList) + 1);
  // The first bundles go out in the frame the size list's signature is read.
  EXPECT_EQ(at(prefix + "hall/lua.assetbundle"), at(sizeListSignature) + 1);
}

TEST_F(UpdateFlowTest, AFailedBundleIsFetchedAgainAfterReconnect) {
  server->FailOnce("/Android/Hall/1.0.1/hall/b7.assetbundle");
  AssetbundleUpdater* updater = Launch();
  platform::Ref<AssetbundleUpdater> alive = updater;
  updater->StartCheckUpdate();
  RunUntil([&] { return UINetworkTip::Instance().IsShowing(); }, [] {});
  const int finishedBefore = alive->finishedDownloadCount;
  EXPECT_GT(finishedBefore, 0);
  EXPECT_EQ(alive->needDownloadList.size() + static_cast<size_t>(finishedBefore),
            static_cast<size_t>(alive->totalDownloadCount));
  // The bar holds the stored files' shares, by count whatever their sizes (the failed one gave its
  // share back).
  const float share = 1.0f / static_cast<float>(alive->totalDownloadCount);
  EXPECT_FLOAT_EQ(alive->slider->Value(), share * static_cast<float>(finishedBefore));
  reconnect->Click();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.1");
  int b7 = 0, b8 = 0;
  for (const auto& path : server->Requested()) {
    b7 += path.ends_with("/hall/b7.assetbundle");
    b8 += path.ends_with("/hall/b8.assetbundle");
  }
  EXPECT_EQ(b7, 2);  // failed once, fetched again
  EXPECT_EQ(b8, 1);  // fetched once only
  EXPECT_TRUE(fs::exists(root / "persistent/Hall_AB/hall/b7.assetbundle"));
}

TEST_F(UpdateFlowTest, AFailedSizeListIsFetchedAgainAfterReconnect) {
  const std::string sizeList = "/Android/Hall/1.0.1/assetbundls_size.bytes";
  server->FailOnce(sizeList);
  AssetbundleUpdater* updater = Launch();
  platform::Ref<AssetbundleUpdater> alive = updater;
  updater->StartCheckUpdate();
  RunUntil([&] { return UINetworkTip::Instance().IsShowing(); }, [] {});
  EXPECT_TRUE(alive->downloadingRequest.empty());  // nothing is fetched without the sizes
  reconnect->Click();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.1");
  const std::vector<std::string> requested = server->Requested();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), sizeList), 2);
  ASSERT_TRUE(alive);
  EXPECT_GT(alive->downloadSize, 0);
}

TEST_F(UpdateFlowTest, ASwitchOverThatCannotMoveABundleIntoPlaceWaitsForTheDialog) {
  // A folder where a bundle file should go: the download and its staging are good, its move is not.
  const fs::path hallAB = root / "persistent/Hall_AB";
  fs::create_directories(hallAB / "hall/b9.assetbundle/in-the-way");
  Launch()->StartCheckUpdate();
  RunUntil([&] { return UINetworkTip::Instance().IsShowing(); }, [] {});
  bool reported = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    reported = reported || record.find("update switch-over: cannot move hall/b9.assetbundle into place") !=
                               std::string::npos;
  }
  EXPECT_TRUE(reported);
  // Neither the new stamp nor the new manifest; the game has not started.
  EXPECT_NE(testing::ReadFile(hallAB / "res_version.bytes"), testing::Bytes("1.0.1"));
  EXPECT_FALSE(fs::exists(hallAB / "Hall_AB"));
  EXPECT_FALSE(Global("started").has_value());

  fs::remove_all(hallAB / "hall/b9.assetbundle");
  reconnect->Click();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.1");
  EXPECT_EQ(testing::ReadFile(hallAB / "hall/b9.assetbundle"),
            testing::ReadFile(root / "server/Android/Hall/1.0.1/hall/b9.assetbundle"));
  EXPECT_EQ(testing::ReadFile(hallAB / "res_version.bytes"), testing::Bytes("1.0.1"));
  EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB.staging"));
}

TEST_F(UpdateFlowTest, ABadlySignedHostManifestIsRefused) {
  // The lists are signed with the configured key, the manifest is not.
  auto other = pack::SigningKey::Generate();
  testing::WriteFile(root / "other.key", other->PrivatePem());
  for (const char* list : {"version/version_android_1.0.0.json", "Android/Hall/1.0.1/assetbundls_size.bytes"}) {
    testing::SignServiceFile(root / "server", list, root / "other.key");
  }
  platform::BuildSettings::Install(platform::BuildSettings(
      nlohmann::json{{"update", {{"manifestPublicKey", other->PublicKeyHex()}}}}));
  AssetbundleUpdater* updater = Launch();
  updater->StartCheckUpdate();
  RunUntil([&] { return UINetworkTip::Instance().IsShowing(); }, [] {});
  bool refused = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    refused = refused || record.find("host manifest refused") != std::string::npos;
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB/hall/b12.assetbundle"));
  EXPECT_NE(testing::ReadFile(root / "persistent/Hall_AB/res_version.bytes"), testing::Bytes("1.0.1"));
}

TEST_F(UpdateFlowTest, ContentBuiltForAnotherShellIsRefusedAndTheGameStartsOnWhatItHas) {
  // 1.0.2 is built for the shell 1.0.1, and the list of the shell 1.0.0 names it by mistake.
  WriteContent(root / "Assets/AssetsPackage/Hall", "1.0.2", 3);
  testing::PackContent(root / "Assets", "1.0.2", std::nullopt, root / "server", root / "sign.key", "1.0.1");
  const std::string listPath = "version/version_android_1.0.0.json";
  auto bytes = testing::ReadFile(root / "server" / listPath);
  nlohmann::json list = nlohmann::json::parse(bytes.begin(), bytes.end());
  list["res_version"] = "1.0.2";
  testing::WriteFile(root / "server" / listPath, list.dump());
  testing::SignServiceFile(root / "server", listPath, root / "sign.key");

  Launch()->StartCheckUpdate();
  bool dialog = false;
  RunUntil([&] { return Global("started").has_value(); },
           [&] { dialog = dialog || UINetworkTip::Instance().IsShowing(); });
  EXPECT_EQ(Global("started"), "1.0.0");
  EXPECT_FALSE(dialog);
  EXPECT_EQ(testing::ReadFile(root / "persistent/Hall_AB/res_version.bytes"), testing::Bytes("1.0.0"));
  for (const auto& path : server->Requested()) EXPECT_FALSE(path.ends_with(".assetbundle")) << path;
  bool reported = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    reported = reported || record.find("resource version 1.0.2 is built for application version 1.0.1, "
                                       "this shell is 1.0.0") != std::string::npos;
  }
  EXPECT_TRUE(reported);
}

// Two update roots: the first one fails in a way another root may not (nothing answers, its list is
// out of step with its signature, it lacks the new content), so the update goes on at the second
// one without a dialog; only when every root fails does the dialog come.
TEST_F(UpdateFlowTest, AFailingUpdateRootMakesTheDeviceTryTheNextBeforeTheDialog) {
  const std::string down = "http://127.0.0.1:1/";  // nothing listens there
  const std::string listPath = "version/version_android_1.0.0.json";
  // A copy of the service a sync left behind: the list as it was before 1.0.1, beside the
  // signature of the new one, and none of 1.0.1's content.
  const auto makeStale = [&](const fs::path& folder) {
    fs::copy(root / "server", folder, fs::copy_options::recursive);
    auto bytes = testing::ReadFile(folder / listPath);
    nlohmann::json list = nlohmann::json::parse(bytes.begin(), bytes.end());
    list["res_version"] = "1.0.0";
    testing::WriteFile(folder / listPath, list.dump());
  };
  makeStale(root / "stale");
  UpdateServer stale(root / "stale");
  // A copy whose edge has the new list but keeps answering 404 for the new content.
  UpdateServer behind(root / "server");
  behind.Fail("/Android/Hall/1.0.1/*", 404);
  struct Case {
    const char* name;
    std::vector<std::string> roots;
    bool reachesTheGame;
    const char* firstFailure;  // in the error report
  } cases[] = {
      {"first root down", {down, server->Root()}, true, "server list http://127.0.0.1:1/"},
      {"first root's list out of step with its signature", {stale.Root(), server->Root()}, true, "refused"},
      {"first root without the new content", {behind.Root(), server->Root()}, true, "Download host manifest"},
      {"every root fails", {down, stale.Root()}, false, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh device each time.
    const platform::Paths paths = engine->GetPaths();
    engine.reset();
    DurableRecords::Drain();  // what the ended run was still writing lands before the device is wiped
    fs::remove_all(paths.persistentRoot);
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    URLSetting::ResetRuntimeAddresses();
    LoggerInspection::Reset();
    URLSetting::ConfigureStartUpUrls({}, c.roots);
    Launch()->StartCheckUpdate();
    bool dialog = false;
    RunUntil([&] { return Global("started").has_value() || UINetworkTip::Instance().IsShowing(); },
             [&] { dialog = dialog || UINetworkTip::Instance().IsShowing(); });
    EXPECT_EQ(dialog, !c.reachesTheGame);
    if (c.reachesTheGame) {
      EXPECT_EQ(Global("started"), "1.0.1");
      EXPECT_EQ(testing::ReadFile(root / "persistent/Hall_AB/res_version.bytes"), testing::Bytes("1.0.1"));
    } else {
      EXPECT_FALSE(Global("started").has_value());
      EXPECT_EQ(URLSetting::START_UP_URL(), c.roots.front());  // the reconnect starts at the first root
    }
    bool reported = false;
    for (const auto& record : LoggerInspection::ErrorList()) {
      reported = reported || record.find(c.firstFailure) != std::string::npos;
    }
    EXPECT_TRUE(reported) << c.firstFailure;
  }
}

// A root that serves an older list than this device verified is behind: the next root is asked,
// and when no root is ahead (or the others fail), the game starts on what the device has.
TEST_F(UpdateFlowTest, ARootThatIsBehindIsNothingNewUnlessAnotherRootIsAhead) {
  const fs::path hall = root / "Assets/AssetsPackage/Hall";
  const auto publish = [&](const std::string& version) {
    WriteContent(hall, version, 3);
    Pack(version, std::nullopt, root / "server");
  };
  fs::copy(root / "server", root / "stale", fs::copy_options::recursive);  // the 1.0.1 publication
  UpdateServer stale(root / "stale");
  const std::string down = "http://127.0.0.1:1/";
  publish("1.0.2");
  const auto start = [&](std::vector<std::string> roots) {
    const platform::Paths paths = engine->GetPaths();
    engine.reset();
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    URLSetting::ResetRuntimeAddresses();
    URLSetting::ConfigureStartUpUrls({}, roots);
    Launch()->StartCheckUpdate();
    bool dialog = false;
    RunUntil([&] { return Global("started").has_value() || UINetworkTip::Instance().IsShowing(); },
             [&] { dialog = dialog || UINetworkTip::Instance().IsShowing(); });
    EXPECT_FALSE(dialog);
    return Global("started").value_or("");
  };
  EXPECT_EQ(start({server->Root()}), "1.0.2");  // the device has verified the list of 1.0.2

  publish("1.0.3");
  struct Case {
    const char* name;
    std::vector<std::string> roots;
    const char* runs;
  } cases[] = {
      {"one root down, the other behind", {down, stale.Root()}, "1.0.2"},
      {"the first root behind, the second ahead", {stale.Root(), server->Root()}, "1.0.3"},
      {"the first root behind, the second down", {stale.Root(), down}, "1.0.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(start(c.roots), c.runs);
  }
}

// A server list offering a newer package, with or without an address for it, signed again.
void OfferPackage(const fs::path& serverRoot, bool withAddress) {
  const fs::path list = serverRoot / "version/version_android_1.0.0.json";
  auto bytes = testing::ReadFile(list);
  nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
  json["app_version"] = "1.1.0";
  if (withAddress) json["app_download"] = "https://store.example/quill-1.1.0";
  testing::WriteFile(list, json.dump());
  testing::SignServiceFile(serverRoot, "version/version_android_1.0.0.json", serverRoot.parent_path() / "sign.key");
}

TEST_F(UpdateFlowTest, ANewerPackageWithAnAddressStopsAtThePackageDialog) {
  OfferPackage(root / "server", true);
  AssetbundleUpdater* updater = Launch();
  platform::Scene& scene = engine->GetScene();
  SceneObject* dialog = scene.CreateObject("DownloadTip");
  scene.CreateObject("Bg", scene.CreateObject("BgRoot", dialog));
  UIDownloadTip::Instance().SetUIGameObject(dialog);
  updater->StartCheckUpdate();
  RunUntil([&] { return UIDownloadTip::Instance().IsShowing(); }, [] {});
  engine->RunFrames(120);
  EXPECT_FALSE(Global("started").has_value());  // the game never starts in this run
  for (const auto& path : server->Requested()) EXPECT_FALSE(path.ends_with(".assetbundle")) << path;
}

// An internal build goes on without the host manifest once the dialog is answered: the game starts
// on the content it has and is told that version, not the one the server offered.
TEST_F(UpdateFlowTest, AnInternalBuildWithoutTheHostManifestStartsOnAndIsToldItsOwnVersion) {
  server->FailOnce("/Android/Hall/1.0.1/Hall_AB");
  AssetbundleUpdater* updater = Launch(true);
  ASSERT_TRUE(GameChannel::ChannelManager::Instance().IsInternalVersion());
  updater->StartCheckUpdate();
  RunUntil([&] { return UINetworkTip::Instance().IsShowing(); }, [] {});
  reconnect->Click();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.0");
  EXPECT_EQ(GameChannel::ChannelManager::Instance().resVersion, "1.0.0");
  EXPECT_EQ(testing::ReadFile(root / "persistent/Hall_AB/res_version.bytes"), testing::Bytes("1.0.0"));
}

TEST_F(UpdateFlowTest, ANewerPackageWithoutAnAddressGoesOnWithTheResources) {
  OfferPackage(root / "server", false);
  AssetbundleUpdater* updater = Launch();
  updater->StartCheckUpdate();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(Global("started"), "1.0.1");
  EXPECT_FALSE(UIDownloadTip::Instance().IsShowing());
}

TEST_F(UpdateFlowTest, TheUpdateNoticeIsFetchedWithTheLaunchTimeStamp) {
  testing::WriteFile(root / "server/notice.txt", "Maintenance on Friday");
  AssetbundleUpdater* updater = Launch();
  URLSetting::NOTICE_URL = server->Root() + "notice.txt";
  updater->StartCheckUpdate();
  RunUntil([&] { return Global("started").has_value(); }, [] {});
  EXPECT_EQ(testing::ReadFile(root / "persistent/update_notice.bytes"),
            testing::Bytes("Maintenance on Friday"));
  std::string noticeTarget;
  for (const auto& target : server->Targets()) {
    if (target.starts_with("/notice.txt")) noticeTarget = target;
  }
  EXPECT_EQ(noticeTarget,
            "/notice.txt?v" + std::to_string(static_cast<int64_t>(updater->timeStamp)));
}

}  // namespace
}  // namespace quill
