/*
 * Checks how URLSetting builds its start-up roots, moves to the next root on a failure, and tells
 * an absent runtime address from an empty one. The settings are static and outlive a test, so the
 * tests that depend on the runtime addresses reset them before they start and again when they end.
 * The failover test is one long sequence in which each step starts from the root the step before
 * left current.
 */
#include <gtest/gtest.h>

#include "endpoints/URLSetting.h"

namespace quill {
namespace {

// A host gets the https scheme and the fixed path around it. A development root is taken whole in
// place of the host, with the closing slash added only when it is absent.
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
    URLSetting::ConfigureStartUpUrl(c.host, c.developmentRoot);
    EXPECT_EQ(URLSetting::START_UP_URL(), c.expected);
  }
}

TEST(URLSettingTest, SeveralRootsAreTriedInOrderUntilEachHasFailed) {
  URLSetting::ResetRuntimeAddresses();
  URLSetting::ConfigureStartUpUrls({"a.example.com", "", "b.example.com"});
  // The empty host is skipped, so three entries give two roots.
  EXPECT_EQ(URLSetting::StartUpUrls(), (std::vector<std::string>{"https://a.example.com/tomb-lark/resupdate/",
                                                                 "https://b.example.com/tomb-lark/resupdate/"}));
  const std::string a = "https://a.example.com/tomb-lark/resupdate/";
  const std::string b = "https://b.example.com/tomb-lark/resupdate/";
  URLSetting::SERVER_RESOURCE_URL = a + "Android/";
  // A fails: B; B fails too: every root has, so A again and the dialog.
  EXPECT_TRUE(URLSetting::NextStartUpUrl());
  EXPECT_EQ(URLSetting::START_UP_URL(), b);
  EXPECT_EQ(URLSetting::SERVER_RESOURCE_URL, b + "Android/");  // the resources follow the root
  // False still moves the address: the list wraps round to the first root, and the resource
  // address goes with it.
  EXPECT_FALSE(URLSetting::NextStartUpUrl());
  EXPECT_EQ(URLSetting::START_UP_URL(), a);
  EXPECT_EQ(URLSetting::SERVER_RESOURCE_URL, a + "Android/");
  // After a success at B, a failure there tries A, and one more failure is the dialog.
  EXPECT_TRUE(URLSetting::NextStartUpUrl());
  // Success makes B the new starting point, so A counts as untried again. Without this call the
  // next failure would return false, as it did above.
  URLSetting::StartUpUrlSucceeded();
  EXPECT_TRUE(URLSetting::NextStartUpUrl());
  EXPECT_EQ(URLSetting::START_UP_URL(), a);
  EXPECT_FALSE(URLSetting::NextStartUpUrl());

  // Development roots win over hosts; one root alone never moves.
  URLSetting::ConfigureStartUpUrls({"a.example.com"}, {"http://127.0.0.1:8080/x"});
  EXPECT_EQ(URLSetting::StartUpUrls(), (std::vector<std::string>{"http://127.0.0.1:8080/x/"}));
  EXPECT_FALSE(URLSetting::NextStartUpUrl());
  EXPECT_EQ(URLSetting::START_UP_URL(), "http://127.0.0.1:8080/x/");
  URLSetting::ResetRuntimeAddresses();
}

TEST(URLSettingTest, RuntimeAddressesStartAbsentAndTakeEmptyValues) {
  URLSetting::ResetRuntimeAddresses();
  EXPECT_FALSE(URLSetting::SERVER_RESOURCE_URL.has_value());
  EXPECT_FALSE(URLSetting::REPORT_ERROR_URL.has_value());
  URLSetting::REPORT_ERROR_URL = "";
  // Present but empty is a state of its own, distinct from never set.
  EXPECT_TRUE(URLSetting::REPORT_ERROR_URL.has_value());
  EXPECT_EQ(*URLSetting::REPORT_ERROR_URL, "");
  URLSetting::ResetRuntimeAddresses();
}

}  // namespace
}  // namespace quill
