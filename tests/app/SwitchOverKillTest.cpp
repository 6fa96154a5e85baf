// The switch-over after a download runs on a writer thread while frames go on: a process killed at
// any of its steps leaves a device whose next start finishes it and runs the new version.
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

// Every step of a switch-over, in order.
const std::vector<std::string> kSwitchOverSteps = {
    "switch-over.marked",          // the manifest and stamp staged, the mark written
    "switch-over.bundles-moved",   // the bundles in place, their folders flushed
    "switch-over.manifest-moved",  // then the manifest
    "switch-over.stamp-moved",     // then the stamp; the mark still there
};

class SwitchOverKillTest : public testing::LaunchSafetyTest {};

TEST_F(SwitchOverKillTest, ASwitchOverKilledAtAnyStepIsFinishedByTheNextStart) {
  Publish("1.0.1", "");
  std::vector<std::vector<std::string>> cases;
  for (const std::string& step : kSwitchOverSteps) cases.push_back({step});
  cases.push_back(kSwitchOverSteps);  // each start killed at the next step of what the last left
  for (const std::vector<std::string>& kills : cases) {
    SCOPED_TRACE(kills.size() == 1 ? kills[0] : "every step in turn");
    fs::remove_all(root / "persistent");
    for (const std::string& step : kills) {
      const Ran killed = Launch("QUILL_FAULT_POINT=" + step);
      EXPECT_TRUE(killed.status == 128 + SIGKILL || killed.status == -1) << step << "\n" << killed.output;
      EXPECT_FALSE(Has(killed, "Hall.GameMain")) << step << "\n" << killed.output;
    }
    const Ran next = Launch();
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_TRUE(Has(next, "Hall.GameMain: content 1.0.1 is running")) << next.output;
    EXPECT_TRUE(Has(next, "Hall/Texts/welcome.txt is \"Welcome to the Quill demo, version 1.0.1")) << next.output;
    EXPECT_EQ(Stamp(), "1.0.1");
    EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB.staging"));
  }
}

}  // namespace
}  // namespace quill
