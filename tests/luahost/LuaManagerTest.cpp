// The Lua environment over scripts packed by quill-pack and read through the real loader.
#include "luahost/LuaContent.h"
#include "luahost/LuaInteract.h"
#include "luahost/ScriptErrors.h"
#include "platform/bundle/Prefab.h"
#include "platform/prefab/Instantiate.h"

namespace quill {
namespace {

using testing::LuaHostTest;

TEST_F(LuaHostTest, TheLoaderServesOnlyMappedScriptsOfLoadedBundles) {
  // Without its Lua bundle the module still gets its path mapping, which is what separates the two
  // failures below: a mapped script whose bundle is absent, and a path that has no mapping at all.
  InitModule("Hall", false);
  // CustomLoader takes the name by reference and rewrites it. The part before the first dot picks
  // the module and the rest becomes a path: "Hall.Common.Main" is looked up as
  // Hall/Lua/Common/Main.lua.bytes and comes back as "Common/Main.lua", even though the load
  // fails.
  std::string name = "Hall.Common.Main";
  EXPECT_EQ(LuaManager::CustomLoader(name), std::nullopt);  // mapped, bundle not loaded
  EXPECT_EQ(name, "Common/Main.lua");
  EXPECT_TRUE(Logged("Load lua script failed : Hall/Lua/Common/Main.lua.bytes, You should preload "
                     "lua assetbundle first!!!"));
  // The name has to be set anew before each call, because the previous call may have overwritten
  // it.
  name = "Game1.Rules.Board";
  EXPECT_EQ(LuaManager::CustomLoader(name), std::nullopt);  // module not initialised: unmapped
  EXPECT_TRUE(Logged("MapAssetPath failed : Game1/Lua/Rules/Board.lua.bytes"));
  // A name with no dot gives no module to look in, so the result is nullopt again.
  name = "NoModulePart";
  EXPECT_EQ(LuaManager::CustomLoader(name), std::nullopt);

  // Hall is initialised a second time, now with its Lua bundle, so the same name that failed above
  // must yield the script text.
  InitModule("Hall", true);
  InitModule("Game1", true);
  name = "Hall.Common.Main";
  EXPECT_NE(LuaManager::CustomLoader(name)->find("mainRuns"), std::string::npos);
  name = "Game1.Rules.Board";
  EXPECT_EQ(LuaManager::CustomLoader(name), "return 'board'");
  EXPECT_EQ(name, "Rules/Board.lua");
}

TEST_F(LuaHostTest, OnInitRunsTheCommonScriptAndConnectsTheFrameCalls) {
  InitModule("Hall", true);
  LuaManager& lua = LuaManager::Instance();
  lua.OnInit();
  EXPECT_EQ(Global<int>("mainRuns"), 1);
  // Each frame calls the script's Update and LateUpdate once, so five frames leave both counters
  // at 5.
  engine->RunFrames(5);
  EXPECT_EQ(Global<int>("updates"), 5);
  EXPECT_EQ(Global<int>("lateUpdates"), 5);
  // The delta handed to the script is a fixed 1/60 s, although these frames run back to back with
  // no waiting. The tolerance absorbs floating-point rounding.
  EXPECT_NEAR(*Global<double>("lastDelta"), 1.0 / 60.0, 1e-6);
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());  // no FixedUpdate: nothing to complain of

  // A failing frame function is logged every frame and stays connected.
  lua.SafeDoString("function Update() error('tick failed') end");
  lua.Restart();  // a fresh environment runs the common script again
  // The count is 1 and not 2 because Restart drops the old globals, counter included, before the
  // common script runs.
  EXPECT_EQ(Global<int>("mainRuns"), 1);
  // Restart also discarded the failing Update defined earlier, so it is defined again in the new
  // environment.
  lua.SafeDoString("function Update() error('tick failed') end");
  // Restarting the updater on the environment makes it take up the Update just defined, so the
  // frames below call the failing function.
  lua.Object().GetComponent<LuaUpdater>()->Restart(lua.GetLuaEnv());
  engine->RunFrames(3);
  size_t failures = 0;
  for (const auto& r : LoggerInspection::ErrorList()) {
    // Both parts must be in the same record, so an unrelated error, or another failure of the
    // updater, is not counted. Three frames must give three such records.
    if (r.find("luaUpdate err : ") != std::string::npos && r.find("tick failed") != std::string::npos) {
      ++failures;
    }
  }
  EXPECT_EQ(failures, 3u);
}

TEST_F(LuaHostTest, GameEventsReachTheScriptsOnlyAfterTheGameStarted) {
  InitModule("Hall", true);
  LuaManager& lua = LuaManager::Instance();
  lua.OnInit();
  // This pause and resume come before StartGame and must leave no trace: the event list checked
  // below begins with "start".
  engine->RaisePause(true);
  engine->RaisePause(false);
  lua.StartGame();
  EXPECT_TRUE(lua.HasGameStart());
  engine->RaisePause(true);
  engine->RaisePause(false);
  engine->RegisterScene("Next", [](platform::Scene&) {});
  engine->LoadScene("Next");
  // Joining the list into one string lets a single read check the events, their order and that
  // nothing extra arrived.
  lua.SafeDoString("eventsText = table.concat(events, ',')");
  EXPECT_EQ(Global<std::string>("eventsText"), "start,background,foreground,level");

  // StartGame already ran the script once, so a count of 2 shows that reloading executes it again
  // even though it is already loaded.
  lua.ReloadScript("Hall.GameMain");
  EXPECT_EQ(Global<int>("gameMainRuns"), 2);

  // Every hook but Start is optional: a game without them hears nothing and nothing fails.
  ScriptErrors::Reset();
  // Replacing the whole table removes the hooks for pause, resume, level load and quit, which the
  // calls below then raise one after another.
  lua.SafeDoString("GameMain = {Start = function() end}");
  engine->RaisePause(true);
  engine->RaisePause(false);
  engine->LoadScene("Next");
  engine->RequestQuit();
  ScriptErrors::Flush();
  EXPECT_EQ(ScriptErrors::Count(), 0);
}

TEST_F(LuaHostTest, ScriptFailuresAreLoggedAndTheCallerGoesOn) {
  InitModule("Hall", true);
  LuaManager& lua = LuaManager::Instance();
  // The script raises an error while it loads. LoadScript still returns normally, and the log
  // holds the prefix, the message and the traceback.
  lua.LoadScript("Hall.Common.Broken");
  EXPECT_TRUE(Logged("Scriva exception : "));
  EXPECT_TRUE(Logged("broken on purpose"));
  EXPECT_TRUE(Logged("stack traceback"));
  lua.StartGame();  // GameMain is fine; a missing module would only be logged
  EXPECT_TRUE(lua.HasGameStart());
}

// Scripts encode their protocol messages with the built-in "pb" module.
TEST_F(LuaHostTest, TheEnvironmentOffersThePbModule) {
  // The message type is registered first, then a value makes a round trip: seq = 7 is encoded to
  // bytes, decoded, and its field stored in a global that the test can read.
  LuaManager::Instance().SafeDoString(R"(
    local pb = require("pb")
    pb.register("lobby.ping", { { name = "seq", number = 1, type = "int32" } })
    seq = pb.decode("lobby.ping", pb.encode("lobby.ping", { seq = 7 })).seq
  )");
  EXPECT_EQ(Global<int>("seq"), 7);
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

TEST_F(LuaHostTest, AFullCollectionRunsOnEveryHundredthFrame) {
  LuaManager& lua = LuaManager::Instance();
  engine->RunFrames(99);
  EXPECT_EQ(lua.FullCollections(), 0);
  engine->RunFrame();  // frame 100
  EXPECT_EQ(lua.FullCollections(), 1);
  // Frame 150 is checked as well, to tell a collection on every hundredth frame from one on each
  // frame after the hundredth.
  engine->RunFrames(50);  // frame 150
  EXPECT_EQ(lua.FullCollections(), 1);
  engine->RunFrames(50);  // frame 200
  EXPECT_EQ(lua.FullCollections(), 2);
}

TEST_F(LuaHostTest, InteractComponentsRunTheirOwnCopyOfTheScript) {
  InitModule("Hall", true);
  // Set as a global before the components exist, so that the door script, running in its own
  // environment, can be seen to read through to the globals.
  LuaManager::Instance().SafeDoString("shared = 'global'");
  platform::Scene& scene = engine->GetScene();
  auto* first = scene.CreateObject("DoorA")->AddComponent<LuaInteract>("Hall.Common.Door");
  auto* second = scene.CreateObject("DoorB")->AddComponent<LuaInteract>("Hall.Common.Door");
  // With no script name there is nothing to run, so this component gets no environment.
  auto* empty = scene.CreateObject("Plain")->AddComponent<LuaInteract>();
  EXPECT_EQ(first->luaScriptName, "Common/Door.lua");
  EXPECT_FALSE(empty->scriptEnv.IsValid());

  auto* volume = first->Object().AddComponent<platform::Collider>();
  auto* hero = scene.CreateObject("Hero")->AddComponent<platform::Collider>();
  // Only the first door's object carries the volume, so its counter goes to 1 while the second
  // door, running the same script, stays at 0.
  engine->RaiseTrigger(*volume, *hero, platform::TriggerPhase::Enter);
  engine->RaiseTrigger(*volume, *hero, platform::TriggerPhase::Exit);  // no handler: nothing
  engine->RaiseAnimationEvent(second->Object(), "OnAnimatorEvent", "swing");

  EXPECT_EQ(first->scriptEnv.Get<int>("opened"), 1);
  EXPECT_EQ(second->scriptEnv.Get<int>("opened"), 0);
  EXPECT_EQ(second->scriptEnv.Get<std::string>("lastEvent"), "swing");
  // An animator's event arrives as a message.
  EXPECT_TRUE(second->ReceiveMessage("OnAnimatorEvent", "close"));
  EXPECT_EQ(second->scriptEnv.Get<std::string>("lastEvent"), "close");
  // A component without an environment has no one to take the message and reports that with false.
  EXPECT_FALSE(empty->ReceiveMessage("OnAnimatorEvent", "nothing"));
  EXPECT_EQ(first->scriptEnv.Get<std::string>("sharedReads"), "global");
  EXPECT_EQ(Global<int>("opened"), std::nullopt);  // the globals stay clean
  // The script's self is a reference to the component it runs for, and it must resolve to the very
  // same object.
  auto self = first->scriptEnv.Get<platform::Ref<LuaInteract>>("self");
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->Get(), first);
}

// Content carries the component by its type name with the script set; scripts add it by name
// and run its set-up themselves.
TEST_F(LuaHostTest, ContentAndScriptsCreateInteractComponentsByTypeName) {
  InitModule("Hall", true);
  LuaManager::Instance();  // the launch brings the Lua host up before it shows any content
  platform::Scene& scene = engine->GetScene();
  // The "type" entry selects the component by name and the remaining entry fills its luaScriptName
  // field.
  const nlohmann::json prefab = {
      {"name", "Gate"},
      {"components", {{{"type", "LuaInteract"}, {"luaScriptName", "Hall.Common.Door"}}}}};
  const platform::InstantiateResult made = platform::Instantiate(scene, prefab, {});
  ASSERT_TRUE(made) << made.error;
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(made.warnings.empty()) << made.warnings.front();
  auto* gate = made.root->GetComponent<LuaInteract>();
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->luaScriptName, "Common/Door.lua");
  auto* volume = made.root->AddComponent<platform::Collider>();
  auto* hero = scene.CreateObject("Hero")->AddComponent<platform::Collider>();
  engine->RaiseTrigger(*volume, *hero, platform::TriggerPhase::Enter);
  EXPECT_EQ(gate->scriptEnv.Get<int>("opened"), 1);

  // A copy of the live tree runs the script again (its name is still the module's).
  platform::InstantiateOptions copyOptions;
  const platform::InstantiateResult copy = platform::Clone(*made.root, copyOptions);
  ASSERT_TRUE(copy) << copy.error;
  auto* copied = copy.root->GetComponent<LuaInteract>();
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->scriptEnv.IsValid());
  // The original gate has opened = 1 by now. A 0 here shows that the copy ran the script afresh
  // and did not inherit the state.
  EXPECT_EQ(copied->scriptEnv.Get<int>("opened"), 0);

  scene.CreateObject("Window");
  // AddComponent by name attaches the component before it has a script, so the order matters: set
  // luaScriptName first, then call SetUp, which runs the script and rewrites the name to its path
  // in the module.
  LuaManager::Instance().SafeDoString(R"(
    local interact = SceneObject.FindByPath("Window"):AddComponent("LuaInteract")
    interact.luaScriptName = "Hall.Common.Door"
    interact:SetUp()
    scriptedName = interact.luaScriptName
  )");
  EXPECT_EQ(Global<std::string>("scriptedName"), "Common/Door.lua");
  auto* window = scene.Find("Window")->GetComponent<LuaInteract>();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->scriptEnv.IsValid());
  EXPECT_FALSE(Logged("LuaInteract"));
}

TEST_F(LuaHostTest, ALuaCallbackHeldByNativeCodeRunsOnceAndIsReleased) {
  LuaManager& lua = LuaManager::Instance();
  lua.SafeDoString(R"(
    done = 0
    AssetBundleManager.Instance:InitializeAssetsPathLua("Hall", true, function() done = done + 1 end)
  )");
  // Initialisation finishes over several frames, so frames are run until the callback has raised
  // the counter from 0 to 1.
  RunUntil([&] { return Global<int>("done") == 1; });
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 0u);
  lua.SafeDoString("collectgarbage('collect')");
  std::string name = "Hall.Common.Main";
  EXPECT_TRUE(LuaManager::CustomLoader(name).has_value());  // the Lua bundle is loaded too
}

TEST_F(LuaHostTest, ScriptsPollTheLoadersTheyStart) {
  InitModule("Hall", true);
  LuaManager& lua = LuaManager::Instance();
  // The loaders are kept in globals because each SafeDoString is a chunk of its own, and locals
  // would be gone by the next call.
  lua.SafeDoString(R"(
    manager = AssetBundleManager.Instance
    assetLoader = manager:LoadAssetAsync("Hall/Lua/Common/Broken.lua.bytes")
    bundleLoader = manager:LoadAssetBundleAsync(manager:GetAssetBundleName("Hall/Lua/Common/Door.lua.bytes"))
  )");
  RunUntil([&] {
    // One loader is asked through a property and the other through a method. Both must be finished
    // before their results are read.
    lua.SafeDoString("done = assetLoader.isDone and bundleLoader:IsDone()");
    return Global<bool>("done") == true;
  });
  // Everything needed is copied into globals before the loaders are disposed. Each finished loader
  // reports progress 1, hence the sum of 2.0.
  lua.SafeDoString(R"(
    text = assetLoader.asset.text
    progress = assetLoader.progress + bundleLoader.progress
    names = #bundleLoader.assetbundle:GetAllAssetNames()
    assetLoader:Dispose()
    bundleLoader:Dispose()
  )");
  EXPECT_EQ(Global<std::string>("text"), "error('broken on purpose')");
  EXPECT_EQ(Global<double>("progress"), 2.0);
  EXPECT_GT(Global<int>("names").value_or(0), 0);
  EXPECT_EQ(LoggerInspection::ErrorList().size(), 0u);
}

TEST_F(LuaHostTest, PrintWritesOneEngineLogLine) {
  LuaManager::Instance().SafeDoString(R"(
    print("score", 12, nil, true, setmetatable({}, {__tostring = function() return "board" end}))
    ok = pcall(print, setmetatable({}, {__tostring = function() error("no text") end}))
  )");
  // The arguments are joined by tabs into a single line: nil and true are written as words and the
  // table through its __tostring.
  EXPECT_EQ(quiet.Count(platform::LogType::Log, "score\t12\tnil\ttrue\tboard"), 1u);
  EXPECT_EQ(Global<bool>("ok"), false);  // a failing conversion is the script's error
}

TEST_F(LuaHostTest, WrongArgumentTypesAreOrdinaryLuaErrors) {
  LuaManager& lua = LuaManager::Instance();
  // A number and then a table are passed where a string is expected. pcall catches each as a
  // normal error, and the message names the function that was called.
  lua.SafeDoString(R"(
    ok, message = pcall(function() return AssetBundleManager.Instance:IsAssetBundleLoaded(5) end)
    ok2, message2 = pcall(function() return GameUtility.SafeReadAllText({}) end)
  )");
  EXPECT_EQ(Global<bool>("ok"), false);
  EXPECT_NE(Global<std::string>("message")->find("IsAssetBundleLoaded"), std::string::npos);
  EXPECT_EQ(Global<bool>("ok2"), false);
  EXPECT_NE(Global<std::string>("message2")->find("SafeReadAllText"), std::string::npos);
}

TEST_F(LuaHostTest, AReleasedOperationIsNullToScriptsAndASecondDisposeOnlyLogs) {
  InitModule("Hall", false);
  LuaManager& lua = LuaManager::Instance();
  lua.SafeDoString(R"(
    manager = AssetBundleManager.Instance
    first = manager:RequestAssetFileAsync("Hall_AB/Hall_AB")
  )");
  RunUntil([&] {
    lua.SafeDoString("done = first.isDone");
    return Global<bool>("done") == true;
  });
  // The second Dispose runs inside pcall, so a raised error would show up as false. The new
  // request must differ from the released one and be live, and the last loader is disposed with no
  // frame run since it was started.
  lua.SafeDoString(R"(
    first:Dispose()
    second = pcall(function() first:Dispose() end)
    released = EngineObjectExtention.IsNull(first)
    again = manager:RequestAssetFileAsync("Hall_AB/res_version.bytes")
    reused = again ~= first and not EngineObjectExtention.IsNull(again)
    again:Dispose()
    loader = manager:LoadAssetBundleAsync(manager:GetAssetBundleName("Hall/Lua/Common/Door.lua.bytes"))
    loader:Dispose()
    loaderReleased = EngineObjectExtention.IsNull(loader)
    root = AssetBundleUtility.GetPersistentDataPath(nil)
    rootToo = AssetBundleUtility.GetPersistentDataPath()
    packaged = AssetBundleUtility.GetStreamingAssetsFilePath(nil)
  )");
  EXPECT_EQ(Global<bool>("second"), true);
  EXPECT_EQ(Global<bool>("released"), true);
  EXPECT_EQ(Global<bool>("reused"), true);
  EXPECT_EQ(Global<bool>("loaderReleased"), true);
  // Of the four Dispose calls above only the repeated one may warn, so the count is exactly 1.
  EXPECT_EQ(quiet.Count(platform::LogType::Warning, "already disposed"), 1u);
  const platform::Paths& paths = engine->GetPaths();
  // Passing nil and leaving the argument out must both give the bare root directory.
  EXPECT_EQ(Global<std::string>("root"), paths.persistentRoot.string());
  EXPECT_EQ(Global<std::string>("rootToo"), paths.persistentRoot.string());
  EXPECT_EQ(Global<std::string>("packaged"), paths.packagedRoot.string());
}

}  // namespace
}  // namespace quill
