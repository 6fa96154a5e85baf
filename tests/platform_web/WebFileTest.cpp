// Web requests that read local files, and requests that cannot be made at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/web/WebRequest.h"
#include "platform_web/TestServer.h"
#include "platform_web/WaitDone.h"

namespace quill::platform {
namespace {

namespace fs = std::filesystem;
using testing::PatternByte;
using testing::WaitDone;

fs::path Folder() {
  const char* tmp = std::getenv("QUILL_TEST_TMP");
  return fs::path(tmp != nullptr ? tmp : "/tmp") / "web-files";
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before a request opens it.
void Write(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Larger than one read chunk, and not a multiple of it.
std::string BigContent() {
  // 3 << 20 is 3145728, so the content is 3145745 bytes long and its last 17 bytes need a short
  // read of their own.
  std::string content((3 << 20) + 17, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = PatternByte(i);
  return content;
}

TEST(WebFileTest, ReadsFilesByUrlAndByPath) {
  const fs::path dir = Folder();
  fs::create_directories(dir / "sub dir");
  const std::string big = BigContent();
  Write(dir / "plain.txt", "file body");
  Write(dir / "sub dir" / "big file.bin", big);
  // The hex escape ends at the "t", which is no hex digit, so the file holds the three bytes of a
  // UTF-8 byte order mark and four letters. Bytes() has to return all seven, Text() only the four.
  Write(dir / "bom.txt", "\xEF\xBB\xBFtext");
  const std::string root = dir.string();

  struct Case {
    std::string location;
    std::string bytes;
    std::string text;
  };
  // A file URL may name no host or localhost, and its spaces may be written as %20 or left as they
  // are. A bare absolute path works without any scheme.
  const std::vector<Case> cases = {
      {"file://" + root + "/plain.txt", "file body", "file body"},
      {"file://localhost" + root + "/plain.txt", "file body", "file body"},
      {root + "/plain.txt", "file body", "file body"},
      {"file://" + root + "/sub%20dir/big%20file.bin", big, big},
      {"file://" + root + "/sub dir/big file.bin", big, big},
      {root + "/sub dir/big file.bin", big, big},
      {root + "/bom.txt", "\xEF\xBB\xBFtext", "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    WebRequest request = WebRequest::Get(c.location);
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(request.Error(), "");
    const auto bytes = request.Bytes();
    // Comparing inside EXPECT_TRUE keeps a failure from printing three megabytes of content.
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == c.bytes);
    EXPECT_TRUE(request.Text() == c.text);
    EXPECT_EQ(request.Progress(), 1.0f);
  }
}

TEST(WebFileTest, UnreadableFilesSayWhich) {
  const fs::path dir = Folder();
  fs::create_directories(dir);
  const std::string root = dir.string();
  struct Case {
    std::string location;
    std::string error;
  };
  // The error names the decoded path, so "no%20such" in the URL comes back as "no such". The last
  // case asks for the folder itself, which exists but is no regular file.
  const std::vector<Case> cases = {
      {"file://" + root + "/absent.txt", "missing file: " + root + "/absent.txt"},
      {"file://" + root + "/no%20such/x", "missing file: " + root + "/no such/x"},
      {root + "/absent.txt", "missing file: " + root + "/absent.txt"},
      {root, "cannot read file " + root + ": not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    WebRequest request = WebRequest::Get(c.location);
    ASSERT_TRUE(WaitDone(request));
    EXPECT_EQ(request.Error(), c.error);
    EXPECT_TRUE(request.Bytes().empty());
  }
}

TEST(WebFileTest, RequestsThatCannotWorkAreDoneAtOnceWithAnError) {
  struct Case {
    const char* name;
    // A factory rather than a finished request, so that each request is made inside the loop,
    // under the trace that names its case.
    std::function<WebRequest()> make;
    std::string error;  // expected start
  };
  const std::vector<Case> cases = {
      {"empty", [] { return WebRequest::Get(""); }, "empty location"},
      {"other scheme", [] { return WebRequest::Get("ftp://host/x"); }, "unsupported location: "},
      {"relative path", [] { return WebRequest::Get("Hall_AB/Hall_AB"); },
       "unsupported location: "},
      {"no host", [] { return WebRequest::Get("http://"); }, "malformed URL: "},
      {"space in host", [] { return WebRequest::Get("http://a b/"); }, "malformed URL: "},
      {"remote file host", [] { return WebRequest::Get("file://elsewhere/etc/hosts"); },
       "malformed URL: "},
      {"encoded NUL", [] { return WebRequest::Get("file:///tmp/a%00b"); }, "malformed URL: "},
      {"header line break",
       [] { return WebRequest::Get("http://127.0.0.1/", {{{"X-A", "1\r\nX-B: 2"}}, 0}); },
       "invalid request header: X-A"},
      {"POST to a file", [] { return WebRequest::Post("/tmp/x", "body"); },
       "cannot POST to a file: /tmp/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebRequest request = c.make();
    // There is no WaitDone here on purpose: these locations and headers are rejected before Get or
    // Post returns, so the first poll must already see the end.
    EXPECT_TRUE(request.IsDone());
    EXPECT_TRUE(request.Error().starts_with(c.error)) << request.Error();
    EXPECT_EQ(request.Progress(), 1.0f);
  }
}

}  // namespace
}  // namespace quill::platform
