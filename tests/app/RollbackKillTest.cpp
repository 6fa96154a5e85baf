// Rollbacks that a kill cannot spoil, with real `quill run` processes. 1.0.1 starts on the device;
// 1.0.2 (without the texts bundle) raises in Start twice, so the next start rolls it back to 1.0.1.
// That start is killed with SIGKILL at each step of the rollback in turn (a fault point), and
// the start after it must run 1.0.1 whole: its scripts, its picture and its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/LaunchSafety.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Ran;
using testing::Text;

// Every step of a rollback, in order.
const std::vector<std::string> kRollbackSteps = {
    "rollback.marked-bad",     // the failed version is marked bad in the launch record
    "rollback.marked",         // the rollback is marked in the keep
    "rollback.bundles-back",   // the kept bundles are back in place
    "rollback.manifest-back",  // then the kept manifest
    "rollback.stamp-back",     // then the kept stamp
    "rollback.unlisted-removed",  // the failed version's bundles that the kept one does not list are gone
    "rollback.kept-dropped",   // the keep is gone
};

void ExpectRuns101(const Ran& ran) {
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall.GameMain: content 1.0.1 is running")) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall/Textures/banner.png is a 96x48 picture")) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall/Texts/welcome.txt is \"Welcome to the Quill demo, version 1.0.1")) << ran.output;
}

class RollbackKillTest : public testing::LaunchSafetyTest {};

TEST_F(RollbackKillTest, ARollbackKilledAtAnyStepIsFinishedByTheNextStart) {
  // 1.0.1 starts; 1.0.2 fails twice.
  Publish("1.0.1", "");
  ExpectRuns101(Launch());
  Publish("1.0.2", testing::kRaisingGameMain, /*dropTexts=*/true);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(Has(Launch(), "content version 1.0.2 failed to start")) << i;
  ASSERT_EQ(Record()["failures"], 2);
  ASSERT_TRUE(Kept());
  fs::copy(root / "persistent", root / "failed-twice", fs::copy_options::recursive);

  // Each step alone, then every step in turn over successive starts (each start finishing what the
  // last left and killed at the next step).
  std::vector<std::vector<std::string>> cases;
  for (const std::string& step : kRollbackSteps) cases.push_back({step});
  cases.push_back(kRollbackSteps);
  for (const std::vector<std::string>& kills : cases) {
    SCOPED_TRACE(kills.size() == 1 ? kills[0] : "every step in turn");
    fs::remove_all(root / "persistent");
    fs::copy(root / "failed-twice", root / "persistent", fs::copy_options::recursive);
    for (const std::string& step : kills) {
      const Ran killed = Launch("QUILL_FAULT_POINT=" + step);
      EXPECT_TRUE(killed.status == 128 + SIGKILL || killed.status == -1) << step << "\n" << killed.output;
      EXPECT_FALSE(Has(killed, "Hall.GameMain")) << step << "\n" << killed.output;
    }
    const size_t served = Text(root / "serve.log").size();
    ExpectRuns101(Launch());
    EXPECT_EQ(Stamp(), "1.0.1");
    EXPECT_FALSE(Kept());
    EXPECT_EQ(Record()["bad"], nlohmann::json::array({"1.0.2"}));
    // 1.0.2 is not fetched again.
    EXPECT_EQ(Text(root / "serve.log").find("/Android/Hall/1.0.2/", served), std::string::npos);
  }
}

}  // namespace
}  // namespace quill
