// The demo's sub-game as a player meets it: quill-pack publishes the Poker sub-game on the update
// service only, `quill serve` serves it, and the lobby's PLAY downloads it in `quill run`. A process
// killed with SIGKILL in the middle of the module leaves it not installed, with what it fetched
// staged; the next run takes the staged files as they are, fetches only the rest, enters the
// sub-game, and the run after that finds it installed and current.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/QuillProcess.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Quoted;
using testing::Ran;
using testing::Serve;
using testing::Shell;
using testing::Text;

const std::string kRemote = "/Android/Poker/1.0.0/";

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class SubgameResumeTest : public ::testing::Test {
 public:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    fs::copy(fs::path(QUILL_DEMO_CONTENT) / "subgame", root / "v2/AssetsPackage", fs::copy_options::recursive);
    const std::string pack = QUILL_PACK_EXE;
    const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key");
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") +
                    " --res-version 1.0.0" + common).status, 0);
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v2") + " --server-root " + Quoted(root / "server") +
                    " --res-version 1.0.1 --module-version Poker=1.0.0" + common).status, 0);
    testing::TrustDemoKey(root);
  }

  std::string RunCommand(int port, const std::string& clock) const {
    return std::string(QUILL_EXE) + " run --packaged-root " + Quoted(root / "package") + " --persistent-root " +
           Quoted(root / "persistent") + " --cache " + Quoted(root / "cache") + " --update-root http://127.0.0.1:" +
           std::to_string(port) + "/ --network-dialog reconnect " + clock;
  }
  fs::path Staged(const std::string& bundle) const { return root / "persistent/Poker_AB.staging" / bundle; }
  fs::path Installed(const std::string& file) const { return root / "persistent/Poker_AB" / file; }

  fs::path root;
};

TEST_F(SubgameResumeTest, AKilledDownloadResumesWithWhatItStagedAndTheNextRunFindsItCurrent) {
  // The picture's bundle stalls; the scripts and the rules text arrive.
  testing::WriteFile(root / "faults.json",
                     R"({"rules": [{"path": ")" + kRemote + R"(poker/textures.assetbundle",
                                    "stall": {"afterBytes": 16, "seconds": 120}}]})");
  {
    Serve slow(root / "server", {"--faults", (root / "faults.json").string()});
    ASSERT_GT(slow.Port(), 0);
    const fs::path log = root / "killed.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string command = RunCommand(slow.Port(), "--seconds 120") + " > " + Quoted(log) + " 2>&1 < /dev/null";
      ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Until the other files of the module are staged (the picture's still on the wire).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline &&
           !(fs::exists(Staged("poker/lua.assetbundle")) && fs::exists(Staged("poker/texts.assetbundle")))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << Text(log);
    const std::string killed = Text(log);
    ASSERT_TRUE(Has(Ran{0, killed}, "Hall.GameMain: downloading Poker 1.0.0")) << killed;
    ASSERT_TRUE(fs::exists(Staged("poker/lua.assetbundle"))) << killed;
    // Cut off mid-module: not installed, nothing of it in the module folder.
    EXPECT_FALSE(fs::exists(Installed("res_version.bytes")));
    EXPECT_FALSE(fs::exists(Installed("Poker_AB")));
    EXPECT_FALSE(fs::exists(Staged("poker/textures.assetbundle")));
  }

  // A sound service: the next run fetches the manifest and the picture only, and enters the table.
  Serve sound(root / "server");
  ASSERT_GT(sound.Port(), 0);
  const Ran resumed = Shell(RunCommand(sound.Port(), "--virtual-clock --seconds 60") + " < /dev/null");
  ASSERT_EQ(resumed.status, 0) << resumed.output;
  EXPECT_TRUE(Has(resumed, "Hall.GameMain: Poker is no_version")) << resumed.output;
  EXPECT_TRUE(Has(resumed, "Poker.GameMain: Poker/Textures/table.png is a 64x32 picture")) << resumed.output;
  EXPECT_TRUE(Has(resumed, "Poker.GameMain: Poker/Texts/rules.txt is \"Poker rules:")) << resumed.output;
  EXPECT_TRUE(Has(resumed, "Hall.GameMain: back in the lobby")) << resumed.output;
  const std::string served = Text(root / "serve.log");
  EXPECT_EQ(Count(served, kRemote + "poker/textures.assetbundle"), 1) << served;
  EXPECT_EQ(Count(served, kRemote + "poker/lua.assetbundle"), 0) << served;
  EXPECT_EQ(Count(served, kRemote + "poker/texts.assetbundle"), 0) << served;
  EXPECT_EQ(Text(Installed("res_version.bytes")), "1.0.0");
  EXPECT_EQ(Text(Installed("Poker_AB")), Text(root / "server" / (kRemote.substr(1) + "Poker_AB")));
  EXPECT_FALSE(fs::exists(root / "persistent/Poker_AB.staging"));

  // And once more: installed and current, nothing of it fetched.
  const Ran again = Shell(RunCommand(sound.Port(), "--virtual-clock --seconds 60") + " < /dev/null");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Has(again, "Hall.GameMain: Poker is no_update")) << again.output;
  EXPECT_TRUE(Has(again, "Poker.GameMain: Poker/Textures/table.png is a 64x32 picture")) << again.output;
  EXPECT_FALSE(Has(again, "downloading Poker")) << again.output;
}

TEST_F(SubgameResumeTest, ASubgameFileDeletedOrDamagedBetweenRunsIsFetchedAgainAndTheTableStillOpens) {
  Serve sound(root / "server");
  ASSERT_GT(sound.Port(), 0);
  const Ran first = Shell(RunCommand(sound.Port(), "--virtual-clock --seconds 60") + " < /dev/null");
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_TRUE(Has(first, "Poker.GameMain: Poker/Textures/table.png is a 64x32 picture")) << first.output;

  // Between two runs the picture's bundle goes: the lobby hears "new_version", and only it comes back.
  fs::remove(Installed("poker/textures.assetbundle"));
  const Ran deleted = Shell(RunCommand(sound.Port(), "--virtual-clock --seconds 60") + " < /dev/null");
  ASSERT_EQ(deleted.status, 0) << deleted.output;
  EXPECT_TRUE(Has(deleted, "Hall.GameMain: Poker is new_version")) << deleted.output;
  EXPECT_TRUE(Has(deleted, "Poker.GameMain: Poker/Textures/table.png is a 64x32 picture")) << deleted.output;
  std::string served = Text(root / "serve.log");
  EXPECT_EQ(Count(served, kRemote + "poker/textures.assetbundle"), 2) << served;
  EXPECT_EQ(Count(served, kRemote + "poker/lua.assetbundle"), 1) << served;

  // The rules' bundle changes on the disk, same size: the entry refuses it with the reason, drops
  // it, and the lobby's second ask fetches it before the table opens.
  const fs::path texts = Installed("poker/texts.assetbundle");
  std::vector<uint8_t> bytes = testing::ReadFile(texts);
  bytes[bytes.size() / 2] ^= 0x5a;
  testing::WriteFile(texts, bytes);
  const Ran damaged = Shell(RunCommand(sound.Port(), "--virtual-clock --seconds 60") + " < /dev/null");
  ASSERT_EQ(damaged.status, 0) << damaged.output;
  EXPECT_TRUE(Has(damaged, "Hall.GameMain: Poker could not be entered: bundle(s) damaged or missing on the device: "
                           "poker/texts.assetbundle")) << damaged.output;
  EXPECT_TRUE(Has(damaged, "Poker_AB/poker/texts.assetbundle is damaged")) << damaged.output;
  EXPECT_TRUE(Has(damaged, "Poker.GameMain: Poker/Texts/rules.txt is \"Poker rules:")) << damaged.output;
  served = Text(root / "serve.log");
  EXPECT_EQ(Count(served, kRemote + "poker/texts.assetbundle"), 2) << served;
  EXPECT_EQ(Count(served, kRemote + "poker/lua.assetbundle"), 1) << served;
}

}  // namespace
}  // namespace quill
