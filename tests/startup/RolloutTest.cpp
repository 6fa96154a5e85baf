// The staged rollout and the halt flag of the server list, as the update check applies them.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "startup/Rollout.h"

namespace quill {
namespace {

// Each share is tried on 1000 device ids, so one percent stands for 10 devices and the tolerance
// of 30 for three percentage points: a share of 50 may take 470 to 530 devices.
TEST(RolloutTest, BucketsOfAThousandDevicesSplitWithinThreePercentOfTheShare) {
  for (const int percent : {1, 10, 25, 50, 90}) {
    int in = 0;
    for (int i = 0; i < 1000; ++i) {
      // A device is in when its bucket lies below the share, so a share of 10 takes buckets 0 to
      // 9, and a share of 25 keeps those and adds 10 to 24.
      if (RolloutBucket("device-" + std::to_string(i), "1.0.3") < percent) ++in;
    }
    EXPECT_NEAR(in, percent * 10, 30) << percent << " %";
  }
  // Stable for a device, and raising the share only adds devices.
  EXPECT_EQ(RolloutBucket("device-7", "1.0.3"), RolloutBucket("device-7", "1.0.3"));
  for (int i = 0; i < 1000; ++i) {
    const int bucket = RolloutBucket("device-" + std::to_string(i), "1.0.3");
    EXPECT_TRUE(bucket >= 0 && bucket < 100);
  }
}

TEST(RolloutTest, TheListChoosesTheVersionADeviceTakes) {
  // A device id inside a 50 % rollout of 1.0.3 and one outside it.
  std::string inside, outside;
  // Runs until both strings hold an id, which needs buckets on both sides of 50; a later id
  // overwrites an earlier one on the same side.
  for (int i = 0; inside.empty() || outside.empty(); ++i) {
    const std::string id = "device-" + std::to_string(i);
    (RolloutBucket(id, "1.0.3") < 50 ? inside : outside) = id;
  }
  const nlohmann::json rollout = {{"res_version", "1.0.2"}, {"rollout", {{"res_version", "1.0.3"}, {"percent", 50}}}};
  // A halt outranks a rollout and gives the running version, 1.0.1. A malformed rollout is dropped
  // whole: a percent of 101 is not cut down to 100, and the listed 1.0.2 stands.
  struct Case {
    const char* what;
    nlohmann::json list;
    std::string device;
    std::string want;
  } cases[] = {
      {"no rollout: the listed version", {{"res_version", "1.0.2"}}, inside, "1.0.2"},
      {"inside the rollout: the candidate", rollout, inside, "1.0.3"},
      {"outside the rollout: the listed version", rollout, outside, "1.0.2"},
      {"halted: stays on what it runs", {{"res_version", "1.0.2"}, {"halt", true}}, inside, "1.0.1"},
      {"halted rollout: stays", {{"res_version", "1.0.2"}, {"halt", true}, {"rollout", rollout["rollout"]}}, inside, "1.0.1"},
      {"halt false: ignored", {{"res_version", "1.0.2"}, {"halt", false}}, inside, "1.0.2"},
      {"a candidate path: ignored", {{"res_version", "1.0.2"}, {"rollout", {{"res_version", "../x"}, {"percent", 100}}}}, inside, "1.0.2"},
      {"a share past 100: ignored", {{"res_version", "1.0.2"}, {"rollout", {{"res_version", "1.0.3"}, {"percent", 101}}}}, inside, "1.0.2"},
      {"no share: ignored", {{"res_version", "1.0.2"}, {"rollout", {{"res_version", "1.0.3"}}}}, inside, "1.0.2"},
      {"not an object: ignored", {{"res_version", "1.0.2"}, {"rollout", "1.0.3"}}, inside, "1.0.2"},
  };
  for (const Case& c : cases) {
    // The list is const here, and the const operator[] of nlohmann::json needs the key to exist,
    // so each case must carry res_version, as a string.
    EXPECT_EQ(ChooseRolloutVersion(c.list, c.device, c.list["res_version"].get<std::string>(), "1.0.1"), c.want) << c.what;
  }
}

}  // namespace
}  // namespace quill
