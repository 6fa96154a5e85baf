// `quill serve` against hostile clients over real sockets: request heads that trickle or never
// end, bodies a static server never needs, crowds of connections, and paths that try to leave the
// served folder. Every wait below is a bound on a failure, never the measure of a pass.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/QuillProcess.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One raw TCP connection to the server, written and read byte for byte as the test decides.
class Peer {
 public:
  explicit Peer(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Peer() {
    if (fd_ >= 0) ::close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool Connected() const { return fd_ >= 0; }

  // False once the server has closed or reset the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
  }

  // What arrives until `text` has arrived (true) or the connection ends or `limit` passes (false).
  bool ReadUntil(const std::string& text, std::chrono::milliseconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    while (received_.find(text) == std::string::npos) {
      if (!ReadSome(deadline)) return false;
    }
    return true;
  }

  // Everything until the server closes the connection; false when it is still open after `limit`.
  bool ReadToEnd(std::chrono::milliseconds limit = 30s) {
    const auto deadline = Clock::now() + limit;
    while (ReadSome(deadline)) {
    }
    return ended_;
  }

  // True while the server keeps the connection open (it has neither closed nor reset it).
  bool StillOpen() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 0) == 0) return true;
    char byte;
    const ssize_t got = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got > 0 || (got < 0 && errno == EAGAIN);
  }

  const std::string& Received() const { return received_; }

 private:
  // Reads what comes before `deadline`; false at the end of the connection or at the deadline.
  bool ReadSome(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[16384];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    received_.append(buffer, static_cast<size_t>(got));
    return true;
  }

  int fd_;
  std::string received_;
  bool ended_ = false;
};

std::string StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? answer.substr(9, 3) : "(no answer: " + answer.substr(0, 40) + ")";
}

class ServeHostileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::WriteFile(root / "site/a.txt", "the a file");
    testing::WriteFile(root / "site/sub/b.txt", "the b file");
    testing::WriteFile(root / "outside/secret.txt", "a secret");
  }

  // GET `path` on a fresh connection with the library's client; -1 when no answer came.
  static int Get(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(60, 0);
    const auto answer = client.Get(path.c_str());
    return answer ? answer->status : -1;
  }

  fs::path root;
};

// A head that trickles in is answered 408 and the connection closed once the read timeout has
// passed, however steadily its bytes come; a connection that sends nothing is closed silently.
TEST_F(ServeHostileClientTest, AHeadThatDoesNotArriveInTimeIsDropped) {
  testing::Serve serve(root / "site", {"--read-timeout", "0.5"});
  ASSERT_GT(serve.Port(), 0);

  Peer silent(serve.Port());
  Peer trickling(serve.Port());
  ASSERT_TRUE(trickling.Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n"));
  // A byte every 50 ms: far more often than any per-read timeout, never a whole head.
  bool answered = false;
  for (int i = 0; i < 1200 && !answered; ++i) {
    trickling.Send("X");
    answered = trickling.ReadUntil("\r\n\r\n", 50ms);
  }
  ASSERT_TRUE(answered) << "the trickling head was never dropped";
  EXPECT_EQ(StatusOf(trickling.Received()), "408");
  EXPECT_TRUE(trickling.ReadToEnd());
  EXPECT_TRUE(silent.ReadToEnd());
  EXPECT_EQ(silent.Received(), "");
  EXPECT_EQ(Get(serve.Port(), "/a.txt"), 200);
}

// Neither a crowd of trickling heads nor a crowd of keep-alive clients that keep asking holds back
// a newcomer, and the crowd is still connected when the newcomer has its answer.
TEST_F(ServeHostileClientTest, ACrowdOfSlowOrKeptAliveConnectionsStarvesNoOne) {
  struct Crowd {
    const char* what;
    const char* opening;  // sent once on each connection
    const char* repeat;   // sent on each connection while the newcomer waits
  };
  const Crowd crowds[] = {
      {"trickling heads", "GET /a.txt HTTP/1.1\r\nHost: x\r\n", "X"},
      {"keep-alive clients", "GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n", "GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n"},
  };
  for (const Crowd& crowd : crowds) {
    SCOPED_TRACE(crowd.what);
    testing::Serve serve(root / "site", {"--read-timeout", "600"});
    ASSERT_GT(serve.Port(), 0);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 100; ++i) {
      peers.push_back(std::make_unique<Peer>(serve.Port()));
      ASSERT_TRUE(peers.back()->Connected());
      ASSERT_TRUE(peers.back()->Send(crowd.opening));
    }
    auto newcomer = std::async(std::launch::async, [&] { return Get(serve.Port(), "/sub/b.txt"); });
    while (newcomer.wait_for(100ms) != std::future_status::ready) {
      for (auto& peer : peers) peer->Send(crowd.repeat);
    }
    EXPECT_EQ(newcomer.get(), 200);
    size_t open = 0;
    for (auto& peer : peers) open += peer->StillOpen();
    EXPECT_EQ(open, peers.size());
  }
}

// At the connection limit an idle keep-alive connection makes room for a newcomer; when every
// connection is busy, the newcomer is refused (after a brief wait for room) and the others keep
// their place.
TEST_F(ServeHostileClientTest, AtTheConnectionLimitIdleConnectionsMakeRoomAndBusyOnesKeepIt) {
  testing::Serve serve(root / "site",
                       {"--max-connections", "4", "--read-timeout", "600", "--keep-alive", "600"});
  ASSERT_GT(serve.Port(), 0);
  std::vector<std::unique_ptr<Peer>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<Peer>(serve.Port()));
    ASSERT_TRUE(idle.back()->Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(idle.back()->ReadUntil("the a file"));
  }
  EXPECT_EQ(Get(serve.Port(), "/a.txt"), 200);
  const auto closedIdle = [&] {
    return std::count_if(idle.begin(), idle.end(), [](auto& peer) { return !peer->StillOpen(); });
  };
  for (int i = 0; i < 3000 && closedIdle() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(closedIdle(), 1) << "one idle connection made room";

  std::vector<std::unique_ptr<Peer>> busy;
  for (int i = 0; i < 4; ++i) {
    busy.push_back(std::make_unique<Peer>(serve.Port()));
    ASSERT_TRUE(busy.back()->Send("GET /a.txt HTTP/1.1\r\n"));
  }
  Peer refused(serve.Port());
  EXPECT_TRUE(refused.ReadToEnd());
  EXPECT_EQ(StatusOf(refused.Received()), "503");
  for (auto& peer : busy) EXPECT_TRUE(peer->StillOpen());
  // A busy one that finishes its head is served.
  ASSERT_TRUE(busy.back()->Send("Host: x\r\n\r\n"));
  EXPECT_TRUE(busy.back()->ReadUntil("the a file"));
}

// Heads past the limits are answered 431 and closed without being held; heads within them are
// served, and the server goes on serving after every refusal.
TEST_F(ServeHostileClientTest, HeadsPastTheLimitsAre431) {
  testing::Serve serve(root / "site");
  ASSERT_GT(serve.Port(), 0);
  const auto lines = [](int count, size_t size) {
    std::string head;
    for (int i = 0; i < count; ++i) head += "X-" + std::to_string(i) + ": " + std::string(size, 'v') + "\r\n";
    return head;
  };
  struct Case {
    const char* what;
    std::string headers;
    std::string status;
  };
  const Case cases[] = {
      {"100 header lines", lines(99, 10), "200"},  // and Host
      {"101 header lines", lines(100, 10), "431"},
      {"a million header lines", lines(1000000, 1), "431"},
      {"one 9 KiB line", lines(1, 9 * 1024), "431"},
      {"20 lines of 2 KiB", lines(20, 2048), "431"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(serve.Port());
    // The server may stop reading and close before the client is done sending.
    peer.Send("GET /a.txt HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n");
    ASSERT_TRUE(peer.ReadUntil("\r\n\r\n"));
    EXPECT_EQ(StatusOf(peer.Received()), c.status);
    if (c.status != "200") {
      EXPECT_TRUE(peer.ReadToEnd());
    }
  }
  EXPECT_EQ(Get(serve.Port(), "/a.txt"), 200);
}

// A static server takes no request body: one announced is refused with 413 before any of it is
// read (the connection then closes, as the body would follow), and other methods with 405.
TEST_F(ServeHostileClientTest, RequestBodiesAndOtherMethodsAreRefused) {
  testing::Serve serve(root / "site");
  ASSERT_GT(serve.Port(), 0);
  struct Case {
    const char* what;
    std::string request;
    std::string status;
    bool closes;
  };
  const Case cases[] = {
      {"a gigabyte POST", "POST /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000000\r\n\r\n", "413", true},
      {"a chunked POST", "POST /a.txt HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n", "413", true},
      {"a GET with a body", "GET /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "413", true},
      {"a body awaiting 100-continue",
       "PUT /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\nExpect: 100-continue\r\n\r\n", "413", true},
      {"a DELETE", "DELETE /a.txt HTTP/1.1\r\nHost: x\r\n\r\n", "405", false},
      {"a GET with an empty body", "GET /a.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "200", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(serve.Port());
    ASSERT_TRUE(peer.Send(c.request));
    ASSERT_TRUE(peer.ReadUntil("\r\n\r\n"));
    EXPECT_EQ(StatusOf(peer.Received()), c.status);
    if (c.closes) {
      EXPECT_TRUE(peer.ReadToEnd());
    } else {
      EXPECT_TRUE(peer.StillOpen());
    }
  }
}

// Only regular files inside the folder are served: no way out through a link, an encoded dot
// segment or a cut-off name, no directory, no listing; the fault injector, which reads the files
// it damages itself, reads no other. A link that stays inside is followed; HEAD and ranges work.
TEST_F(ServeHostileClientTest, OnlyRegularFilesInsideTheFolderAreServed) {
  fs::create_symlink(root / "outside/secret.txt", root / "site/secret.txt");
  fs::create_directory_symlink(root / "outside", root / "site/out");
  fs::create_symlink("sub/b.txt", root / "site/b-link.txt");
  // A rule that makes the injector read every file asked for (the offset is past them all).
  testing::WriteFile(root / "faults.json", R"([{"path": "*", "corrupt": [1000000]}])");
  struct Case {
    const char* target;  // as sent on the request line
    std::string status;
  };
  const Case cases[] = {
      {"/a.txt", "200"},
      {"/a.txt?v=2", "200"},
      {"/b-link.txt", "200"},
      {"/secret.txt", "404"},
      {"/out/secret.txt", "404"},
      {"/a.txt%00.png", "400"},
      {"/sub%5C..%5Ca.txt", "400"},
      {"/sub/%2E%2E/a.txt", "400"},
      {"/sub/../../outside/secret.txt", "400"},
      {"/sub", "404"},
      {"/sub/", "404"},
      {"/missing.txt", "404"},
  };
  for (const std::vector<std::string>& extra : {std::vector<std::string>{},
                                                std::vector<std::string>{"--faults", (root / "faults.json").string()}}) {
    SCOPED_TRACE(extra.empty() ? "no faults" : "a fault on every file");
    testing::Serve serve(root / "site", extra);
    ASSERT_GT(serve.Port(), 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target);
      Peer peer(serve.Port());
      ASSERT_TRUE(peer.Send(std::string("GET ") + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
      EXPECT_TRUE(peer.ReadToEnd());
      EXPECT_EQ(StatusOf(peer.Received()), c.status);
      EXPECT_EQ(peer.Received().find("a secret"), std::string::npos);
    }
  }
  testing::Serve serve(root / "site");
  ASSERT_GT(serve.Port(), 0);
  Peer head(serve.Port());
  ASSERT_TRUE(head.Send("HEAD /sub/b.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_TRUE(head.ReadToEnd());
  EXPECT_NE(head.Received().find("Content-Length: 10\r\n"), std::string::npos) << head.Received();
  EXPECT_EQ(head.Received().find("the b file"), std::string::npos);
  Peer range(serve.Port());
  ASSERT_TRUE(range.Send("GET /sub/b.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=4-4\r\nConnection: close\r\n\r\n"));
  EXPECT_TRUE(range.ReadToEnd());
  EXPECT_EQ(StatusOf(range.Received()), "206");
  EXPECT_TRUE(range.Received().ends_with("\r\n\r\nb")) << range.Received();
}

}  // namespace
}  // namespace quill
