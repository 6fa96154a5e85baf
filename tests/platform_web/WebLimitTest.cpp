// The per-request body limit (announced, streamed without a length, and read from a file) and the
// network-only option.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/web/WebRequest.h"
#include "platform_web/TestServer.h"
#include "platform_web/WaitDone.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using testing::WaitDone;

// /chunked: three pieces of 50 bytes, sent without a length. /forever: pieces of 64 KiB without a
// length until the client hangs up (or 1 GiB, so that a client without a limit ends too).
class ChunkedServer {
 public:
  ChunkedServer() {
    // One request per connection, so that no idle kept-alive connection occupies a server thread
    // when the server is stopped.
    server_.set_keep_alive_max_count(1);
    server_.Get("/forever", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream",
                                            [](size_t offset, httplib::DataSink& sink) {
                                              const std::string piece(64 << 10, 'f');
                                              // The offset counts the body bytes sent so far. At 1
                                              // GiB, after 16384 pieces, the provider returns
                                              // false and the connection is dropped without a
                                              // proper end of the body.
                                              return offset < (size_t{1} << 30) &&
                                                     sink.write(piece.data(), piece.size());
                                            });
    });
    server_.Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream",
                                            [](size_t offset, httplib::DataSink& sink) {
                                              // Calls at offsets 0, 50 and 100 send a piece each.
                                              // At 150, done() writes the closing chunk, which is
                                              // how the client learns that a body without a length
                                              // is complete.
                                              if (offset >= 150) {
                                                sink.done();
                                                return true;
                                              }
                                              const std::string piece(50, 'c');
                                              return sink.write(piece.data(), piece.size());
                                            });
    });
    // Binding comes before the thread starts, so Url() has its port and early connections wait in
    // the backlog.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ChunkedServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path = "/chunked") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(WebLimitTest, ABodyPastTheLimitEndsTheRequestWithoutABody) {
  testing::TestServer server;
  ChunkedServer chunked;
  const char* tmp = std::getenv("QUILL_TEST_TMP");
  const fs::path dir = fs::path(tmp != nullptr ? tmp : "/tmp") / "web-limits";
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file is complete before a
  // request reads it. The file's name is its size in bytes.
  std::ofstream(dir / "100", std::ios::binary) << std::string(100, 'f');
  std::ofstream(dir / "101", std::ios::binary) << std::string(101, 'f');

  const struct {
    std::string url;
    int64_t limit;
    bool tooLarge;
    size_t size;  // of the body when kept
  } cases[] = {
      {server.Url("/bytes/100"), 100, false, 100},
      {server.Url("/bytes/101"), 100, true, 0},        // announced
      {server.Url("/bytes/5000"), 0, false, 5000},     // no limit
      {chunked.Url(), 150, false, 150},
      {chunked.Url(), 120, true, 0},                   // found while streaming
      {"file://" + (dir / "100").string(), 100, false, 100},
      {(dir / "101").string(), 100, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " limit " + std::to_string(c.limit));
    WebRequestOptions options;
    options.maxBodyBytes = c.limit;
    WebRequest request = WebRequest::Get(c.url, options);
    ASSERT_TRUE(WaitDone(request));
    if (c.tooLarge) {
      EXPECT_EQ(request.Error(), "response too large: more than " + std::to_string(c.limit) + " bytes");
    } else {
      EXPECT_EQ(request.Error(), "");
    }
    // A request that went past its limit gives up what it had already received, so its size is 0
    // and not the part that fitted.
    EXPECT_EQ(request.Bytes().size(), c.size);
  }
  // There is no fixture to do this here. It must come before the two servers go out of scope, so
  // that the client's connections are closed when they stop.
  WebRequest::Shutdown();
}

// Endless bodies, announced and not, with no limit named by the caller.
TEST(WebLimitTest, ANetworkRequestThatNamesNoLimitEndsAtTheDefaultOne) {
  testing::TestServer server;
  ChunkedServer chunked;
  // The first body announces 2^40 bytes, so its length alone is over the limit. The second has no
  // length and has to be counted as it arrives, which takes more than 1024 pieces of 64 KiB.
  for (const std::string& url : {server.Url("/endless"), chunked.Url("/forever")}) {
    SCOPED_TRACE(url);
    WebRequest request = WebRequest::Get(url);
    ASSERT_TRUE(WaitDone(request));
    // The default is 64 MiB: 64 * 1024 * 1024 = 67108864.
    EXPECT_EQ(request.Error(), "response too large: more than 67108864 bytes");
    EXPECT_TRUE(request.Bytes().empty());
  }
  WebRequest::Shutdown();
}

TEST(WebLimitTest, NetworkOnlyRequestsRefuseLocalFiles) {
  testing::TestServer server;
  WebRequestOptions options;
  options.networkOnly = true;
  for (const std::string location : {"file:///etc/hostname", "/etc/hostname"}) {
    WebRequest refused = WebRequest::Get(location, options);
    // No wait comes before this check: the refusal has to be settled by the time Get() returns.
    EXPECT_TRUE(refused.IsDone());
    EXPECT_EQ(refused.Error(), "not an http or https address: " + location);
  }
  // The same options let an http address through, even one on the loopback interface, so the
  // option judges the scheme and not the host.
  WebRequest allowed = WebRequest::Get(server.Url("/hello"), options);
  ASSERT_TRUE(WaitDone(allowed));
  EXPECT_EQ(allowed.Text(), "hello");
  WebRequest::Shutdown();
}

}  // namespace
}  // namespace quill::platform
