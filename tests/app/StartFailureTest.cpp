// Failed starts as a device meets them, with real `quill run` processes: a native crash while the
// game loads or in the first frames after GameMain.Start returned counts as a failed start, with
// the signal that ended the process in the report.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "app/LaunchSafety.h"

namespace quill {
namespace {

using testing::Has;
using testing::Ran;

class StartFailureTest : public testing::LaunchSafetyTest {
 public:
  void SetUp() override {
    LaunchSafetyTest::SetUp();
    Publish("1.0.1", testing::kSteeredGameMain);
  }
};

struct Crash {
  const char* mode;      // the steered game's mode
  const char* waitFor;   // the line after which the signal is sent
  int signal;
  const char* reason;    // what the next start reports
};

TEST_F(StartFailureTest, ACrashWhileLoadingOrRightAfterStartIsAFailedStartWithItsSignal) {
  // A window longer than any test takes: the crash is inside it however slow the machine.
  Settings(R"(, "launch": {"crashWindowSeconds": 3600})");
  const Crash crashes[] = {
      {"hold", "waits for GameUtility.ReportGameLaunched", SIGSEGV,
       "the process ended during start (signal 11, SIGSEGV)"},
      {"idle", "Hall.GameMain: the first frame after Start", SIGSEGV,
       "the process ended during start (signal 11, SIGSEGV), after GameMain.Start had returned"},
      {"idle", "Hall.GameMain: the first frame after Start", SIGABRT,
       "the process ended during start (signal 6, SIGABRT), after GameMain.Start had returned"},
      {"idle", "Hall.GameMain: the first frame after Start", SIGKILL,
       "the process ended during start, after GameMain.Start had returned"},
  };
  for (const Crash& crash : crashes) {
    SCOPED_TRACE(std::string(crash.mode) + " " + std::to_string(crash.signal));
    Mode(crash.mode);
    {
      testing::Live run(RunArguments(/*virtualClock=*/false));
      ASSERT_TRUE(run.WaitFor(crash.waitFor)) << run.Output();
      run.Kill(crash.signal);
    }
    Mode("");
    const Ran next = Launch();
    EXPECT_TRUE(Has(next, std::string("content version 1.0.1 failed to start (1 in a row): ") + crash.reason + "\n"))
        << next.output;
    EXPECT_TRUE(Has(next, "content version 1.0.1 started")) << next.output;
  }
}

TEST_F(StartFailureTest, ACrashOnceTheWindowAfterStartHasPassedIsNoFailedStart) {
  // The default window of 10 s, on the virtual clock: the start is settled after 600 frames, and the
  // run would go on for days of game time.
  Mode("idle");
  {
    testing::Live run(RunArguments(/*virtualClock=*/true, /*seconds=*/1000000));
    ASSERT_TRUE(run.WaitFor("Hall.GameMain: the first frame after Start")) << run.Output();
    ASSERT_TRUE(run.WaitFor("content version 1.0.1 started")) << run.Output();
    run.Kill(SIGSEGV);
  }
  EXPECT_EQ(Record()["state"], "started");
  Mode("");
  const Ran next = Launch();
  EXPECT_FALSE(Has(next, "failed to start")) << next.output;
  EXPECT_TRUE(Has(next, "content version 1.0.1 started")) << next.output;
}

}  // namespace
}  // namespace quill
