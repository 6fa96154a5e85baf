// Failed starts as a device meets them, with real `quill run` processes: a native crash while the
// game loads or in the first frames after GameMain.Start returned counts as a failed start, with
// the signal that ended the process in the report; a script call that never returns is interrupted
// at its time limit, and a termination signal ends the run in order even while a script runs.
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

TEST_F(StartFailureTest, AScriptCallPastItsTimeLimitIsInterrupted) {
  Settings(R"(, "lua": {"callTimeLimitSeconds": 1})");
  // In Start: a failed start.
  Mode("hang");
  const Ran hung = Launch();
  EXPECT_TRUE(Has(hung, "content version 1.0.1 failed to start (1 in a row): Hall/Lua/GameMain.lua:")) << hung.output;
  EXPECT_TRUE(Has(hung, "the script call ran past its time limit of 1 s")) << hung.output;
  EXPECT_EQ(Record()["state"], "failed");
  // In a frame: that frame's call fails, the next frames go on.
  Mode("hang-frame");
  const Ran frame = Launch();
  EXPECT_EQ(frame.status, 3) << frame.output;  // the script error
  EXPECT_TRUE(Has(frame, "script error: Hall/Lua/GameMain.lua:15: the script call ran past its time limit of 1 s"))
      << frame.output;
  EXPECT_TRUE(Has(frame, "Hall.GameMain: quitting")) << frame.output;
  EXPECT_EQ(Record()["state"], "started");
}

TEST_F(StartFailureTest, ATerminationSignalEndsTheRunInOrderWhileAScriptRuns) {
  // Only the signal can end this call.
  Settings(R"(, "lua": {"callTimeLimitSeconds": 3600})");
  Mode("hang");
  testing::Live run(RunArguments());
  ASSERT_TRUE(run.WaitFor("starts in mode 'hang'")) << run.Output();
  EXPECT_EQ(run.Stop(), 0) << run.Output();  // SIGTERM
  EXPECT_TRUE(Has(Ran{0, run.Output()}, "the application is stopping")) << run.Output();
  // A stop is no failed start.
  EXPECT_EQ(Record()["state"], "quit");
  EXPECT_EQ(Record()["failures"], 0);
}

}  // namespace
}  // namespace quill
