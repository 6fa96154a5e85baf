/*
 * Writes a small set of Lua scripts to disk, packs them with pack::RunBuild and runs an engine
 * over the packed output. SetUp must come first, because InitModule pumps frames on the engine it
 * creates.
 */
#include "luahost/LuaContent.h"

#include "pack/PackBuild.h"
#include "platform_bundle/Fixtures.h"

namespace quill::testing {

std::filesystem::path PackScripts(const std::string& name) {
  const std::filesystem::path root = FreshDir(name);
  const auto package = root / "AssetsPackage";
  // Running this chunk again in the same environment raises mainRuns but zeroes updates and
  // lateUpdates; lastDelta keeps the second argument, udt.
  WriteFile(package / "Hall/Lua/Common/Main.lua.bytes", R"(
    mainRuns = (mainRuns or 0) + 1
    updates, lateUpdates, lastDelta = 0, 0, nil
    function Update(dt, udt) updates = updates + 1; lastDelta = udt end
    function LateUpdate() lateUpdates = lateUpdates + 1 end
  )");
  // Each callback appends to events, so call order can be checked: Start then OnApplicationQuit
  // leaves {"start", "quit"}.
  WriteFile(package / "Hall/Lua/GameMain.lua.bytes", R"(
    gameMainRuns = (gameMainRuns or 0) + 1
    events = events or {}
    GameMain = {
      Start = function() events[#events + 1] = "start" end,
      OnEnterBackground = function() events[#events + 1] = "background" end,
      OnEnterForeground = function() events[#events + 1] = "foreground" end,
      OnApplicationQuit = function() events[#events + 1] = "quit" end,
      OnLevelWasLoaded = function() events[#events + 1] = "level" end,
    }
    return GameMain
  )");
  // sharedReads captures shared when the chunk runs, so a later assignment to shared does not
  // change it.
  WriteFile(package / "Hall/Lua/Common/Door.lua.bytes", R"(
    opened = (opened or 0)
    sharedReads = shared
    function OnTriggerEnter(other) opened = opened + 1; lastOther = other end
    function OnAnimatorEvent(text) lastEvent = text end
  )");
  // Valid Lua that compiles and raises only when executed.
  WriteFile(package / "Hall/Lua/Common/Broken.lua.bytes", "error('broken on purpose')");
  WriteFile(package / "Game1/Lua/Rules/Board.lua.bytes", "return 'board'");
  pack::BuildOptions options;
  options.assetsRoot = root;
  options.packageRoot = root / "package";
  options.resVersion = "1.0.0";
  options.appVersion = "1.0.0";
  auto built = pack::RunBuild(options);
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed build is recorded
  // and the path is still returned.
  EXPECT_TRUE(built) << (built ? "" : built.Error().ToString());
  return root / "package";
}

void LuaHostTest::SetUp() {
  platform::Paths paths;
  paths.packagedRoot =
      PackScripts(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Sibling of the packaged root: <root>/package gives <root>/persistent.
  paths.persistentRoot = paths.packagedRoot.parent_path() / "persistent";
  engine = std::make_unique<platform::Engine>(nullptr, paths);
  LoggerInspection::Reset();
}

void LuaHostTest::TearDown() {
  // Destroyed before the reset, so records logged during engine shutdown are cleared too.
  engine.reset();
  LoggerInspection::Reset();
}

void LuaHostTest::InitModule(const std::string& module, bool loadLua) {
  AssetBundleManager& manager = AssetBundleManager::Instance();
  auto handle = manager.StartRoutine(manager.InitializeAssetsPath(module, loadLua, nullptr));
  // The routine is polled between frames, for up to 20 seconds.
  RunUntil([&] { return handle.IsDone(); });
}

bool LuaHostTest::Logged(const std::string& part) const {
  for (const auto& record : LoggerInspection::ErrorList()) {
    // Case-sensitive substring match; an empty part matches any record.
    if (record.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quill::testing
