// Sub-game modules against a real local update service holding modules that quill-pack built and
// signed but left out of the package: their status before and after an install, the download's
// reports, two modules queued in request order, a failed file fetched again after the network
// prompt, refused input, and the whole flow driven by a script through the real bindings.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "assetbundles/AssetBundleManager.h"
#include "assetbundles/ModuleDownload.h"
#include "assetbundles/SubgameLaunches.h"
#include "channel/ChannelManager.h"
#include "e2e/PackSupport.h"
#include "e2e/UpdateServer.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "pack/PackBuild.h"
#include "pack/Publishing.h"
#include "pack/Release.h"
#include "platform/Engine.h"
#include "platform/lua/Lua.h"
#include "platform_bundle/Fixtures.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::Routine;

// The network prompt as the tests answer it: counted, and answered once `answer` is set.
struct TestPrompt {
  inline static int shown = 0;
  inline static bool answer = false;
  static Routine Ask(std::string) {
    ++shown;
    co_await platform::WaitUntil{[] { return answer; }};
    answer = false;
  }
};

struct Report {
  std::string module;
  float progress;
  std::string what;
};

class SubgameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string publicKey = testing::NewSigningKey(root);
    ASSERT_FALSE(publicKey.empty());
    const fs::path assets = root / "Assets/AssetsPackage";
    testing::WriteFile(assets / "Hall/Lua/Common/Main.lua.bytes", "hall = true\n");
    testing::WriteFile(assets / "Hall/Lua/GameMain.lua.bytes", "GameMain = {}\n");
    // Poker: its scripts and six more bundles; Dice: its scripts and one more.
    testing::WriteFile(assets / "Poker/Lua/GameMain.lua.bytes", "return { name = 'poker' }\n");
    for (int i = 1; i <= 6; ++i) {
      testing::WriteFile(assets / ("Poker/P" + std::to_string(i)) / "card.txt", "card " + std::to_string(i));
    }
    testing::WriteFile(assets / "Dice/Lua/GameMain.lua.bytes", "return { name = 'dice' }\n");
    testing::WriteFile(assets / "Dice/D1/face.txt", "six");
    // Hall 1.0.0 in the package; the sub-games on the service only.
    Build({"Hall"}, "1.0.0", root / "package", root / "server");
    Build({"Poker", "Dice"}, "1.0.0", std::nullopt, root / "server");
    server = std::make_unique<testing::UpdateServer>(root / "server");

    platform::Paths paths;
    paths.packagedRoot = root / "package";
    paths.persistentRoot = root / "persistent";
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    testing::UseUpdateService(publicKey, server->Root());
    // What the update check leaves behind: the resource root and the sub-games' versions.
    URLSetting::SERVER_RESOURCE_URL = server->Root() + "Android/";
    ReadServerList();
    TestPrompt::shown = 0;
    TestPrompt::answer = false;
    ModuleDownload::SetNetworkPrompt(TestPrompt::Ask);
  }
  void TearDown() override {
    ModuleDownload::SetNetworkPrompt(nullptr);
    engine.reset();
    server.reset();
    testing::ForgetUpdateService();
  }

  void Build(std::vector<std::string> modules, const std::string& version, std::optional<fs::path> package,
             std::optional<fs::path> serverRoot, bool force = false, const std::string& appVersion = "1.0.0") {
    pack::BuildOptions options;
    options.assetsRoot = root / "Assets";
    options.modules = std::move(modules);
    options.packageRoot = std::move(package);
    options.serverRoot = std::move(serverRoot);
    options.resVersion = version;
    options.appVersion = appVersion;
    options.signingKey = root / "sign.key";
    options.force = force;
    auto built = pack::RunBuild(options);
    ASSERT_TRUE(built) << built.Error().ToString();
  }

  void ReadServerList() {
    const auto bytes = testing::ReadFile(root / "server/version/version_android_1.0.0.json");
    Manager().ParseSubgameResVersion(nlohmann::json::parse(bytes.begin(), bytes.end()));
  }

  static AssetBundleManager& Manager() { return AssetBundleManager::Instance(); }

  void RunUntil(const std::function<bool()>& done, const std::function<void()>& each = [] {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      each();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(done());
  }

  std::string Status(const std::string& module) {
    std::string status;
    Manager().GetSubgameStatus(module, [&](const std::string& s) { status = s; });
    RunUntil([&] { return !status.empty(); });
    return status;
  }

  AssetBundleManager::DownloadCallback Recorder(const std::string& module) {
    return [this, module](float progress, const std::string& what) { reports.push_back({module, progress, what}); };
  }
  bool Finished(const std::string& module) const {
    for (const Report& r : reports) {
      if (r.module == module && r.what != AssetBundleManager::kProgress) return true;
    }
    return false;
  }
  int Requests(const std::string& suffix) const {
    int count = 0;
    for (const auto& path : server->Requested()) count += path.ends_with(suffix);
    return count;
  }
  // The lobby set up and its common script run, as the launch leaves them for the scripts.
  platform::lua::State& StartLobbyScripts() {
    GameChannel::ChannelManager::Instance().Init("Default");
    bool hallReady = false;
    Manager().InitializeAssetsPathLua("Hall", true, [&] { hallReady = true; });
    RunUntil([&] { return hallReady; });
    LuaManager::Instance().OnInit();
    return *LuaManager::Instance().GetLuaEnv();
  }
  void Install(const std::string& module) {
    reports.clear();
    Manager().DownloadSubgame(module, Recorder(module));
    RunUntil([&] { return Finished(module); });
    ASSERT_EQ(reports.back().what, "finish") << module;
  }
  // Empty once the module is set up, else why it could not be.
  std::string Enter(const std::string& module) {
    bool done = false;
    std::string failure;
    Manager().InitializeAssetsPathLua(
        module, true, [&] { done = true; },
        [&](const std::string& reason) {
          failure = reason.empty() ? "(no reason)" : reason;
          done = true;
        });
    RunUntil([&] { return done; });
    return failure;
  }
  std::string AssetText(const std::string& path) {
    BaseAssetAsyncLoader* loader = Manager().LoadAssetAsync(path);
    if (loader == nullptr) return "(not mapped)";
    RunUntil([&] { return loader->IsDone(); });
    auto text = std::dynamic_pointer_cast<platform::BytesAsset>(loader->asset);
    loader->Dispose();
    return text ? std::string(text->Text()) : "(no asset)";
  }
  static bool Logged(const std::string& part) {
    for (const auto& record : LoggerInspection::ErrorList()) {
      if (record.find(part) != std::string::npos) return true;
    }
    return false;
  }
  fs::path Installed(const std::string& module) const { return root / "persistent" / (module + "_AB"); }
  std::vector<uint8_t> Served(const std::string& path) const { return testing::ReadFile(root / "server/Android" / path); }

  testing::LogCapture quiet;
  fs::path root;
  std::unique_ptr<testing::UpdateServer> server;
  std::unique_ptr<platform::Engine> engine;
  std::vector<Report> reports;
};

TEST_F(SubgameTest, ADownloadReportsRisingProgressThenOneFinishAndInstallsTheModule) {
  EXPECT_EQ(Status("Poker"), "no_version");
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([&] { return Finished("Poker"); });
  engine->RunFrames(3);

  // Fractions that never go down and reach 1, then exactly one "finish" at 1, last.
  ASSERT_GE(reports.size(), 2u);
  for (size_t i = 0; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].what, "progress") << i;
    if (i > 0) {
      EXPECT_GE(reports[i].progress, reports[i - 1].progress) << i;
    }
  }
  EXPECT_FLOAT_EQ(reports[reports.size() - 2].progress, 1.0f);
  EXPECT_EQ(reports.back().what, "finish");
  EXPECT_FLOAT_EQ(reports.back().progress, 1.0f);
  // Eight bundles (the scripts, the path map, six more): more than one in flight, never over five.
  const int mostRunning = Manager().RequestLane().PeakRunning();
  EXPECT_GT(mostRunning, 1);
  EXPECT_LE(mostRunning, 5);

  // The module as the service has it, stamp and manifest included; nothing left staged.
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.0"));
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "Poker_AB"), Served("Poker/1.0.0/Poker_AB"));
  for (int i = 1; i <= 6; ++i) {
    const std::string bundle = "poker/p" + std::to_string(i) + ".assetbundle";
    EXPECT_EQ(testing::ReadFile(Installed("Poker") / bundle), Served("Poker/1.0.0/" + bundle)) << bundle;
  }
  EXPECT_FALSE(fs::exists(root / "persistent/Poker_AB.staging"));
  EXPECT_EQ(Status("Poker"), "no_update");
  EXPECT_FALSE(Manager().isProcessingSubgame);

  // The module set up from its new files: its scripts load.
  bool ready = false;
  Manager().InitializeAssetsPathLua("Poker", true, [&] { ready = true; });
  RunUntil([&] { return ready; });
  EXPECT_TRUE(Manager().GetAssetCache("Poker/Lua/GameMain.lua.bytes") != nullptr);

  // A newer version on the service: the installed module is behind, and only what changed comes.
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/P6/card.txt", "card 6, new art");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  ReadServerList();
  EXPECT_EQ(Status("Poker"), "new_version");
  reports.clear();
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([&] { return Finished("Poker"); });
  EXPECT_EQ(reports.back().what, "finish");
  // 1.0.0 is still on the service, so the changed bundle comes as its patch from the installed copy.
  EXPECT_EQ(Requests(".patch"), 1);
  EXPECT_EQ(Requests("/Poker/1.0.1/poker/p6.assetbundle"), 0);
  EXPECT_EQ(Requests("/Poker/1.0.1/poker/p5.assetbundle"), 0);
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "poker/p6.assetbundle"), Served("Poker/1.0.1/poker/p6.assetbundle"));
  EXPECT_EQ(Status("Poker"), "no_update");
  for (const auto& record : LoggerInspection::ErrorList()) {
    EXPECT_EQ(record.find("Error when downloading"), std::string::npos) << record;
  }
}

TEST_F(SubgameTest, UnderAHaltAnInstalledModuleStaysWhereItIs) {
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([&] { return Finished("Poker"); });
  // 1.0.1 is published, then the release is halted.
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/P6/card.txt", "card 6, new art");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  auto halted = pack::ReleaseHalt({root / "server", "1.0.0", root / "sign.key"});
  ASSERT_TRUE(halted) << halted.Error().ToString();
  ReadServerList();

  EXPECT_EQ(Status("Poker"), "no_update");
  reports.clear();
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([&] { return Finished("Poker"); });
  EXPECT_EQ(reports.back().what, "finish");
  EXPECT_EQ(Requests("/Android/Poker/1.0.1/Poker_AB"), 0);
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.0"));
  // A module the device does not have yet can still be installed: there is nothing to stay on.
  EXPECT_EQ(Status("Dice"), "no_version");
  Manager().DownloadSubgame("Dice", Recorder("Dice"));
  RunUntil([&] { return Finished("Dice"); });
  EXPECT_EQ(reports.back().what, "finish");
  EXPECT_EQ(Status("Dice"), "no_update");

  // The next promote lifts the halt: the installed module moves on.
  auto promoted = pack::ReleasePromote({root / "server", "1.0.0", root / "sign.key"}, "1.0.0", 100);
  ASSERT_TRUE(promoted) << promoted.Error().ToString();
  ReadServerList();
  EXPECT_EQ(Status("Poker"), "new_version");
}

TEST_F(SubgameTest, AModuleBuiltForAnotherShellIsRefusedAndTheInstalledOneStays) {
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([&] { return Finished("Poker"); });
  // Poker 1.0.1 is built for the shell 1.0.1; the list of the shell 1.0.0 names it by mistake.
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/P6/card.txt", "card 6, new art");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server", false, "1.0.1");
  Manager().ParseSubgameResVersion(nlohmann::json::parse(R"({"games": [{"name": "Poker", "res_version": "1.0.1"}]})"));

  reports.clear();
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([&] { return Finished("Poker"); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].what, "error");
  EXPECT_EQ(TestPrompt::shown, 0);
  EXPECT_EQ(Requests("/Poker/1.0.1/poker/p6.assetbundle"), 0);
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.0"));
  bool reported = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    reported = reported || record.find("built for application version 1.0.1, this shell is 1.0.0") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_FALSE(Manager().isProcessingSubgame);
}

TEST_F(SubgameTest, TheStatusComesFromTheStampsAndTheServerList) {
  struct Case {
    const char* name;
    const char* persistent;  // the module's persistent stamp, null: none
    const char* packaged;    // its packaged stamp, null: none
    const char* status;
  };
  // The service lists Poker 1.0.0 and Dice 1.0.0, and no "Slots".
  const Case cases[] = {
      {"Poker", nullptr, nullptr, "no_version"},  // listed, but not on the device
      {"Poker", "1.0.0", nullptr, "no_update"},
      {"Poker", "0.9.0", nullptr, "new_version"},
      {"Poker", "1.0.0", "0.9.0", "no_update"},    // the persistent stamp wins
      {"Poker", nullptr, "0.9.0", "new_version"},  // the packaged stamp stands in
      {"Poker", "1.2.0", nullptr, "no_update"},    // the service is behind: nothing to take
      {"Slots", "2.0.0", nullptr, "no_update"},    // not listed
      {"../Poker", nullptr, nullptr, "no_version"},
      {"Poker/P1", nullptr, nullptr, "no_version"},
      {"", nullptr, nullptr, "no_version"},
      {"Hall", nullptr, nullptr, "no_update"},   // the lobby, installed by the package
      {"hall", "1.0.0", nullptr, "no_version"},  // in no case: on some file systems it is the lobby's folder
      {"HaLL", "1.0.0", nullptr, "no_version"},
  };
  for (const Case& c : cases) {
    const std::string module = c.name;
    const bool plain = AssetBundleManager::IsPlainModuleName(module);
    if (plain) {
      fs::remove_all(Installed(module));
      fs::remove_all(root / "package" / (module + "_AB/res_version.bytes"));
      if (c.persistent) testing::WriteFile(Installed(module) / "res_version.bytes", c.persistent);
      if (c.packaged) testing::WriteFile(root / "package" / (module + "_AB/res_version.bytes"), c.packaged);
    }
    EXPECT_EQ(Status(module), c.status) << module << " " << (c.persistent ? c.persistent : "-") << " "
                                        << (c.packaged ? c.packaged : "-");
  }

  // A name too long for a folder is refused, logged, and still answered.
  LoggerInspection::Reset();
  EXPECT_EQ(Status(std::string(5000, 'P')), "no_version");
  bool logged = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    logged = logged || record.find("is no sub-game module name") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  // A second query while one is pending is dropped; the first is answered once.
  int first = 0, second = 0;
  Manager().GetSubgameStatus("Poker", [&](const std::string&) { ++first; });
  Manager().GetSubgameStatus("Poker", [&](const std::string&) { ++second; });
  engine->RunFrames(20);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST_F(SubgameTest, TwoModulesAreServedOneAfterTheOtherInRequestOrder) {
  Manager().DownloadSubgame("Dice", Recorder("Dice"));
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  Manager().DownloadSubgame("Dice", Recorder("Dice again"));  // already in progress: dropped
  Manager().DownloadSubgame("Poker", Recorder("Poker again"));  // already waiting: dropped
  EXPECT_EQ(Manager().curDownloadModuleName, "Dice");
  ASSERT_EQ(Manager().waitingSubgames.size(), 1u);
  RunUntil([&] { return Finished("Poker"); });

  // Every report of Dice, its "finish" last, before the first of Poker.
  size_t diceFinish = reports.size(), pokerFirst = reports.size();
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i].module == "Dice" && reports[i].what == "finish") diceFinish = i;
    if (reports[i].module == "Poker" && pokerFirst == reports.size()) pokerFirst = i;
    EXPECT_TRUE(reports[i].module == "Dice" || reports[i].module == "Poker") << reports[i].module;
  }
  EXPECT_LT(diceFinish, pokerFirst);
  // On the wire too: nothing of Poker was asked for before Dice's last file.
  const auto requested = server->Requested();
  size_t lastDice = 0, firstPoker = requested.size();
  for (size_t i = 0; i < requested.size(); ++i) {
    if (requested[i].starts_with("/Android/Dice/")) lastDice = i;
    if (requested[i].starts_with("/Android/Poker/") && firstPoker == requested.size()) firstPoker = i;
  }
  EXPECT_LT(lastDice, firstPoker);
  EXPECT_EQ(testing::ReadFile(Installed("Dice") / "res_version.bytes"), testing::Bytes("1.0.0"));
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.0"));
  EXPECT_FALSE(Manager().isProcessingSubgame);
}

TEST_F(SubgameTest, AFailedFileComesBackAfterThePromptAndOnlyItIsFetchedAgain) {
  server->FailOnce("/Android/Poker/1.0.0/poker/p3.assetbundle");
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([] { return TestPrompt::shown == 1; });
  // The pass has ended: the other files are staged, the module folder holds nothing yet.
  EXPECT_FALSE(Manager().isDownloading);
  EXPECT_TRUE(Manager().hasError);
  const auto& left = Manager().needDownloadList["Poker"];
  EXPECT_NE(std::find(left.begin(), left.end(), "poker/p3.assetbundle"), left.end());
  EXPECT_GT(Manager().finishedDownloadCount, 0);
  EXPECT_EQ(Manager().finishedDownloadCount + static_cast<int32_t>(left.size()), Manager().totalDownloadCount);
  EXPECT_FALSE(fs::exists(Installed("Poker") / "res_version.bytes"));
  EXPECT_FALSE(Finished("Poker"));
  bool logged = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    logged = logged || record.find("Error when downloading file : Poker/1.0.0/poker/p3.assetbundle") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  TestPrompt::answer = true;
  RunUntil([&] { return Finished("Poker"); });
  EXPECT_EQ(reports.back().what, "finish");
  EXPECT_EQ(Requests("/poker/p3.assetbundle"), 2);
  EXPECT_EQ(Requests("/poker/p4.assetbundle"), 1);
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "poker/p3.assetbundle"), Served("Poker/1.0.0/poker/p3.assetbundle"));
  EXPECT_EQ(Status("Poker"), "no_update");
}

TEST_F(SubgameTest, RefusedInputLeavesNothingInstalled) {
  // Names that are no plain module name, and a module the service does not list: one "error".
  for (const std::string& name : {std::string(), std::string("../Poker"), std::string("Poker/.."),
                                   std::string("Hall"), std::string("hALL"), std::string(5000, 'P'),
                                   std::string("Slots")}) {
    reports.clear();
    Manager().DownloadSubgame(name, Recorder(name));
    RunUntil([&] { return !reports.empty(); });
    ASSERT_EQ(reports.size(), 1u) << name;
    EXPECT_EQ(reports[0].what, "error") << name;
    EXPECT_FALSE(Manager().isProcessingSubgame) << name;
  }
  EXPECT_FALSE(fs::exists(root / "persistent/Slots_AB"));

  // The server list's entries that could leave their folder, or share the lobby's, are left out.
  Manager().ParseSubgameResVersion(nlohmann::json::parse(
      R"({"games": [{"name": "../Hall", "res_version": "1"}, {"name": "HALL", "res_version": "1"},
                    {"name": "Cards", "res_version": "../1.0"},
                    {"name": "Cards", "res_version": 3}, {"name": "Cards", "res_version": "4"}]})"));
  EXPECT_EQ(Manager().subgameServerResVersion.size(), 1u);
  EXPECT_EQ(Manager().subgameServerResVersion["Cards"], "3");  // a number is its text; the first stands
  ReadServerList();

  // The service answers Poker's manifest with Dice's (validly signed): refused, prompted, and
  // nothing installed until the service is sound again.
  const auto dice = Served("Dice/1.0.0/Dice_AB");
  server->Serve("/Android/Poker/1.0.0/Poker_AB", std::string(dice.begin(), dice.end()));
  reports.clear();
  Manager().DownloadSubgame("Poker", Recorder("Poker"));
  RunUntil([] { return TestPrompt::shown == 1; });
  bool refused = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    refused = refused || record.find("it is the manifest of module Dice, not Poker") != std::string::npos;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(Requests(".assetbundle"), 0);
  EXPECT_FALSE(fs::exists(Installed("Poker")));
  server->ClearFaults();
  TestPrompt::answer = true;
  RunUntil([&] { return Finished("Poker"); });
  EXPECT_EQ(reports.back().what, "finish");
  EXPECT_EQ(Status("Poker"), "no_update");
}

TEST_F(SubgameTest, ADamagedOrMissingBundleIsDroppedBeforeEntryAndOnlyItIsFetchedAgain) {
  Install("Poker");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"deleted", [](const fs::path& file) { fs::remove(file); }},
      {"other bytes, same size",
       [](const fs::path& file) {
         auto bytes = testing::ReadFile(file);
         bytes[bytes.size() / 2] ^= 0xff;
         testing::WriteFile(file, bytes);
       }},
      {"cut short", [](const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); }},
  };
  const fs::path card = Installed("Poker") / "poker/p3.assetbundle";
  for (const Case& c : cases) {
    c.damage(card);
    const int fetched = Requests("/Poker/1.0.0/poker/p3.assetbundle");
    const int others = Requests("/Poker/1.0.0/poker/p4.assetbundle");
    LoggerInspection::Reset();
    // Not entered: the reason comes back, the damaged file is gone, and the status says so.
    const std::string failure = Enter("Poker");
    EXPECT_NE(failure.find("poker/p3.assetbundle"), std::string::npos) << c.name << ": " << failure;
    EXPECT_FALSE(fs::exists(card)) << c.name;
    EXPECT_TRUE(Logged("Poker_AB/poker/p3.assetbundle")) << c.name;
    EXPECT_EQ(Status("Poker"), "new_version") << c.name;
    // The next download fetches that file only, and the module enters.
    Install("Poker");
    EXPECT_EQ(Requests("/Poker/1.0.0/poker/p3.assetbundle"), fetched + 1) << c.name;
    EXPECT_EQ(Requests("/Poker/1.0.0/poker/p4.assetbundle"), others) << c.name;
    EXPECT_EQ(testing::ReadFile(card), Served("Poker/1.0.0/poker/p3.assetbundle")) << c.name;
    EXPECT_EQ(Enter("Poker"), "") << c.name;
    EXPECT_EQ(AssetText("Poker/P3/card.txt"), "card 3") << c.name;
    EXPECT_EQ(Status("Poker"), "no_update") << c.name;
  }
}

TEST_F(SubgameTest, AModuleThatCannotBeSetUpCallsBackWithTheReason) {
  // Never installed: the caller hears it, and nothing of it stays set up.
  EXPECT_NE(Enter("Dice"), "");
  EXPECT_EQ(Manager().GetManifest("Dice"), nullptr);

  Install("Poker");
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"manifest deleted", [&] { fs::remove(Installed("Poker") / "Poker_AB"); }},
      {"manifest unreadable", [&] { testing::WriteFile(Installed("Poker") / "Poker_AB", "not a manifest"); }},
  };
  for (const Case& c : cases) {
    c.damage();
    const int bundlesFetched = Requests(".assetbundle");
    EXPECT_NE(Enter("Poker"), "") << c.name;
    // Not installed any more; what it held sound waits in the staging for the next download.
    EXPECT_EQ(Status("Poker"), "no_version") << c.name;
    Install("Poker");
    EXPECT_EQ(Requests(".assetbundle"), bundlesFetched) << c.name;
    EXPECT_EQ(Enter("Poker"), "") << c.name;
    EXPECT_EQ(Status("Poker"), "no_update") << c.name;
  }
}

TEST_F(SubgameTest, AStampThatDisagreesWithTheInstalledManifestIsRepairedFromIt) {
  Install("Poker");
  testing::WriteFile(Installed("Poker") / "res_version.bytes", "9.9.9");
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/P6/card.txt", "card 6, new art");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  ReadServerList();
  LoggerInspection::Reset();
  EXPECT_EQ(Status("Poker"), "new_version");
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.0"));
  EXPECT_TRUE(Logged("the stamp says \"9.9.9\" but the installed manifest is version 1.0.0"));
  Install("Poker");
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.1"));
}

TEST_F(SubgameTest, UpdatingASubgameNotSetUpThisSessionFetchesOnlyWhatChanged) {
  Install("Poker");
  // Another session: the module is installed, and nothing of it is set up.
  ASSERT_EQ(Manager().GetManifest("Poker"), nullptr);
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/P6/card.txt", "card 6, new art");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  ReadServerList();
  Install("Poker");
  EXPECT_EQ(Requests("/Poker/1.0.1/poker/p6.assetbundle") + Requests(".patch"), 1);
  EXPECT_EQ(Requests("/Poker/1.0.1/poker/p1.assetbundle"), 0);
  EXPECT_EQ(Requests("/Poker/1.0.1/poker/lua.assetbundle"), 0);
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "poker/p6.assetbundle"), Served("Poker/1.0.1/poker/p6.assetbundle"));
}

TEST_F(SubgameTest, ASubgameUpdatedWhileTheLobbyStaysUpIsEnteredAsItsNewVersionOnly) {
  platform::lua::State& lua = StartLobbyScripts();
  auto ran = lua.DoString(R"(
    events = {}
    function enter(tag)
      AssetBundleManager.Instance:InitializeAssetsPathLua("Poker", true, function(ok, why)
        if not ok then events[#events + 1] = tag .. " not entered: " .. tostring(why) return end
        events[#events + 1] = tag .. " " .. require("Poker.GameMain").name
      end)
    end
  )");
  ASSERT_TRUE(ran) << ran.Error().message;
  const auto events = [&] { return lua.Globals().Get<std::vector<std::string>>("events").value_or(std::vector<std::string>{}); };
  const auto enter = [&](const std::string& tag) {
    const size_t before = events().size();
    ASSERT_TRUE(lua.DoString("enter('" + tag + "')"));
    RunUntil([&] { return events().size() > before; });
  };

  enter("before install");
  Install("Poker");
  enter("first");
  EXPECT_EQ(AssetText("Poker/P6/card.txt"), "card 6");
  // 1.0.1 changes the scripts and a card; it is installed while the lobby and Poker 1.0.0 are up.
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/Lua/GameMain.lua.bytes", "return { name = 'poker 1.0.1' }\n");
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/P6/card.txt", "card 6, new art");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  ReadServerList();
  Install("Poker");
  enter("second");
  EXPECT_EQ(AssetText("Poker/P6/card.txt"), "card 6, new art");
  EXPECT_EQ(AssetText("Poker/P1/card.txt"), "card 1");
  const auto seen = events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].starts_with("before install not entered: ")) << seen[0];
  EXPECT_EQ(seen[1], "first poker");
  EXPECT_EQ(seen[2], "second poker 1.0.1");
}

TEST_F(SubgameTest, AVersionWhoseEntryKeepsFailingIsRolledBackAndNotFetchedAgain) {
  platform::lua::State& lua = StartLobbyScripts();
  // The lobby's entry: the sub-game's main script is required, and what it raises goes back up.
  auto ran = lua.DoString(R"(
    events = {}
    function enter()
      AssetBundleManager.Instance:InitializeAssetsPathLua("Poker", true, function(ok, why)
        events[#events + 1] = "entering"
        events[#events + 1] = require("Poker.GameMain").name
      end)
    end
  )");
  ASSERT_TRUE(ran) << ran.Error().message;
  const auto events = [&] { return lua.Globals().Get<std::vector<std::string>>("events").value_or(std::vector<std::string>{}); };
  const auto enter = [&]() -> std::string {
    const size_t before = events().size();
    if (!lua.DoString("enter()")) return "(enter failed)";
    RunUntil([&] { return events().size() > before; });
    engine->RunFrames(2);
    return events().back();
  };
  Install("Poker");
  EXPECT_EQ(enter(), "poker");
  // 1.0.1 raises at its start.
  testing::WriteFile(root / "Assets/AssetsPackage/Poker/Lua/GameMain.lua.bytes", "error('the table is broken')\n");
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  ReadServerList();
  Install("Poker");
  EXPECT_TRUE(fs::exists(root / "persistent/Poker_AB.previous")) << "1.0.0 is kept aside";
  LoggerInspection::Reset();
  EXPECT_EQ(enter(), "entering");
  EXPECT_TRUE(Logged("sub-game Poker 1.0.1 failed to start (1 in a row): ")) << ::testing::PrintToString(LoggerInspection::ErrorList());
  EXPECT_TRUE(Logged("the table is broken"));
  // The next entry's process dies inside the callback: the record says "starting" as it left it.
  SubgameLaunches::Starting("Poker", "1.0.1");
  // The entry after that counts it, and runs 1.0.0 again; 1.0.1 is bad: not offered, not fetched again.
  EXPECT_EQ(enter(), "poker");
  EXPECT_TRUE(Logged("sub-game Poker 1.0.1 failed to start (2 in a row): the process ended during start"));
  EXPECT_TRUE(Logged("sub-game Poker 1.0.1 failed to start 2 times in a row; rolled back to 1.0.0. Last failure: "
                     "the process ended during start"));
  EXPECT_FALSE(fs::exists(root / "persistent/Poker_AB.previous"));
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "res_version.bytes"), testing::Bytes("1.0.0"));
  EXPECT_EQ(Status("Poker"), "no_update");
  const int fetched = Requests("/Poker/1.0.1/Poker_AB");
  Install("Poker");
  EXPECT_EQ(Requests("/Poker/1.0.1/Poker_AB"), fetched);
  EXPECT_TRUE(Logged("sub-game Poker 1.0.1 failed to start on this device and was rolled back; it is not fetched again"));
  EXPECT_EQ(enter(), "poker");
}

TEST_F(SubgameTest, AScriptAsksDownloadsAndEntersASubgameThroughTheBindings) {
  platform::lua::State& lua = StartLobbyScripts();
  auto ran = lua.DoString(R"(
    local m = AssetBundleManager.Instance
    events = {}
    local function note(text) events[#events + 1] = text end
    note("max " .. AssetBundleManager.MAX_DOWNLOAD_NUM .. ", server " .. m.subgameServerResVersion.Poker)
    m:GetSubgameStatus("Poker", function(status)
      note("status " .. status)
      local last = 0
      m:DownloadSubgame("Poker", function(progress, what)
        if what == "progress" then
          if progress < last then note("progress went down") end
          last = progress
          note("prefix " .. m:DownloadPrefix())
        else
          note(what .. " " .. progress .. " after " .. last .. ", " .. m.finishedDownloadCount .. "/" .. m.totalDownloadCount)
          m:InitializeAssetsPathLua("Poker", true, function()
            note("entered " .. require("Poker.GameMain").name)
            m:GetSubgameStatus("Poker", function(again) note("status " .. again) end)
          end)
        end
      end)
    end)
    m:ParseSubgameResVersion({games = {{name = "Poker", res_version = "1.0.0"}, {name = "Dice", res_version = "2.0.0"},
                                       {name = "Keno", res_version = 7}}})
    note("listed " .. m.subgameServerResVersion.Dice .. " " .. m.subgameServerResVersion.Keno)
  )");
  ASSERT_TRUE(ran) << ran.Error().message;
  const auto events = [&] { return lua.Globals().Get<std::vector<std::string>>("events").value_or(std::vector<std::string>{}); };
  RunUntil([&] {
    const auto now = events();
    return !now.empty() && now.back() == "status no_update";
  });
  std::vector<std::string> seen = events();
  std::erase_if(seen, [](const std::string& e) { return e.starts_with("prefix "); });
  EXPECT_EQ(seen, (std::vector<std::string>{"max 5, server 1.0.0", "listed 2.0.0 7", "status no_version",
                                            "finish 1.0 after 1.0, 8/8", "entered poker", "status no_update"}));
  const auto all = events();
  EXPECT_NE(std::find(all.begin(), all.end(), "prefix Poker/1.0.0/"), all.end());
}

// A large bundle changed in one place comes as a frame patch against the installed copy, which
// carries the changed picture-like asset only, and the rebuilt file is the service's.
TEST_F(SubgameTest, ALargeChangedBundleComesAsAFramePatchAndEndsAsTheServicesFile) {
  std::mt19937 random(5);
  std::vector<uint8_t> noise(3 << 19);  // stored as it is, as pictures are
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  const fs::path big = root / "Assets/AssetsPackage/Poker/P5/big.bytes";
  testing::WriteFile(big, noise);
  Build({"Poker"}, "1.0.1", std::nullopt, root / "server");
  ReadServerList();
  Install("Poker");
  for (size_t i = 1000; i < 1200; ++i) noise[i] ^= 0x5a;
  testing::WriteFile(big, noise);
  Build({"Poker"}, "1.0.2", std::nullopt, root / "server");
  ReadServerList();
  ASSERT_EQ(Status("Poker"), "new_version");
  Install("Poker");
  EXPECT_EQ(Requests("/Poker/1.0.2/poker/p5.assetbundle"), 0);
  EXPECT_EQ(Requests(".frames.patch"), 1);
  EXPECT_EQ(testing::ReadFile(Installed("Poker") / "poker/p5.assetbundle"), Served("Poker/1.0.2/poker/p5.assetbundle"));
  const auto next = pack::ReadManifestEntries(root / "server/Android/Poker/1.0.2/Poker_AB");
  const auto installed = pack::ReadManifestEntries(root / "server/Android/Poker/1.0.1/Poker_AB");
  ASSERT_TRUE(next && installed);
  const auto p5 = [](const std::vector<platform::ManifestEntry>& entries) {
    return *std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name == "poker/p5.assetbundle"; });
  };
  const platform::ManifestEntry wanted = p5(*next), present = p5(*installed);
  const platform::BundlePatch* patch = wanted.PatchFrom(present.size, present.sha256);
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->format, platform::PatchFormat::Frames);
  EXPECT_LT(patch->size, noise.size() / 4);
}

}  // namespace
}  // namespace quill
