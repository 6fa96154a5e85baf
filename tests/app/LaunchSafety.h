#pragma once
// Starts of the demo game as a device meets them, for the tests of failed starts and rollbacks:
// quill-pack packs and signs the demo (1.0.0 in the package), publishes content versions whose main
// script the test writes, `quill serve` serves them, and `quill run` starts the game, to its end or
// until the test kills it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/QuillProcess.h"
#include "platform_bundle/Fixtures.h"

namespace quill::testing {

// A main script the tests steer through the file "test_mode" in the persistent root, read in
// Start: empty or missing, the game starts and quits in its second frame; "hold", it holds its
// launch report for ever; "idle", it starts and keeps running; "hang", Start never returns;
// "hang-frame", its first frame never ends, and it quits in the second. Each Start and the first
// frame after it are printed.
inline const char* const kSteeredGameMain = R"(GameMain = {}
local mode = ""
local frames = 0
function GameMain.Start()
  if AssetBundleUtility.CheckPersistentFileExsits("test_mode") then
    mode = GameUtility.SafeReadAllText(AssetBundleUtility.GetPersistentDataPath("test_mode"))
  end
  print("Hall.GameMain: content " .. GameChannel.ChannelManager.Instance.resVersion .. " starts in mode '" .. mode .. "'")
  if mode == "hold" then GameUtility.HoldLaunchReport() end
  if mode == "hang" then while true do end end
end
function GameMain.Update()
  frames = frames + 1
  if frames == 1 then print("Hall.GameMain: the first frame after Start") end
  if frames == 1 and mode == "hang-frame" then while true do end end
  if frames == 2 and (mode == "" or mode == "hang-frame") then Application.Quit() end
end
function GameMain.OnApplicationQuit() print("Hall.GameMain: quitting") end
return GameMain
)";

// Raises in Start.
inline const char* const kRaisingGameMain = R"(GameMain = {}
function GameMain.Start() error("the lobby table is missing") end
return GameMain
)";

class LaunchSafetyTest : public ::testing::Test {
 public:
  void SetUp() override {
    root = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(LayOutDemoSources(root));
    ASSERT_EQ(Pack("--assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") + " --res-version 1.0.0"),
              0);
    Settings("");
    fs::create_directories(root / "server");
    serve = std::make_unique<Serve>(root / "server");
    ASSERT_GT(serve->Port(), 0);
  }

  // The package's build settings: the demo key, and `more` (JSON members, each led by a comma).
  void Settings(const std::string& more) const {
    std::string publicKey;
    std::ifstream(root / "demo.pub") >> publicKey;
    std::ofstream(root / "package/build_settings.json", std::ios::binary | std::ios::trunc)
        << R"({"update": {"manifestPublicKey": ")" << publicKey << "\"}" << more << "}";
  }
  int Pack(const std::string& arguments) const {
    const Ran ran = Shell(std::string(QUILL_PACK_EXE) + " build " + arguments + " --app-version 1.0.0 --sign " +
                          Quoted(root / "demo.key"));
    EXPECT_EQ(ran.status, 0) << ran.output;
    return ran.status;
  }
  // Publishes `version`: the demo's 1.0.1 content with `gameMain` as its main script (the demo's
  // own when empty), without the texts bundle when `dropTexts`.
  void Publish(const std::string& version, const std::string& gameMain, bool dropTexts = false) const {
    const fs::path assets = root / ("v" + version);
    fs::remove_all(assets);
    fs::copy(root / "v2", assets, fs::copy_options::recursive);
    if (!gameMain.empty()) WriteFile(assets / "AssetsPackage/Hall/Lua/GameMain.lua.bytes", gameMain);
    if (dropTexts) fs::remove_all(assets / "AssetsPackage/Hall/Texts");
    Pack("--assets " + Quoted(assets) + " --server-root " + Quoted(root / "server") + " --res-version " + version);
  }
  void Mode(const std::string& mode) const { WriteFile(root / "persistent/test_mode", mode); }

  std::vector<std::string> RunArguments(bool virtualClock = true, int seconds = 30) const {
    std::vector<std::string> arguments = {QUILL_EXE,
                                          "run",
                                          "--packaged-root",
                                          (root / "package").string(),
                                          "--persistent-root",
                                          (root / "persistent").string(),
                                          "--cache",
                                          (root / "cache").string(),
                                          "--update-root",
                                          "http://127.0.0.1:" + std::to_string(serve->Port()) + "/",
                                          "--network-dialog",
                                          "quit",
                                          "--seconds",
                                          std::to_string(seconds)};
    if (virtualClock) arguments.push_back("--virtual-clock");
    return arguments;
  }
  // One start to its end (killed when it is not over in 120 s); `environment` ("NAME=value ...")
  // is set for it.
  Ran Launch(const std::string& environment = "") const {
    std::string command = "timeout -s KILL 120 " + (environment.empty() ? "" : "env " + environment + " ");
    for (const std::string& argument : RunArguments()) command += Quoted(argument) + " ";
    return Shell(command + "< /dev/null");
  }

  nlohmann::json Record() const {
    const std::string text = Text(root / "persistent/launch_record.json");
    return text.empty() ? nlohmann::json::object() : nlohmann::json::parse(text);
  }
  std::string Stamp() const { return Text(root / "persistent/Hall_AB/res_version.bytes"); }
  bool Kept() const { return fs::exists(root / "persistent/Hall_AB.previous"); }

  fs::path root;
  std::unique_ptr<Serve> serve;
};

}  // namespace quill::testing
