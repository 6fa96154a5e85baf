// The fault injector of `quill serve --faults`: rules files and what each fault does to real
// requests over loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform_bundle/Fixtures.h"
#include "serve/FaultRules.h"

namespace quill::app {
namespace {

namespace fs = std::filesystem;

// A rules file is taken whole or not at all: one bad rule gives no result and a message in
// `error`. The good text uses the object form with "rules", and the bare array further down is
// accepted as well.
TEST(FaultRules, ARulesFileIsReadWholeOrRefusedWithTheReason) {
  std::string error;
  auto rules = ParseFaultRules(R"({"rules": [
      {"path": "/a/*.bundle", "status": 503, "count": 2},
      {"path": "/b", "resetAfter": 10, "delay": 0.5},
      {"path": "/c", "stall": {"afterBytes": 4, "seconds": 1}, "corrupt": [1, 2]},
      {"path": "/d", "corrupt": true}]})", &error);
  // Fatal on purpose, since the lines below dereference `rules`.
  ASSERT_TRUE(rules) << error;
  ASSERT_EQ(rules->size(), 4u);
  EXPECT_EQ((*rules)[0].count, 2);
  EXPECT_EQ((*rules)[1].resetAfter, 10u);
  EXPECT_EQ((*rules)[2].stallAfter, 4u);
  EXPECT_TRUE((*rules)[3].corruptMiddle);
  EXPECT_TRUE(ParseFaultRules(R"([{"path": "/x", "status": 500}])", &error));
  for (const char* bad : {"", "{}", R"({"rules": 3})", R"([{"status": 500}])", R"([{"path": "/x", "stauts": 500}])",
                          R"([{"path": "/x", "status": 99}])", R"([{"path": "/x", "count": 0}])",
                          R"([{"path": "/x", "resetAfter": -1}])", R"([{"path": "/x", "corrupt": ["1"]}])"}) {
    // The string is shared by all the cases, so without this a message left by an earlier one
    // would pass for the reason of the current one.
    error.clear();
    EXPECT_FALSE(ParseFaultRules(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(FaultRules, PathsMatchExactlyOrWithStars) {
  EXPECT_TRUE(FaultPathMatches("/a/b", "/a/b"));
  EXPECT_FALSE(FaultPathMatches("/a/b", "/a/bc"));
  EXPECT_TRUE(FaultPathMatches("/Android/Hall/*/hall/*.assetbundle", "/Android/Hall/1.0.1/hall/ui/login.assetbundle"));
  EXPECT_FALSE(FaultPathMatches("/Android/Hall/*/Hall_AB", "/Android/Poker/1.0.1/Hall_AB"));
  EXPECT_TRUE(FaultPathMatches("*", "/anything"));
  EXPECT_TRUE(FaultPathMatches("*.json", "/version/version_android_1.0.0.json"));
}

// Serves a folder with one known file over loopback, with the injector asked before the file
// handler on each request.
class FaultServer : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // 64 bytes running through the alphabet: offset 0 is 'a', 10 is 'k', 63 is 'l'. The tests rely
    // on the length being above 16 and below 999.
    for (int i = 0; i < 64; ++i) body += static_cast<char>('a' + i % 26);
    testing::WriteFile(root / "file.bin", body);
    injector = std::make_unique<FaultInjector>(root);
    server.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) { return injector->Apply(q, r); });
    server.set_mount_point("/", root.string());
    // Binding comes before the thread starts, so `port` is set before any test reads it.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The join comes last: it returns once the server has stopped listening, and destroying a thread
  // that is still joinable would end the process.
  void TearDown() override {
    injector->Stop();
    server.stop();
    thread.join();
  }
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    return client.Get(path);
  }
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to end
  // the test too.
  void Rule(const std::string& json) {
    std::string error;
    auto rules = ParseFaultRules(json, &error);
    ASSERT_TRUE(rules) << error;
    for (auto& rule : *rules) injector->Add(std::move(rule));
  }

  fs::path root;
  std::string body;
  std::unique_ptr<FaultInjector> injector;
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

TEST_F(FaultServer, EachFaultChangesTheAnswerForItsCountOfRequests) {
  ASSERT_NO_FATAL_FAILURE(Rule(R"([{"path": "/file.bin", "status": 503, "count": 2}])"));
  for (int i = 0; i < 2; ++i) {
    auto r = Get("/file.bin");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
  }
  auto served = Get("/file.bin");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->status, 200);
  EXPECT_EQ(served->body, body);
  // Corrupted bytes: the length stays, the named offsets flip.
  injector->Clear();
  // Offset 999 lies past the 64-byte body and must change nothing. At offset 0 'a' (0x61) turns
  // into 0x9E.
  ASSERT_NO_FATAL_FAILURE(Rule(R"([{"path": "/file.bin", "corrupt": [0, 10, 999]}])"));
  auto corrupt = Get("/file.bin");
  ASSERT_TRUE(corrupt);
  ASSERT_EQ(corrupt->body.size(), body.size());
  std::string expected = body;
  expected[0] = static_cast<char>(expected[0] ^ 0xFF);
  expected[10] = static_cast<char>(expected[10] ^ 0xFF);
  EXPECT_EQ(corrupt->body, expected);
  // A reset after 16 bytes: the client never gets the announced length.
  injector->Clear();
  ASSERT_NO_FATAL_FAILURE(Rule(R"([{"path": "/*.bin", "resetAfter": 16}])"));
  auto cut = Get("/file.bin");
  EXPECT_TRUE(!cut || cut->body.size() < body.size());
  // A stall past the client's read timeout fails the request; the rest of the folder is untouched.
  injector->Clear();
  ASSERT_NO_FATAL_FAILURE(Rule(R"([{"path": "/file.bin", "stall": {"afterBytes": 8, "seconds": 30}}])"));
  // A client of its own, because Get() sets no read timeout; 200 ms runs out long before the 30 s
  // stall.
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(std::chrono::milliseconds(200));
  auto stalled = client.Get("/file.bin");
  EXPECT_TRUE(!stalled || stalled->body.size() < body.size());
  // No rule names this path, so the plain 404 of the mounted folder comes through.
  EXPECT_EQ(Get("/missing.bin")->status, 404);
}

}  // namespace
}  // namespace quill::app
