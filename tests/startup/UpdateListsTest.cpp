/*
 * Checks how the text of a server list and of a size list becomes values the update can use. A
 * server list is parsed into an optional JSON object, its resource version is checked separately,
 * and applying it writes to the given versions and to the static addresses in URLSetting. A size
 * list is read line by line, and bad lines go to the shared error list. Tests that touch this
 * static state reset it before and after, so they do not depend on their order.
 */
#include <gtest/gtest.h>

#include "assetbundles/ServiceLimits.h"
#include "endpoints/URLSetting.h"
#include "foundation/Logger.h"
#include "startup/UpdateLists.h"

namespace quill {
namespace {

TEST(UpdateListsTest, TheServerListSetsVersionsAndEndpoints) {
  URLSetting::ResetRuntimeAddresses();
  ServerVersions versions{"1.0.0", "1.0.0"};
  auto list = ParseServerList(R"(  {"app_version":"1.3.0","res_version":7,"app_download":"",
      "logserver":"","verifying":"https://login/","games":[{"name":"Game1","res_version":"2"}]}
  )");
  ASSERT_TRUE(list.has_value());
  ApplyServerList(*list, versions);
  EXPECT_EQ(versions.appVersion, "1.3.0");
  // The list holds the number 7, not a string; it is stored as text.
  EXPECT_EQ(versions.resVersion, "7");
  EXPECT_FALSE(URLSetting::APP_DOWNLOAD_URL.has_value());  // empty: not taken
  EXPECT_EQ(URLSetting::REPORT_ERROR_URL, "");              // empty: taken
  EXPECT_EQ(URLSetting::LOGIN_URL, "https://login/");
  EXPECT_FALSE(URLSetting::SERVER_LIST_URL.has_value());

  ServerVersions unchanged{"1.0.0", "1.0.0"};
  ApplyServerList(*ParseServerList("{}"), unchanged);
  EXPECT_EQ(unchanged.appVersion, "1.0.0");
  // The last two are valid JSON, but an array and a string are no object and are refused too.
  for (const char* bad : {"", "   ", "not json", "[1,2]", "\"text\""}) {
    EXPECT_FALSE(ParseServerList(bad).has_value()) << bad;
  }
  URLSetting::ResetRuntimeAddresses();
}

TEST(UpdateListsTest, AServerListPastItsBoundsIsRefusedWithTheReason) {
  const struct {
    std::string body;
    std::string why;
  } cases[] = {
      {"not json", "not valid JSON"},
      {"[1,2]", "no JSON object"},
      {R"({"games": )" + std::string(100, '[') + std::string(100, ']') + "}", "JSON nested deeper than 64 levels"},
      {R"({"pad": ")" + std::string(kMaxServiceListBytes, ' ') + "\"}", "JSON larger than its limit of 1048576 bytes"},
  };
  // The nested case opens 100 arrays against a limit of 64, and the padded one passes the size
  // limit by the 11 characters around its spaces. The reasons are compared in full, so rewording
  // one breaks this test.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(ParseServerList(c.body, &why).has_value()) << c.why;
    EXPECT_EQ(why, c.why);
  }
}

TEST(UpdateListsTest, AResourceVersionMustBeOneSafePathComponent) {
  // A missing or empty version is no problem, and a number is accepted like a string.
  for (const char* good : {R"({})", R"({"res_version":""})", R"({"res_version":"1.0.1"})", R"({"res_version":7})"}) {
    EXPECT_FALSE(ServerListProblem(*ParseServerList(good)).has_value()) << good;
  }
  // In the last case JSON unescapes the doubled backslash, so the version checked contains a
  // single one.
  for (const char* bad : {R"({"res_version":"../1.0.1"})", R"({"res_version":"1.0/1"})", R"({"res_version":".."})",
                          R"({"res_version":"/1.0.1"})", R"({"res_version":"1\\0"})"}) {
    const auto problem = ServerListProblem(*ParseServerList(bad));
    ASSERT_TRUE(problem.has_value()) << bad;
    EXPECT_NE(problem->find("is no safe version text"), std::string::npos) << bad;
  }
}

TEST(UpdateListsTest, TheSizeListLogsBadLinesAndKeepsTheRest) {
  LoggerInspection::Reset();
  // Covers \r\n line ends, spaces around fields, a plus sign and an extra third field, all
  // accepted. Of the blank lines, only one is recorded as an error.
  const auto sizes = ReadSizeList(
      "\n hall/lua.assetbundle,120\r\n\r\nhall/ui.assetbundle, +30 ,extra\nno comma\n"
      "hall/bad.assetbundle,12kb\nui/login.bundle,-1\nhall/big.assetbundle,2147483648\n"
      "hall/huge.assetbundle,4294967297\n");
  EXPECT_EQ(sizes.at("hall/lua.assetbundle"), 120);
  EXPECT_EQ(sizes.at("hall/ui.assetbundle"), 30);
  EXPECT_EQ(sizes.at("hall/bad.assetbundle"), 0);
  EXPECT_EQ(sizes.at("hall/big.assetbundle"), int64_t{1} << 31);  // past 32-bit, within reason
  // A size that is no number keeps its entry with 0, while one out of range drops the entry: lua,
  // ui, bad and big remain.
  EXPECT_EQ(sizes.size(), 4u);
  const auto& errors = LoggerInspection::ErrorList();
  ASSERT_EQ(errors.size(), 5u);
  EXPECT_NE(errors[0].find("\n line empty! "), std::string::npos);
  EXPECT_NE(errors[1].find("\n line split err : no comma "), std::string::npos);
  EXPECT_NE(errors[2].find("\n size TryParse err : hall/bad.assetbundle,12kb "), std::string::npos);
  EXPECT_NE(errors[3].find("\n size out of range : ui/login.bundle,-1 "), std::string::npos);
  // 4294967297 is 2^32 + 1; cut to 32 bits it would pass as 1, so the range has to be checked on
  // the wider value.
  EXPECT_NE(errors[4].find("\n size out of range : hall/huge.assetbundle,4294967297 "), std::string::npos);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
