// `quill run` against a service that answers what no sound service would: each answer is refused
// with its reason on the console, and the launch goes on to start the game on the update.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/QuillProcess.h"
#include "e2e/UpdateServer.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Quoted;
using testing::Ran;
using testing::Shell;

const std::string kRemoteConfig = "/remote_config.json";

class HostileAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string pack = QUILL_PACK_EXE;
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key");
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") +
                    " --res-version 1.0.0" + common)
                  .status,
              0);
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v2") + " --server-root " + Quoted(root / "server") +
                    " --res-version 1.0.1" + common)
                  .status,
              0);
    server = std::make_unique<testing::UpdateServer>(root / "server");
    testing::TrustDemoKey(root, "", R"(, "remoteConfig": {"url": ")" + server->Root() + kRemoteConfig.substr(1) + "\"}");
  }
  Ran Launch() {
    return Shell(std::string(QUILL_EXE) + " run --packaged-root " + Quoted(root / "package") + " --persistent-root " +
                 Quoted(root / "persistent") + " --cache " + Quoted(root / "cache") + " --update-root " +
                 server->Root() + " --network-dialog quit --virtual-clock --seconds 60");
  }

  fs::path root;
  std::unique_ptr<testing::UpdateServer> server;
};

TEST_F(HostileAnswersTest, ARemoteConfigurationNestedTooDeepIsRefusedAndTheGameStarts) {
  // 200 KB of brackets, as a hijacked edge could answer at every start.
  server->Serve(kRemoteConfig, "{\"k\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  const Ran ran = Launch();
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_TRUE(Has(ran, "remote config: the answer from " + server->Root() + "remote_config.json is refused: "
                       "JSON nested deeper than 64 levels"))
      << ran.output;
  EXPECT_TRUE(Has(ran, "Fetch encountered an error.")) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall.GameMain: content 1.0.1 is running (downloaded scripts)")) << ran.output;
}

TEST_F(HostileAnswersTest, ARemoteConfigurationThatNeverEndsIsCutAtItsLimitAndTheGameStarts) {
  server->Endless(kRemoteConfig);
  const Ran ran = Launch();
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_TRUE(Has(ran, "remote config: fetch failed: response too large: more than 1048576 bytes")) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall.GameMain: content 1.0.1 is running (downloaded scripts)")) << ran.output;
  // The shell hung up near its limit: what the server got out is its limit and the sockets' buffers.
  EXPECT_LT(server->EndlessBytesSent(), size_t{16} << 20);
}

}  // namespace
}  // namespace quill
