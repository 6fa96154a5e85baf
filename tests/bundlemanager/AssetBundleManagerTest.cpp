// The bundle manager over a module built by quill-pack: module set-up, the request queue,
// loaders and their reference counts, unloading, clean-up and failed loads.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "assetbundles/AssetBundleAsyncLoader.h"
#include "assetbundles/AssetBundleManager.h"
#include "bundlemanager/PackedContent.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "platform/RealWork.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/PictureWidget.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using platform::Routine;
using platform::RoutineHandle;

// Each test gets freshly packed content and its own engine, and drives the manager by running
// frames by hand. Nothing advances between two RunFrame calls except the background file reads,
// which is why tests can check the state before and after one exact frame.
class AssetBundleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name becomes the name of its scratch folder, so tests that delete or overwrite
    // packed files do not disturb each other.
    content = testing::PackHall(::testing::UnitTest::GetInstance()->current_test_info()->name());
    platform::Paths paths;
    paths.packagedRoot = content.packagedRoot;
    paths.persistentRoot = content.persistentRoot;
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    LoggerInspection::Reset();
    URLSetting::ResetRuntimeAddresses();
    manager = &AssetBundleManager::Instance();
  }
  void TearDown() override {
    engine.reset();
    // Cleared after the engine is gone, so errors recorded during its shutdown do not stay for the
    // next test.
    LoggerInspection::Reset();
  }

  // Runs frames until `done` holds; the network worker reads files in the background.
  template <class Done>
  void RunUntil(Done done) {
    // The limit is in real time, not frames, because the wait is for a worker thread whose speed
    // has nothing to do with the frame count.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // `done` is called once more here, so it must give the same answer when asked twice. A failed
    // ASSERT leaves only this helper: the calling test goes on with its next line.
    ASSERT_TRUE(done());
  }
  RoutineHandle Start(Routine routine) { return manager->StartRoutine(std::move(routine)); }
  // Returns once the routine has ended, or after RunUntil has marked the test failed at its
  // deadline. The routine may hold references to the caller's locals, since the caller waits here.
  void Run(Routine routine) {
    RoutineHandle handle = Start(std::move(routine));
    RunUntil([&] { return handle.IsDone(); });
  }
  // Searches the logger's error records only. Warnings are counted through `quiet` instead.
  bool Logged(const std::string& part) const {
    for (const auto& record : LoggerInspection::ErrorList()) {
      if (record.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Declared before the engine, so it is destroyed after it.
  testing::LogCapture quiet;
  testing::PackedContent content;
  std::unique_ptr<platform::Engine> engine;
  // Not owned: it points at the singleton and is fetched anew for each test, after the engine is
  // made.
  AssetBundleManager* manager = nullptr;
};

TEST_F(AssetBundleManagerTest, InitializesAModuleWithItsLuaScripts) {
  bool called = false;
  Run(manager->InitializeAssetsPath("Hall", true, [&] { called = true; }));
  EXPECT_TRUE(called);
  ASSERT_NE(manager->GetManifest("Hall"), nullptr);
  // The packed module has ten bundles, four named ones and b1 to b6, so nine is a lower bound and
  // not an exact count.
  EXPECT_GE(manager->GetManifest("Hall")->Length(), 9u);
  std::optional<std::string> bundle, asset, module;
  ASSERT_TRUE(manager->MapAssetPath("Hall/Lua/Common/Main.lua.bytes", bundle, asset, module));
  EXPECT_EQ(*bundle, "hall/lua.assetbundle");
  EXPECT_EQ(*module, "Hall");
  // No load was asked for here: the set-up with `true` has already put the scripts into the asset
  // cache.
  auto script = std::dynamic_pointer_cast<platform::BytesAsset>(
      manager->GetAssetCache("Hall/Lua/Common/Util.lua.bytes"));
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->Text(), "return 'util'\n");
  EXPECT_FALSE(manager->IsProsessRunning());

  // A second set-up of the module takes the short way and still calls back.
  called = false;
  Run(manager->InitializeAssetsPath("Hall", false, [&] { called = true; }));
  EXPECT_TRUE(called);
}

TEST_F(AssetBundleManagerTest, HandsEveryRequestOverAtOnceAndReportsTheirEndsAtItsNextFrame) {
  Run(manager->Initialize());
  std::vector<ResourceWebRequester*> requests;
  for (int i = 1; i <= 6; ++i) {
    requests.push_back(
        manager->RequestAssetFileAsync("Hall_AB/hall/b" + std::to_string(i) + ".assetbundle"));
  }
  // Requests wait in the queue until a frame runs; that frame moves all six to pending, with no
  // limit at this stage. The limit on how many run at once belongs to the lane.
  EXPECT_EQ(manager->QueuedRequestCount(), 6u);
  engine->RunFrame();
  EXPECT_EQ(manager->PendingRequestCount(), 6u);
  // The network worker runs five at a time and starts the sixth on its own; until the manager's
  // next frame nobody learns that any of them ended. Every one has ended once the lane holds all
  // six bodies (its counts alone read zero too before the worker has taken the requests in).
  int64_t bodies = 0;
  for (int i = 1; i <= 6; ++i) {
    const std::string file = "Hall_AB/hall/b" + std::to_string(i) + ".assetbundle";
    const auto persistent = std::filesystem::path(content.persistentRoot) / file;
    // The persistent copy counts before the packaged one, so the sum is that of the files the
    // requests are expected to read.
    bodies += static_cast<int64_t>(std::filesystem::file_size(
        std::filesystem::exists(persistent) ? persistent : std::filesystem::path(content.packagedRoot) / file));
  }
  const platform::TransferLane& lane = manager->RequestLane();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (lane.HeldBytes() < bodies && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop above also ends at its deadline, so the total is checked again. The exact sum shows
  // that all six files were read whole.
  ASSERT_EQ(lane.HeldBytes(), bodies);
  ASSERT_EQ(lane.Running() + lane.Waiting(), 0);
  EXPECT_LE(lane.PeakRunning(), AssetBundleManager::MAX_ASSETBUNDLE_CREATE_NUM);
  // The bodies are already in memory, yet the requests still say they are running: their state
  // changes only inside the manager's frame.
  for (auto* r : requests) EXPECT_FALSE(r->IsDone());
  engine->RunFrame();
  for (auto* r : requests) {
    EXPECT_TRUE(r->IsDone());
    EXPECT_EQ(r->error(), std::nullopt);
    r->Dispose();
  }
  EXPECT_EQ(manager->PendingRequestCount(), 0u);
}

TEST_F(AssetBundleManagerTest, ARequestMadeDuringAFrameIsAnsweredAtTheNextFrame) {
  Run(manager->Initialize());
  // A routine asks during a frame; the request goes out at the end of that frame, so the next
  // frame already finds it answered (the wait below is for the worker, not for the clock).
  uint64_t askedIn = 0;
  uint64_t answeredIn = 0;
  // The coroutine reaches its captures through this lambda object, so the lambda has to outlive
  // it. Calling a temporary lambda instead would leave the captures dangling after the first
  // suspension.
  auto ask = [&]() -> Routine {
    co_await platform::NextFrame{};
    askedIn = engine->GetTime().frameCount;
    ResourceWebRequester* request = manager->RequestAssetFileAsync("Hall_AB/hall/b1.assetbundle");
    co_await *request;
    answeredIn = engine->GetTime().frameCount;
    EXPECT_EQ(request->error(), std::nullopt);
    request->Dispose();
  };
  RoutineHandle handle = Start(ask());
  engine->RunFrame();
  // One frame is enough to get past NextFrame and make the request. Zero would mean that the
  // routine never got that far, and the later comparison would say nothing.
  ASSERT_NE(askedIn, 0u);
  // Without this wait the second frame could run before the file is read, and the answer would
  // come at askedIn + 2 or later.
  platform::RealWork::WaitForIdle(std::chrono::steady_clock::now() + std::chrono::seconds(20));
  engine->RunFrame();
  EXPECT_TRUE(handle.IsDone());
  EXPECT_EQ(answeredIn, askedIn + 1);
}

TEST_F(AssetBundleManagerTest, TwoLoadersOfOneBundleShareOneRequest) {
  Run(manager->Initialize());
  auto* first = manager->LoadAssetBundleAsync("hall/b1.assetbundle");
  auto* second = manager->LoadAssetBundleAsync("hall/b1.assetbundle");
  EXPECT_NE(manager->GetAssetBundleAsyncCreater("hall/b1.assetbundle"), nullptr);
  // The first call queues the request and the second joins the creater already registered for the
  // bundle, so the queue holds one entry for two loaders.
  EXPECT_EQ(manager->QueuedRequestCount(), 1u);
  // The wait ends as soon as either loader is done, and the next line requires both. Together they
  // show that the two finish in the same frame.
  RunUntil([&] { return first->IsDone() || second->IsDone(); });
  EXPECT_TRUE(first->IsDone() && second->IsDone());
  EXPECT_EQ(first->Progress(), 1.0f);
  EXPECT_NE(first->assetbundle, nullptr);
  // A loader gives up its reference on the bundle when it finishes, not when it is disposed: both
  // are still undisposed here and the count is already 0.
  EXPECT_EQ(manager->GetReferenceCount("hall/b1.assetbundle"), 0);
  first->Dispose();
  second->Dispose();
}

TEST_F(AssetBundleManagerTest, DependenciesLoadFirstAndHoldAReferencePerLoad) {
  Run(manager->Initialize());
  EXPECT_EQ(manager->GetManifest("Hall")->GetDirectDependencies("hall/ui.assetbundle"),
            std::vector<std::string>{"hall/atlas.assetbundle"});
  auto* ui = manager->LoadAssetBundleAsync("hall/ui.assetbundle");
  RunUntil([&] { return ui->IsDone(); });
  EXPECT_TRUE(manager->IsAssetBundleLoaded("hall/atlas.assetbundle"));
  // The reference on the atlas belongs to the loaded ui bundle and stays after its loader is done.
  // The ui bundle itself has no user left, so its own count is back to 0.
  EXPECT_EQ(manager->GetReferenceCount("hall/atlas.assetbundle"), 1);
  EXPECT_EQ(manager->GetReferenceCount("hall/ui.assetbundle"), 0);
  ui->Dispose();

  // A cached bundle: done at the next processing, one more reference on the dependency.
  auto* again = manager->LoadAssetBundleAsync("hall/ui.assetbundle");
  EXPECT_FALSE(again->IsDone());
  // The unfinished loader holds the ui bundle, and the ui bundle holds the atlas, so neither may
  // go.
  EXPECT_EQ(manager->UnloadAllUnusedResidentAssetBundles(), 0);  // everything is referenced now
  engine->RunFrame();
  EXPECT_TRUE(again->IsDone());
  // Each load of the ui bundle adds a reference to its dependency, even when the bundle was
  // cached: the first load made it 1, this one makes it 2.
  EXPECT_EQ(manager->GetReferenceCount("hall/atlas.assetbundle"), 2);
  again->Dispose();
}

TEST_F(AssetBundleManagerTest, UnloadingABundleReleasesItsDependencies) {
  Run(manager->Initialize());
  auto* ui = manager->LoadAssetBundleAsync("hall/ui.assetbundle");
  RunUntil([&] { return ui->IsDone(); });
  ui->Dispose();
  // Refused because the loaded ui bundle still holds a reference on the atlas. A dependency cannot
  // be unloaded ahead of the bundle that needs it.
  EXPECT_FALSE(manager->UnloadUnusedAssetBundle("hall/atlas.assetbundle"));
  EXPECT_TRUE(manager->UnloadUnusedAssetBundle("hall/ui.assetbundle", false, true));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("hall/ui.assetbundle"));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("hall/atlas.assetbundle"));
  EXPECT_EQ(manager->GetReferenceCount("hall/atlas.assetbundle"), 0);

  auto* again = manager->LoadAssetBundleAsync("hall/ui.assetbundle");
  RunUntil([&] { return again->IsDone(); });
  again->Dispose();
  // The result is 1 although two bundles go: the atlas, released along with the ui bundle, is not
  // added to the count.
  EXPECT_EQ(manager->UnloadAllUnusedResidentAssetBundles(true, true), 1);
  EXPECT_FALSE(manager->IsAssetBundleLoaded("hall/atlas.assetbundle"));
}

// The atlas stays while the second bundle that uses it is loaded.
TEST_F(AssetBundleManagerTest, ADependencyStaysWhileAnotherBundleUsesIt) {
  Run(manager->Initialize());
  // The loads run one after the other, so the second finds the atlas already loaded and still adds
  // its own reference, which gives the 2 below.
  for (const char* name : {"hall/ui.assetbundle", "hall/hud.assetbundle"}) {
    auto* loader = manager->LoadAssetBundleAsync(name);
    RunUntil([&] { return loader->IsDone(); });
    loader->Dispose();
  }
  EXPECT_EQ(manager->GetReferenceCount("hall/atlas.assetbundle"), 2);
  EXPECT_TRUE(manager->UnloadUnusedAssetBundle("hall/ui.assetbundle", false, true));
  EXPECT_EQ(manager->GetReferenceCount("hall/atlas.assetbundle"), 1);
  EXPECT_TRUE(manager->IsAssetBundleLoaded("hall/atlas.assetbundle"));
  // This takes the count from 1 to 0, and the atlas is unloaded with its last user without a call
  // of its own.
  EXPECT_TRUE(manager->UnloadUnusedAssetBundle("hall/hud.assetbundle", false, true));
  EXPECT_FALSE(manager->IsAssetBundleLoaded("hall/atlas.assetbundle"));
}

TEST_F(AssetBundleManagerTest, AssetsComeFromTheCacheOnceTheirBundleIsLoaded) {
  Run(manager->Initialize());
  // An unknown path gives a null pointer and not a loader that fails later, so callers must check
  // the result before using it.
  EXPECT_EQ(manager->LoadAssetAsync("Hall/Nowhere.png"), nullptr);
  EXPECT_TRUE(Logged("No assetbundle at asset path :Hall/Nowhere.png"));

  auto* icon = manager->LoadAssetAsync("Hall/Atlas/icon.png");
  ASSERT_NE(icon, nullptr);
  EXPECT_FALSE(icon->IsDone());
  RunUntil([&] { return icon->IsDone(); });
  auto texture = std::dynamic_pointer_cast<platform::TextureAsset>(icon->asset);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 4);
  icon->Dispose();

  auto* cached = manager->LoadAssetAsync("Hall/Atlas/icon.png");
  // Done at once, with no frame in between. A loader for a cached bundle differs: it finishes only
  // at the next processing.
  EXPECT_TRUE(cached->IsDone());
  // The same object is handed out, not a second decoded copy.
  EXPECT_EQ(cached->asset, texture);
  cached->Dispose();
}

// The picture a prefab names lies in a bundle loaded with the prefab's (a dependency): it shows as
// soon as the prefab is instantiated, without a load of its own.
TEST_F(AssetBundleManagerTest, APictureNamedInAPrefabComesWithThePrefab) {
  Run(manager->Initialize());
  auto* panel = manager->LoadAssetAsync("Hall/UI/panel.prefab");
  ASSERT_NE(panel, nullptr);
  RunUntil([&] { return panel->IsDone(); });
  auto prefab = std::dynamic_pointer_cast<platform::PrefabAsset>(panel->asset);
  ASSERT_NE(prefab, nullptr);
  // The atlas bundle came in as a dependency, but its picture has not entered the asset cache. The
  // resolver therefore has to fetch it from the loaded bundle, not just look it up.
  EXPECT_FALSE(manager->IsAssetLoaded("Hall/Atlas/icon.png"));
  platform::InstantiateOptions options;
  options.resolver = AssetBundleManager::CacheResolver();
  const platform::InstantiateResult made = platform::Instantiate(engine->GetScene(), *prefab, options);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made.warnings.empty()) << made.warnings.front();
  const auto* picture = made.root->GetComponent<platform::PictureWidget>();
  ASSERT_NE(picture->Sprite(), nullptr);
  EXPECT_EQ(picture->Sprite()->Width(), 4);
  // Taken into the cache: a later load is answered with the same texture.
  auto* icon = manager->LoadAssetAsync("Hall/Atlas/icon.png");
  EXPECT_TRUE(icon->IsDone());
  EXPECT_EQ(icon->asset, picture->Sprite());
  icon->Dispose();
  panel->Dispose();
  // A path no loaded bundle holds still resolves to nothing.
  EXPECT_EQ(options.resolver("Hall/B1/file.txt"), nullptr);
}

TEST_F(AssetBundleManagerTest, AFailedBundleIsCachedAsNull) {
  Run(manager->Initialize());
  // The module's manifest is read already, so the manager still knows the bundle and only the read
  // of its file fails.
  std::filesystem::remove(content.packagedRoot / "Hall_AB/hall/b2.assetbundle");
  auto* loader = manager->LoadAssetBundleAsync("hall/b2.assetbundle");
  RunUntil([&] { return loader->IsDone(); });
  EXPECT_EQ(loader->assetbundle, nullptr);
  // "Loaded" also covers a bundle whose load failed, so a true result is no proof that there is a
  // bundle to read from.
  EXPECT_TRUE(manager->IsAssetBundleLoaded("hall/b2.assetbundle"));
  loader->Dispose();
  auto* asset = manager->LoadAssetAsync("Hall/B2/file.txt");
  // The cached failure answers at once: the asset loader is done without a frame and holds a null
  // asset, and the file is not asked for again.
  EXPECT_TRUE(asset->IsDone());
  EXPECT_EQ(asset->asset, nullptr);
  asset->Dispose();
}

TEST_F(AssetBundleManagerTest, CleanupWaitsForRunningWorkThenForgetsEverything) {
  Run(manager->InitializeAssetsPath("Hall", true, nullptr));
  auto* request = manager->RequestAssetFileAsync("Hall_AB/hall/b3.assetbundle");
  auto* loader = manager->LoadAssetBundleAsync("hall/b4.assetbundle");
  // Both operations above are unfinished when the clean-up starts, so it has something to wait for
  // and cannot end in its first step.
  RoutineHandle cleanup = Start(manager->Cleanup());
  EXPECT_FALSE(cleanup.IsDone());
  RunUntil([&] { return cleanup.IsDone(); });
  // The clean-up lets running work come to its end instead of cutting it off, so anyone waiting on
  // these objects is still answered.
  EXPECT_TRUE(request->IsDone());
  EXPECT_TRUE(loader->IsDone());
  EXPECT_EQ(manager->GetManifest("Hall"), nullptr);
  EXPECT_FALSE(manager->IsAssetBundleLoaded("hall/lua.assetbundle"));
  EXPECT_FALSE(manager->IsAssetLoaded("Hall/Lua/Common/Main.lua.bytes"));
  // The clean-up does not release operations that callers hold. Each caller still has to dispose
  // of its own.
  request->Dispose();
  loader->Dispose();
}

TEST_F(AssetBundleManagerTest, RequestsNeedABaseAddressAndADistinctKey) {
  // With no server address set there is nothing to put before the path, so the call logs an error
  // and returns null.
  EXPECT_EQ(manager->DownloadAssetFileAsync("Hall/1.0.1/hall/lua.assetbundle"), nullptr);
  EXPECT_TRUE(Logged("You should set download url first!!!"));
  // An address on this machine where no server is expected to listen, so the download ends with an
  // error without reaching an outside network.
  URLSetting::SERVER_RESOURCE_URL = "http://127.0.0.1:1/Android/";
  ResourceWebRequester* first = manager->DownloadAssetFileAsync("Hall/1.0.1/x");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->url(), "http://127.0.0.1:1/Android/Hall/1.0.1/x");
  EXPECT_TRUE(manager->CheckWebRequesterExist("Hall/1.0.1/x"));
  // The key is the path alone: a bundle download is refused while a plain file download of the
  // same path is still registered.
  EXPECT_EQ(manager->DownloadAssetBundleAsync("Hall/1.0.1/x"), nullptr);
  // A path that climbs out of its root is turned away before any request object is made.
  EXPECT_EQ(manager->DownloadAssetFileAsync("../../etc/passwd"), nullptr);
  RunUntil([&] { return first->IsDone(); });
  EXPECT_TRUE(first->error().has_value());
  first->Dispose();
}

TEST_F(AssetBundleManagerTest, NamesThatCouldLeaveTheirRootAreRefused) {
  bool called = false;
  Run(manager->InitializeAssetsPath("../Hall", false, [&] { called = true; }));
  // A refused name ends the routine without the callback, unlike a set-up that merely misses a
  // file, which does call back.
  EXPECT_FALSE(called);
  EXPECT_TRUE(Logged("refused module \"../Hall\""));
  auto* loader = manager->LoadAssetBundleAsync("../../secret.assetbundle");
  RunUntil([&] { return loader->IsDone(); });
  // The caller still gets a loader that finishes, with a null bundle, so it can handle a refused
  // name just as it handles a failed load.
  EXPECT_EQ(loader->assetbundle, nullptr);
  EXPECT_TRUE(Logged("refused bundle"));
  loader->Dispose();
}

// --- released operations ---------------------------------------------------------------------------

TEST_F(AssetBundleManagerTest, ASecondDisposeIsIgnoredSoLaterCallersGetTheirOwnRequests) {
  Run(manager->Initialize());
  ResourceWebRequester* first = manager->RequestAssetFileAsync("Hall_AB/hall/b1.assetbundle");
  RunUntil([&] { return first->IsDone(); });
  first->Dispose();
  // Released objects go back to a pool. If this call returned the object a second time, the pool
  // would hold it twice and hand it to both requests below.
  first->Dispose();
  EXPECT_EQ(quiet.Count(platform::LogType::Warning, "the second Dispose is ignored"), 1u);
  EXPECT_FALSE(first->IsAlive());
  ResourceWebRequester* a = manager->RequestAssetFileAsync("Hall_AB/hall/b2.assetbundle");
  ResourceWebRequester* b = manager->RequestAssetFileAsync("Hall_AB/hall/b3.assetbundle");
  EXPECT_NE(a, b);
  RunUntil([&] { return a->IsDone() && b->IsDone(); });
  // Different addresses show that the second request did not overwrite the first, as it would if
  // both used one object.
  EXPECT_TRUE(a->url().ends_with("b2.assetbundle"));
  EXPECT_TRUE(b->url().ends_with("b3.assetbundle"));
  a->Dispose();
  b->Dispose();

  // A loader likewise.
  auto* loader = manager->LoadAssetBundleAsync("hall/b1.assetbundle");
  RunUntil([&] { return loader->IsDone(); });
  loader->Dispose();
  loader->Dispose();
  // Two loaders live at the same time must be two objects, even for the same bundle. The order in
  // which the two arguments are evaluated does not matter for that.
  EXPECT_NE(manager->LoadAssetBundleAsync("hall/b1.assetbundle"), manager->LoadAssetBundleAsync("hall/b1.assetbundle"));
}

TEST_F(AssetBundleManagerTest, OperationsReleasedBeforeTheyFinishLeaveNothingBehind) {
  Run(manager->Initialize());
  // A request the caller gives up on is dropped by the manager, not handed out while it runs.
  ResourceWebRequester* request = manager->RequestAssetFileAsync("Hall_AB/hall/b5.assetbundle");
  request->Dispose();
  // A released request counts as done, so a loop that still waits on it ends.
  EXPECT_TRUE(request->IsDone());
  // Loaders released at once: the bundle's reference goes with them.
  auto* bundleLoader = manager->LoadAssetBundleAsync("hall/b6.assetbundle");
  auto* assetLoader = manager->LoadAssetAsync("Hall/Atlas/icon.png");
  ASSERT_NE(assetLoader, nullptr);
  bundleLoader->Dispose();
  assetLoader->Dispose();
  // The loads go on after their loaders are given up, so the counts below are read only once the
  // queue is empty and nothing is being processed.
  RunUntil([&] { return manager->QueuedRequestCount() == 0 && !manager->IsProsessRunning(); });
  EXPECT_EQ(manager->GetReferenceCount("hall/b6.assetbundle"), 0);
  EXPECT_EQ(manager->GetReferenceCount("hall/atlas.assetbundle"), 0);
  // Success shows that the bundle did finish loading and that no reference keeps it.
  EXPECT_TRUE(manager->UnloadUnusedAssetBundle("hall/b6.assetbundle"));
  // Every released object is back in its pool exactly once.
  std::set<const void*> handedOut;
  for (int i = 0; i < 4; ++i) {
    // insert reports false for a pointer already in the set. Since none of the four is released in
    // between, a repeat would mean that the pool held one object twice.
    EXPECT_TRUE(handedOut.insert(manager->RequestAssetFileAsync("Hall_AB/hall/b" + std::to_string(i + 1) +
                                                                ".assetbundle"))
                    .second);
  }
}

// A loader a script sets up itself (Get, then Init) holds no reference on its bundle, so giving it up
// early must not take away the reference another load holds.
TEST_F(AssetBundleManagerTest, ALoaderSetUpByHandAndGivenUpLeavesOtherLoadsTheirReference) {
  Run(manager->Initialize());
  auto* running = manager->LoadAssetBundleAsync("hall/b6.assetbundle");
  // The count is taken while the load is still running, because a finished loader would already
  // have given its reference back.
  const int32_t held = manager->GetReferenceCount("hall/b6.assetbundle");
  ASSERT_GT(held, 0);
  AssetBundleAsyncLoader* byHand = AssetBundleAsyncLoader::Get();
  const std::vector<std::string> unloaded = {"hall/b7.assetbundle"};  // never asked for: it waits
  // Init names the bundle to wait for and its dependencies, but takes no reference; the manager's
  // own load call does that. Dispose must tell the two kinds of loader apart.
  byHand->Init(*manager, "hall/b6.assetbundle", &unloaded);
  ASSERT_FALSE(byHand->IsDone());
  byHand->Dispose();
  // A drop by one here would mean that the running load had lost its reference, and its bundle
  // could be unloaded before it finishes.
  EXPECT_EQ(manager->GetReferenceCount("hall/b6.assetbundle"), held);
  RunUntil([&] { return running->IsDone(); });
  EXPECT_NE(running->assetbundle, nullptr);
  running->Dispose();
}

// --- module set-up that cannot read everything --------------------------------------------------------

TEST_F(AssetBundleManagerTest, ASetUpMissingAFileLogsAndCallsBack) {
  // The map bundle of the module without its map text.
  platform::BundleWriter writer;
  const std::string other = "not the map";
  writer.Add("Assets/AssetsPackage/Hall/Other.txt", platform::AssetType::Bytes,
             std::vector<uint8_t>(other.begin(), other.end()));
  const auto bytes = writer.Finish();
  ASSERT_TRUE(bytes);
  // The manager finds the map under this name, so a valid bundle with the wrong content has to
  // take the place of that very file. The set-up then gets past opening the bundle and fails at
  // finding the text.
  const auto mapFile = content.packagedRoot / "Hall_AB" / AssetsPathMapping::GetAssetbundleName("Hall");
  ASSERT_TRUE(std::filesystem::exists(mapFile));
  {
    // The block closes the stream, so all bytes are on disk before the set-up reads the file.
    std::ofstream out(mapFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  bool called = false;
  Run(manager->InitializeAssetsPath("Hall", false, [&] { called = true; }));
  // The callback says that the set-up has ended, not that it worked. The error record is what
  // tells the two apart.
  EXPECT_TRUE(called);
  EXPECT_TRUE(Logged("the asset path map bundle of Hall holds no")) << ::testing::PrintToString(LoggerInspection::ErrorList());
  // The manifest comes from its own request, so a bad map does not take it away.
  EXPECT_NE(manager->GetManifest("Hall"), nullptr);

  // One of the two requests refused (one for the same file is pending): the other is let go.
  ResourceWebRequester* pending = manager->RequestAssetBundleAsync("Game1_AB/Game1_AB");
  ASSERT_NE(pending, nullptr);
  called = false;
  Run(manager->InitializeAssetsPath("Game1", false, [&] { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_TRUE(Logged("the set-up of Game1 could not request its manifest"));
  engine->RunFrame();
  // Were the map request not released, it would be counted here as well and the result would be 2.
  EXPECT_EQ(manager->PendingRequestCount(), 1u);  // the pending one only
  RunUntil([&] { return pending->IsDone(); });
  pending->Dispose();
  // Waits for the work still in progress, so the test does not end in the middle of it.
  RunUntil([&] { return !manager->IsProsessRunning(); });
}

}  // namespace
}  // namespace quill
