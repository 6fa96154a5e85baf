/*
 * Runs the version comparison over a table of source and target strings, checking both the answer
 * and whether an error was logged. The log is reset before each pair, so its size belongs to that
 * pair alone.
 */
#include <gtest/gtest.h>

#include "foundation/Logger.h"
#include "startup/BuildUtils.h"

namespace quill {
namespace {

// Fields compare as numbers, so 1.10.0 is newer than 1.9.9. A fourth field is ignored even when it
// is no number, fewer than three fields give false without an error, and an unreadable or
// overflowing field gives false with one.
TEST(BuildUtilsTest, ComparesTheFirstThreeFieldsAsNumbers) {
  struct Case {
    const char* source;
    const char* target;
    bool newer;
    bool logged;
  } cases[] = {
      {"1.2.3", "1.2.4", true, false},     {"1.2.4", "1.2.3", false, false},
      {"1.2.3", "1.2.3", false, false},    {"1.9.9", "1.10.0", true, false},
      {"1.2.3", "2.0.0", true, false},     {"2.0.0", "1.9.9", false, false},
      {"1.2.9", "1.3.0", true, false},     {"1.2", "1.3.0", false, false},
      {"1.2.3", "1.3", false, false},      {"1.2.3.99", "1.2.4", true, false},
      {"1.2.3", "1.2.3.1", false, false},  {"1.2.3.x", "1.2.4.y", true, false},
      {"1.2.a", "1.2.4", false, true},     {"1..3", "1.2.3", false, true},
      {"1.2.3", "1.2.4\n", true, false},   {" 1.2.3", "+1.2.4", true, false},
      {"1.2.3", "1.2.99999999999", false, true}, {"1.2.-1", "1.2.0", true, false},
  };
  for (const auto& c : cases) {
    LoggerInspection::Reset();
    EXPECT_EQ(BuildUtils::CheckIsNewVersion(c.source, c.target), c.newer)
        << c.source << " -> " << c.target;
    EXPECT_EQ(LoggerInspection::ErrorList().size(), c.logged ? 1u : 0u) << c.source;
  }
  BuildUtils::CheckIsNewVersion("1.2.a", "1.2.4");
  EXPECT_NE(LoggerInspection::ErrorList().back().find(
                "parse version error. clientversion: 1.2.a serverversion: 1.2.4\n "),
            std::string::npos);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
