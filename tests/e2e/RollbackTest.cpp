// Release safety over whole launches of the demo content: 1.0.0 in the package, 1.0.1 on a local
// server; then versions whose main script fails to start, each packed, signed and published by
// quill-pack. A version that fails twice in a row is rolled back to the last one that started, with
// the reason in the error report, and is not fetched again; a newer version then installs. The
// halt flag, set by `quill-pack release halt`, keeps the device where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "e2e/PackSupport.h"
#include "e2e/StartScene.h"
#include "e2e/UpdateServer.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "pack/Release.h"
#include "platform/Engine.h"
#include "platform_bundle/Fixtures.h"
#include "startup/ContentLaunches.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

const char* const kRaises =
    "GameMain = {}\n"
    "local function OpenLobby() error('the lobby table is missing') end\n"
    "function GameMain.Start() OpenLobby() end\n";
// Holds the launch report and never gives it, as a game that dies while it loads.
const char* const kNeverUp =
    "GameMain = {}\n"
    "function GameMain.Start() GameUtility.HoldLaunchReport() end\n";
// Says it is up a few frames after Start.
const char* const kUpLater =
    "GameMain = {}\n"
    "local frames = 0\n"
    "function GameMain.Start() GameUtility.HoldLaunchReport() end\n"
    "function GameMain.Update()\n"
    "  frames = frames + 1\n"
    "  if frames == 5 then GameUtility.ReportGameLaunched() end\n"
    "end\n";

class RollbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string publicKey = testing::NewSigningKey(root);
    ASSERT_FALSE(publicKey.empty());
    ASSERT_NO_FATAL_FAILURE(testing::PackDemoContent(root));
    server = std::make_unique<testing::UpdateServer>(root / "server");
    testing::UseUpdateService(publicKey, server->Root());
  }
  void TearDown() override {
    engine.reset();
    server.reset();
    testing::ForgetUpdateService();
  }

  // Publishes `version`: the demo's 1.0.1 content with `gameMain` as its main script, without the
  // texts bundle when `dropTexts`.
  void Publish(const std::string& version, const std::string& gameMain, bool dropTexts = false) {
    const fs::path assets = root / ("v" + version);
    fs::create_directories(assets);
    fs::copy(root / "v2", assets, fs::copy_options::recursive);
    testing::WriteFile(assets / "AssetsPackage/Hall/Lua/GameMain.lua.bytes", gameMain);
    if (dropTexts) fs::remove_all(assets / "AssetsPackage/Hall/Texts");
    testing::PackContent(assets, version, std::nullopt, root / "server", root / "sign.key");
  }

  // One start of the application, run until its game start leaves `version` in `state` on record
  // (or the game quits), at most 30 s. The engine is then dropped as a killed process would leave it.
  void Launch(const std::string& version, const std::string& state, bool quitThen = false) {
    engine.reset();
    engine = testing::StartApplication(root).engine;
    // What the start says when the record changes.
    const bool failed = state == "failed";
    const std::string said = "content version " + version +
                             (failed ? " failed to start" : state == "started" ? " started" : " waits for GameUtility");
    const auto type = failed ? platform::LogType::Warning : platform::LogType::Log;
    const size_t before = quiet.Count(type, said);
    const auto reached = [&] {
      if (quiet.Count(type, said) == before) return false;
      const LaunchRecord record = Record();
      return record.version == version && record.state == state;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reached() && !engine->QuitRequested() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(reached()) << "the launch did not reach " << version << " " << state << "; the record says "
                           << Record().version << " " << Record().state << "\n"
                           << ErrorLog();
    if (quitThen) engine->RequestQuit();
    engine.reset();
  }

  // The launch record as the last start left it.
  LaunchRecord Record() const {
    LaunchRecord record;
    const fs::path path = root / "persistent" / LaunchRecord::kFileName;
    if (!fs::exists(path)) return record;
    const auto bytes = testing::ReadFile(path);
    const nlohmann::json json = nlohmann::json::parse(bytes.begin(), bytes.end());
    record.version = json.value("version", "");
    record.state = json.value("state", "");
    record.failures = json.value("failures", 0);
    record.bad = json.value("bad", std::vector<std::string>{});
    return record;
  }
  std::string Stamp() const {
    const fs::path path = root / "persistent/Hall_AB/res_version.bytes";
    if (!fs::exists(path)) return {};
    const auto bytes = testing::ReadFile(path);
    return {bytes.begin(), bytes.end()};
  }
  fs::path Kept(const std::string& name) const { return root / "persistent/Hall_AB.previous" / name; }
  bool Requested(const std::string& path) const {
    const auto requested = server->Requested();
    return std::find(requested.begin(), requested.end(), path) != requested.end();
  }
  std::string ErrorLog() const {
    std::string all;
    for (const auto& record : LoggerInspection::ErrorList()) all += record + "\n";
    return all;
  }
  void Release(const std::function<platform::BundleResult<std::vector<std::string>>(const pack::ReleaseOptions&)>& step) {
    const pack::ReleaseOptions options{root / "server", "1.0.0", root / "sign.key"};
    auto done = step(options);
    ASSERT_TRUE(done) << done.Error().message;
  }

  testing::LogCapture quiet;
  fs::path root;
  std::unique_ptr<testing::UpdateServer> server;
  std::unique_ptr<platform::Engine> engine;
};

TEST_F(RollbackTest, AVersionWhoseMainScriptRaisesTwiceIsRolledBackAndNotFetchedAgain) {
  // 1.0.1 installs and starts: it is the last good version.
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.1", "started"));
  ASSERT_TRUE(fs::exists(root / "persistent/Hall_AB/hall/texts.assetbundle"));
  // 1.0.2 raises in Start; it no longer has the texts bundle, which the switch-over keeps aside
  // with the rest of 1.0.1.
  ASSERT_NO_FATAL_FAILURE(Publish("1.0.2", kRaises, /*dropTexts=*/true));
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.2", "failed"));
  EXPECT_EQ(Stamp(), "1.0.2");
  EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB/hall/texts.assetbundle"));
  EXPECT_TRUE(fs::exists(Kept("hall/texts.assetbundle")));
  const auto kept = testing::ReadFile(Kept("version"));
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "1.0.1");
  EXPECT_NE(ErrorLog().find("content version 1.0.2 failed to start (1 in a row)"), std::string::npos) << ErrorLog();
  // The second failure in a row...
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.2", "failed"));
  EXPECT_EQ(Record().failures, 2);
  // ...and the next start runs 1.0.1 again, says why, and leaves 1.0.2 on the server.
  LoggerInspection::Reset();
  const size_t requestsBefore = server->Requested().size();
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.1", "started"));
  EXPECT_EQ(Stamp(), "1.0.1");
  EXPECT_TRUE(fs::exists(root / "persistent/Hall_AB/hall/texts.assetbundle"));
  EXPECT_FALSE(fs::exists(Kept("version")));
  const std::string errors = ErrorLog();
  EXPECT_NE(errors.find("content version 1.0.2 failed to start 2 times in a row; rolled back to 1.0.1"), std::string::npos) << errors;
  EXPECT_NE(errors.find("the lobby table is missing"), std::string::npos) << errors;
  EXPECT_NE(errors.find("stack traceback"), std::string::npos) << errors;
  const auto requested = server->Requested();
  EXPECT_TRUE(std::none_of(requested.begin() + static_cast<std::ptrdiff_t>(requestsBefore), requested.end(),
                           [](const std::string& path) { return path.starts_with("/Android/Hall/1.0.2/"); }));
  EXPECT_EQ(Record().bad, std::vector<std::string>{"1.0.2"});
  // Halted, a newer version waits...
  ASSERT_NO_FATAL_FAILURE(Publish("1.0.3", kUpLater));
  ASSERT_NO_FATAL_FAILURE(Release(pack::ReleaseHalt));
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.1", "started"));
  EXPECT_FALSE(Requested("/Android/Hall/1.0.3/Hall_AB"));
  // ...until it is promoted; it holds its launch report and gives it a few frames after Start.
  ASSERT_NO_FATAL_FAILURE(Release([](const pack::ReleaseOptions& o) { return pack::ReleasePromote(o, "1.0.3", 100); }));
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.3", "started"));
  EXPECT_EQ(Stamp(), "1.0.3");
  EXPECT_FALSE(fs::exists(Kept("version")));
}

TEST_F(RollbackTest, AProcessThatEndsTwiceDuringStartRollsBackWithThatReason) {
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.1", "started"));
  ASSERT_NO_FATAL_FAILURE(Publish("1.0.2", kNeverUp));
  // The player quitting while the game loads is no failed start.
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.2", "starting", /*quitThen=*/true));
  EXPECT_EQ(Record().state, "quit");
  EXPECT_EQ(Record().failures, 0);
  // Each start ends while the game holds its report, as a killed process.
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.2", "starting"));
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.2", "starting"));
  EXPECT_EQ(Record().failures, 1);
  LoggerInspection::Reset();
  ASSERT_NO_FATAL_FAILURE(Launch("1.0.1", "started"));
  const std::string errors = ErrorLog();
  EXPECT_NE(errors.find("rolled back to 1.0.1. Last failure: the process ended during start"), std::string::npos) << errors;
  EXPECT_EQ(Stamp(), "1.0.1");
}

}  // namespace
}  // namespace quill
