/*
 * Checks how the start-up root address is put together and how the optional runtime addresses tell
 * absent from empty; both are static state of URLSetting, so what one test sets outlives it unless
 * it is reset.
 */
#include <gtest/gtest.h>

#include "startup/URLSetting.h"

namespace quill {
namespace {

TEST(URLSettingTest, TheRootComesFromTheHostOrAWholeDevelopmentRoot) {
  struct Case {
    const char* host;
    const char* developmentRoot;
    const char* expected;
  } cases[] = {
      {"cdn.example.com", "", "https://cdn.example.com/tomb-lark/resupdate/"},
      {"ignored", "http://127.0.0.1:8080/tomb-lark/resupdate/",
       "http://127.0.0.1:8080/tomb-lark/resupdate/"},
      {"ignored", "http://127.0.0.1:8080/tomb-lark/resupdate",
       "http://127.0.0.1:8080/tomb-lark/resupdate/"},
  };
  for (const auto& c : cases) {
    // A development root that is not empty replaces the host altogether and gains a closing slash
    // if it lacks one; with an empty one the root is https, the host and a fixed path.
    URLSetting::ConfigureStartUpUrl(c.host, c.developmentRoot);
    EXPECT_EQ(URLSetting::START_UP_URL(), c.expected);
  }
}

TEST(URLSettingTest, RuntimeAddressesStartAbsentAndTakeEmptyValues) {
  URLSetting::ResetRuntimeAddresses();
  EXPECT_FALSE(URLSetting::SERVER_RESOURCE_URL.has_value());
  EXPECT_FALSE(URLSetting::REPORT_ERROR_URL.has_value());
  URLSetting::REPORT_ERROR_URL = "";
  EXPECT_TRUE(URLSetting::REPORT_ERROR_URL.has_value());
  EXPECT_EQ(*URLSetting::REPORT_ERROR_URL, "");
  URLSetting::ResetRuntimeAddresses();
}

}  // namespace
}  // namespace quill
