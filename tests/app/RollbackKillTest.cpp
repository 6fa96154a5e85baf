// Rollbacks that never leave a device worse off, with real `quill run` processes killed as a player
// or a crash would: a version that has started on the device is never rolled back below, and a
// rollback killed at any of its steps is finished by the next start.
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

class RollbackKillTest : public testing::LaunchSafetyTest {
 public:
  // A start of the steered game in `mode`, killed (SIGKILL) while it waits for its launch report.
  void KilledWhileLoading() {
    Mode("hold");
    testing::Live run(RunArguments());
    ASSERT_TRUE(run.WaitFor("waits for GameUtility.ReportGameLaunched")) << run.Output();
    run.Kill();
  }
};

TEST_F(RollbackKillTest, AVersionThatHasStartedHereIsNeverRolledBackBelow) {
  // 1.0.1 installs over the packaged 1.0.0 and starts.
  Publish("1.0.1", testing::kSteeredGameMain);
  Mode("");
  ASSERT_TRUE(Has(Launch(), "content version 1.0.1 started"));
  ASSERT_EQ(Record()["good"], "1.0.1");
  // The player kills it twice while it loads.
  ASSERT_NO_FATAL_FAILURE(KilledWhileLoading());
  ASSERT_NO_FATAL_FAILURE(KilledWhileLoading());
  // It stays: the packaged 1.0.0 is older than the last version that started here.
  Mode("");
  const Ran third = Launch();
  EXPECT_TRUE(Has(third, "content version 1.0.1 failed to start (2 in a row): the process ended during start"))
      << third.output;
  EXPECT_TRUE(Has(third, "content version 1.0.1 has started on this device before; it is not rolled back"))
      << third.output;
  EXPECT_TRUE(Has(third, "Hall.GameMain: content 1.0.1 starts")) << third.output;
  EXPECT_EQ(Stamp(), "1.0.1");
  EXPECT_EQ(Record()["bad"], nlohmann::json::array());
  EXPECT_EQ(Record()["state"], "started");
}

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
