// Header lines of a response as the web layer takes them, line ends included as the transfer hands
// them over. Seeds of the header-line fuzz target found the continuation cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/HttpHeaders.h"

namespace quill::platform {
namespace {

struct Case {
  const char* what;
  std::vector<std::string> lines;
  HttpHeaders expected;
};

TEST(HttpHeadersTest, LinesBecomeTrimmedHeadersAndAStatusLineStartsOver) {
  const std::vector<Case> cases = {
      {"name and value trimmed", {"Content-Type:  text/plain \r\n", "\r\n"}, {{"Content-Type", "text/plain"}}},
      {"no colon is ignored", {"garbage\r\n", "A: 1\r\n"}, {{"A", "1"}}},
      {"a redirect's headers are dropped", {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "HTTP/1.1 200 OK\r\n", "B: 2\r\n"}, {{"B", "2"}}},
      {"a folded value joins with one space", {"A: one\r\n", " \t two \r\n"}, {{"A", "one two"}}},
      {"a blank continuation adds nothing", {"A: one\r\n", " \r\n", "\t\r\n"}, {{"A", "one"}}},
      {"a continuation of an empty value", {"A:\r\n", "  two\r\n"}, {{"A", "two"}}},
      {"a continuation before any header", {" lost\r\n", "A: 1\r\n"}, {{"A", "1"}}},
  };
  for (const Case& c : cases) {
    HttpHeaders headers;
    for (const std::string& line : c.lines) TakeHeaderLine(headers, line);
    EXPECT_EQ(headers, c.expected) << c.what;
  }
  HttpHeaders headers = {{"A", "1"}};
  EXPECT_TRUE(TakeHeaderLine(headers, "HTTP/2 200\r\n"));
  EXPECT_FALSE(TakeHeaderLine(headers, "B: 2\r\n"));
}

}  // namespace
}  // namespace quill::platform
