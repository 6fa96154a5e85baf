// Web requests against real local HTTP and HTTPS servers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/WebRequest.h"
#include "platform_web/SelfSignedCert.h"
#include "platform_web/TestServer.h"
#include "platform_web/WaitDone.h"

namespace quill::platform {
namespace {

using testing::PatternByte;
using testing::TestServer;
using testing::WaitDone;
using testing::WaitFor;

std::string BodyOf(const WebRequest& r) { return std::string(r.Text()); }

// Gives each test a server of its own and puts the web settings back afterwards. The settings
// belong to WebRequest as a whole and not to one request, so a test that changed them would
// otherwise affect the next one in the same process. TearDown runs before server_ is destroyed, so
// the worker is gone by the time the server stops.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = WebRequest::Settings(); }
  // Stopping the worker closes its kept-alive connections, so the server stops at once.
  void TearDown() override {
    WebRequest::Configure(saved_);
    WebRequest::Shutdown();
  }

  TestServer server_;
  WebSettings saved_;
};

// One row of the table below. The error is compared by its start because its tail may hold system
// text that varies.
struct Outcome {
  std::string location;  // a path on the test server, or a whole URL
  std::string error;     // expected start of the error; empty: success
  long status;
  std::string body;      // expected body; "*": not checked
};

// An HTTP error status still delivers its body, while a transfer cut short reports an error
// although its status is 200. When no connection is made, the status is 0 and the body empty.
TEST_F(WebRequestTest, GetOutcomes) {
  const std::vector<Outcome> cases = {
      {"/hello", "", 200, "hello"},
      {"/redirect", "", 200, "hello"},
      {"/status/404", "HTTP 404", 404, "status 404"},
      {"/status/500", "HTTP 500", 500, "status 500"},
      {"/cut", "transfer cut short: received 500 of 1000 bytes", 200, "*"},
      {"http://127.0.0.1:1/x", "cannot reach host 127.0.0.1: ", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    const auto url = c.location.starts_with("/") ? server_.Url(c.location) : c.location;
    WebRequest request = WebRequest::Get(url);
    ASSERT_TRUE(WaitDone(request));
    // Success needs its own comparison: an empty prefix matches every string, so starts_with alone
    // would accept any error here.
    if (c.error.empty()) {
      EXPECT_EQ(request.Error(), "");
    } else {
      EXPECT_TRUE(request.Error().starts_with(c.error)) << request.Error();
    }
    EXPECT_EQ(request.StatusCode(), c.status);
    if (c.body != "*") {
      EXPECT_EQ(BodyOf(request), c.body);
    }
    // Progress ends at 1 for failed requests too, so it shows that a request is over and not that
    // it succeeded.
    EXPECT_EQ(request.Progress(), 1.0f);
  }
}

TEST_F(WebRequestTest, HeadersAreTheFinalResponsesAfterARedirect) {
  WebRequest request = WebRequest::Get(server_.Url("/redirect"));
  ASSERT_TRUE(WaitDone(request));
  // The lower-case name finds the header sent as X-Test, so the lookup ignores case. X-Hop came
  // with the 302 alone and has to be gone, and the length 5 is that of "hello", the final body.
  EXPECT_EQ(FindHeader(request.ResponseHeaders(), "x-test"), "yes");
  EXPECT_EQ(FindHeader(request.ResponseHeaders(), "X-Hop"), std::nullopt);
  EXPECT_EQ(FindHeader(request.ResponseHeaders(), "Content-Length"), "5");
}

TEST_F(WebRequestTest, PostsSendTheBodyAndHeaders) {
  struct Case {
    const char* name;
    WebRequest request;
    std::string body;
    std::string contentType;
  };
  // The explicit length keeps the zero byte and what follows it; without it the string would end
  // after "a". The 0xff byte is not valid UTF-8, so the body must pass through as raw bytes.
  const std::string binary("a\0b\xff", 4);
  // The three requests start while the table is built and may overlap. The raw one names no
  // content type and gets application/octet-stream. In the form, the space becomes %20, the & and
  // = inside a value become %26 and %3D, ü becomes its two UTF-8 bytes %C3%BC, and an empty value
  // keeps its equals sign.
  Case cases[] = {
      {"raw", WebRequest::Post(server_.Url("/echo"), binary, {{{"X-Custom", "42"}}, 0}), binary,
       "application/octet-stream"},
      {"json", WebRequest::Post(server_.Url("/echo"), "{}", {{{"Content-Type", "application/json"}}, 0}),
       "{}", "application/json"},
      {"form", WebRequest::PostForm(server_.Url("/echo"), {{"a b", "1&2=3"}, {"ü", ""}}),
       "a%20b=1%262%3D3&%C3%BC=", "application/x-www-form-urlencoded"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitDone(c.request));
    EXPECT_EQ(c.request.Error(), "");
    EXPECT_EQ(BodyOf(c.request), c.body);
    EXPECT_EQ(FindHeader(c.request.ResponseHeaders(), "X-Got-Content-Type"), c.contentType);
  }
  EXPECT_EQ(FindHeader(cases[0].request.ResponseHeaders(), "X-Got-Custom"), "42");
}

TEST_F(WebRequestTest, ProgressGrowsToOne) {
  WebRequest request = WebRequest::Get(server_.Url("/slow"));
  std::vector<float> seen;
  // The predicate doubles as a sampler: it records the progress at each poll, about once a
  // millisecond, against pieces that come 20 ms apart.
  ASSERT_TRUE(WaitFor([&] {
    seen.push_back(request.Progress());
    return request.IsDone();
  }));
  EXPECT_EQ(request.Error(), "");
  ASSERT_EQ(request.Bytes().size(), 16u * 16384u);
  // A step of 4093 checks 65 of the 262144 bytes, about four in each piece. As it does not divide
  // the piece size, the samples fall at shifting places within the pieces.
  for (size_t i = 0; i < request.Bytes().size(); i += 4093) {
    ASSERT_EQ(static_cast<char>(request.Bytes()[i]), PatternByte(i)) << "byte " << i;
  }
  // Equal neighbours count as sorted, which matters because many polls see no new data. The next
  // check rules out a jump straight from 0 to 1.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 1; }));
  EXPECT_EQ(seen.back(), 1.0f);
}

TEST_F(WebRequestTest, SlowTransfersFailAtTheirLimits) {
  struct Case {
    const char* name;
    int lowSpeedTime;
    double timeout;
    std::string error;
  };
  // /stall sends one byte and then falls silent, so either limit can end it. The first row allows
  // one silent second and passes no time limit; the second raises the silent time to 30 s so that
  // the 0.5 s limit is reached first.
  const Case cases[] = {
      {"low-speed limit", 1, 0, "transfer stalled: less than 1 byte(s)/s for 1 s"},
      {"request time limit", 30, 0.5, "timed out after 0.5 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from saved_ in each round keeps one row's values out of the next. The change is
    // made before Get() so that the new request runs under it.
    WebSettings settings = saved_;
    settings.lowSpeedTimeSeconds = c.lowSpeedTime;
    WebRequest::Configure(settings);
    WebRequest request = WebRequest::Get(server_.Url("/stall"), {{}, c.timeout});
    ASSERT_TRUE(WaitDone(request));
    EXPECT_TRUE(request.Error().starts_with(c.error)) << request.Error();
  }
}

TEST_F(WebRequestTest, DisposingMidTransferAbortsItAndFreesTheBody) {
  struct Case {
    const char* name;
    // Ends the request in one of two ways. The optional lets the destructor row destroy the
    // request while the test goes on.
    void (*end)(std::optional<WebRequest>&);
  };
  const Case cases[] = {
      {"Dispose", [](std::optional<WebRequest>& r) { r->Dispose(); }},
      {"destructor", [](std::optional<WebRequest>& r) { r.reset(); }},
  };
  int broken = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequestOptions unlimited;
    // /endless announces 2^40 bytes, which the default body limit would refuse at once. Lifting
    // the limit leaves the abort as the only thing that ends the transfer.
    unlimited.maxBodyBytes = -1;
    std::optional<WebRequest> request = WebRequest::Get(server_.Url("/endless"), unlimited);
    // Wait until data flows; otherwise the request might end before the server had begun to write,
    // and no broken stream would be counted.
    ASSERT_TRUE(WaitFor([&] { return request->Progress() > 0; }));
    c.end(request);
    // After the destructor row there is no object left to ask, so the server's count below is the
    // evidence for it.
    if (request) {
      EXPECT_TRUE(request->IsDone());
      EXPECT_EQ(request->Error(), "request disposed");
      EXPECT_TRUE(request->Bytes().empty());
    }
    ++broken;
    // The server notices a closed connection at one of its later writes, hence the wait. Its
    // counter runs on across the rows: 1 after the first, 2 after the second.
    EXPECT_TRUE(WaitFor([&] { return server_.BrokenStreams() == broken; }));
  }
}

// Five at a time, as the bundle code runs them (the test server's accept backlog is small too).
TEST_F(WebRequestTest, ConcurrentTransfersKeepTheirOwnBodies) {
  std::vector<size_t> sizes;
  std::vector<WebRequest> requests;
  for (size_t i = 0; i < 5; ++i) {
    // The sizes are 150000, 400007, 650014, 900021 and 1150028, all different, so a body handed to
    // the wrong request fails the size check.
    sizes.push_back(150000 + i * 250007);
    requests.push_back(WebRequest::Get(server_.Url("/bytes/" + std::to_string(sizes.back()))));
  }
  for (size_t i = 0; i < requests.size(); ++i) {
    ASSERT_TRUE(WaitDone(requests[i]));
    ASSERT_EQ(requests[i].Error(), "");
    const auto bytes = requests[i].Bytes();
    ASSERT_EQ(bytes.size(), sizes[i]);
    size_t b = 0;
    while (b < bytes.size() && static_cast<char>(bytes[b]) == PatternByte(b)) ++b;
    // The scan stops at the first wrong byte, so a failure reports its position once instead of an
    // error for every byte after it.
    EXPECT_EQ(b, bytes.size()) << "request " << i << " differs at this byte";
  }
}

TEST_F(WebRequestTest, TransfersBeyondTheWorkerLimitWaitUntilOneEnds) {
  WebSettings settings = saved_;
  // Has to be configured before the first Get(), as the four requests are created back to back.
  settings.maxNetworkTransfers = 2;
  WebRequest::Configure(settings);
  std::vector<WebRequest> requests;
  for (int i = 0; i < 4; ++i) requests.push_back(WebRequest::Get(server_.Url("/slow")));
  for (const auto& request : requests) {
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(request.Error(), "");
    EXPECT_EQ(request.Bytes().size(), 16u * 16384u);
  }
  // Two is checked exactly: more would break the limit, and fewer would mean that the transfers
  // ran one after another. The server takes the count, so it covers responses that were really
  // under way.
  EXPECT_EQ(server_.PeakSlowStreams(), 2);
}

TEST_F(WebRequestTest, ShutdownEndsRunningTransfersAndTheNextRequestRestartsTheWorker) {
  WebRequest stalled = WebRequest::Get(server_.Url("/stall"));
  // Progress above zero means the single byte of /stall has arrived, so the shutdown meets a
  // running transfer and not one still waiting to start.
  ASSERT_TRUE(WaitFor([&] { return stalled.Progress() > 0; }));
  WebRequest::Shutdown();
  // Checked without waiting: Shutdown() must have ended the request by the time it returns.
  ASSERT_TRUE(stalled.IsDone());
  EXPECT_EQ(stalled.Error(), "network stopped");

  WebRequest next = WebRequest::Get(server_.Url("/hello"));
  ASSERT_TRUE(WaitDone(next));
  EXPECT_EQ(BodyOf(next), "hello");
}

// The members are initialised in the order of their declaration, and that order matters: the
// settings are saved first, then the certificate files are made, and the HTTPS server reads those
// files last.
class WebTlsTest : public ::testing::Test {
 protected:
  // One a test: the tests run in parallel, each with certificates of its own.
  static std::filesystem::path Folder() {
    const char* tmp = std::getenv("QUILL_TEST_TMP");
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / ("web-tls-" + test);
  }
  void TearDown() override {
    WebRequest::Configure(saved_);
    WebRequest::Shutdown();
  }

  WebSettings saved_ = WebRequest::Settings();
  testing::CertFiles cert_ = testing::MakeSelfSignedCert(Folder());
  TestServer server_{cert_.certificate, cert_.privateKey};
};

TEST_F(WebTlsTest, VerifiesTheServerAgainstTheConfiguredAuthorities) {
  struct Case {
    const char* name;
    std::string caFile;
    std::string error;  // expected start; empty: success
  };
  // The certificate signs itself, so it can serve as its own authority in the first row. No public
  // authority vouches for it, so the second row has to fail during the handshake.
  const Case cases[] = {
      {"test CA file", cert_.certificate.string(), ""},
      {"system store", "", "TLS failure: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebSettings settings = saved_;
    settings.caFile = c.caFile;
    WebRequest::Configure(settings);
    WebRequest request = WebRequest::Get(server_.Url("/hello"));
    ASSERT_TRUE(WaitDone(request));
    EXPECT_TRUE(request.Error().starts_with(c.error)) << request.Error();
    // The prefix check above holds for any text when the expected error is empty, so it is the
    // body that proves the success row.
    if (c.error.empty()) {
      EXPECT_EQ(BodyOf(request), "hello");
    }
  }
}

// A request that began over TLS never goes on in plain text: a hijacked https address that
// redirects to http is refused, whatever the scheme of the request it reaches.
TEST_F(WebTlsTest, ARedirectFromHttpsToHttpIsRefused) {
  WebSettings settings = saved_;
  // Needed by the rows that should succeed over TLS; without it they would fail on the certificate
  // before the redirect rule came into play.
  settings.caFile = cert_.certificate.string();
  WebRequest::Configure(settings);
  TestServer plain;
  // The four rows are the four pairings of the two schemes. The step from https to http is the one
  // refused; going up from http to https is followed.
  const struct {
    std::string from;
    std::string to;
    std::string error;  // empty: followed to "hello"
  } cases[] = {
      {server_.Url("/redirect"), plain.Url("/hello"), "refused a redirect from https to http: " + plain.Url("/hello")},
      {server_.Url("/redirect"), server_.Url("/hello"), ""},
      {plain.Url("/redirect"), plain.Url("/hello"), ""},
      {plain.Url("/redirect"), server_.Url("/hello"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " to " + c.to);
    // The target goes into the query unescaped, which works because these addresses hold no & or
    // other character that would end the parameter.
    WebRequest request = WebRequest::Get(c.from + "?to=" + c.to);
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(request.Error(), c.error);
    // A refused redirect leaves the body empty, so nothing from the plain server reaches the
    // caller.
    EXPECT_EQ(BodyOf(request), c.error.empty() ? "hello" : "");
  }
  WebRequest::Shutdown();  // its connections closed before the plain server stops
}

}  // namespace
}  // namespace quill::platform
