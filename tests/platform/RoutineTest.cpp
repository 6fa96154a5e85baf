// Step-wise routines: on which frame each wait resumes, and how routines stop and fail.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

// Frame numbers start at 0, so -1 cannot be a real one. It is both the initial value of resumed
// and the expected result of waits that must not end.
constexpr int kNever = -1;

// Routines are started through a component and stop with it, so the tests need one even if it does
// nothing itself.
struct Holder : Component {};

// Reads the current engine, so it may be called only while a test's Engine is alive.
int Frame() { return static_cast<int>(Engine::Current().GetTime().frameCount); }

// Something a routine can wait on without advancing it.
struct ReadyAtFrame {
  // IsDone depends on the frame count alone: with 4 it turns true on frame 4, with 0 it is true at
  // once.
  int frame;
  bool IsDone() const { return Frame() >= frame; }
};

// With 0 the loop body does not run, so the routine ends without a wait and its caller goes on
// during frame 0.
Routine WaitFrames(int frames) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
}

// Holds a function that makes the routine, not a routine, because each test needs a new one that
// writes to its own resumed variable.
struct WaitCase {
  const char* name;
  std::function<Routine(int* resumed, Holder* holder)> make;
  double timeScale;
  int resumesOnFrame;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

// The child is taken by value so that it lives in this coroutine's own frame; a reference could
// dangle once the caller has returned.
Routine Then(int* resumed, Routine before) {
  co_await std::move(before);
  *resumed = Frame();
}

template <class Wait>
Routine AfterWait(int* resumed, Wait wait) {
  co_await std::move(wait);
  *resumed = Frame();
}

// The awaited routine runs by itself under its component; waiting on the handle only observes its
// end.
Routine AfterHandle(int* resumed, RoutineHandle handle) {
  co_await handle;
  *resumed = Frame();
}

// op is a local of the coroutine, so it stays alive across the suspension while the engine asks it
// whether it is done.
Routine AfterOperation(int* resumed, int frame) {
  ReadyAtFrame op{frame};
  co_await op;
  *resumed = Frame();
}

// Frames of 0.01 s: a fixed step (0.02 s) falls on every second frame. Routines start at frame 0.
const WaitCase kWaitCases[] = {
    {"next frame", [](int* r, Holder*) { return AfterWait(r, NextFrame{}); }, 1, 1},
    {"next frame, time frozen", [](int* r, Holder*) { return AfterWait(r, NextFrame{}); }, 0, 1},
    {"zero seconds", [](int* r, Holder*) { return AfterWait(r, WaitSeconds{0}); }, 1, 1},
    {"0.05 s", [](int* r, Holder*) { return AfterWait(r, WaitSeconds{0.05}); }, 1, 5},
    {"0.05 s at half speed", [](int* r, Holder*) { return AfterWait(r, WaitSeconds{0.05}); }, 0.5,
     10},
    {"0.05 s, time frozen", [](int* r, Holder*) { return AfterWait(r, WaitSeconds{0.05}); }, 0,
     kNever},
    {"fixed step", [](int* r, Holder*) { return AfterWait(r, WaitFixedStep{}); }, 1, 2},
    {"fixed step, time frozen", [](int* r, Holder*) { return AfterWait(r, WaitFixedStep{}); }, 0,
     kNever},
    {"condition", [](int* r, Holder*) { return AfterWait(r, WaitUntil{[] { return Frame() >= 3; }}); },
     1, 3},
    {"condition already true",
     [](int* r, Holder*) { return AfterWait(r, WaitUntil{[] { return true; }}); }, 1, 0},
    {"operation", [](int* r, Holder*) { return AfterOperation(r, 4); }, 1, 4},
    {"operation already done", [](int* r, Holder*) { return AfterOperation(r, 0); }, 1, 0},
    {"child routine", [](int* r, Holder*) { return Then(r, WaitFrames(2)); }, 1, 2},
    {"child already done", [](int* r, Holder*) { return Then(r, WaitFrames(0)); }, 1, 0},
    {"started routine",
     [](int* r, Holder* h) {
       // Static because the inner routine writes to it on frame 3, long after this lambda has
       // returned. The value is not read.
       static int inner;
       // 0.03 s at 0.01 s a frame ends on frame 3, and the outer routine resumes in that same
       // frame.
       return AfterHandle(r, h->StartRoutine(AfterWait(&inner, WaitSeconds{0.03})));
     },
     1, 3},
};

class RoutineWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(RoutineWaitTest, ResumesOnTheExpectedFrame) {
  const WaitCase& c = GetParam();
  Engine engine(std::make_unique<VirtualClock>(0.01));
  // The scale applies to waits in seconds: 0.05 s takes 5 frames at full speed, and 10 at half
  // speed, where a frame counts as 0.005 s. At 0 such waits and fixed steps do not come, but
  // NextFrame still resumes on frame 1.
  engine.SetTimeScale(c.timeScale);
  auto* holder = engine.GetScene().CreateObject("Holder")->AddComponent<Holder>();
  int resumed = kNever;
  // The routine runs up to its first real wait inside this call. If the condition is already true,
  // resumed is 0 on return and the loop runs no frame.
  RoutineHandle handle = holder->StartRoutine(c.make(&resumed, holder));
  while (resumed == kNever && Frame() < 50) engine.RunFrame();
  // The loop gives up at frame 50, well past the latest expected frame, 10, so a wait that does
  // not end leaves kNever here.
  EXPECT_EQ(resumed, c.resumesOnFrame);
  EXPECT_EQ(handle.IsDone(), c.resumesOnFrame != kNever);
}

INSTANTIATE_TEST_SUITE_P(Waits, RoutineWaitTest, ::testing::ValuesIn(kWaitCases),
                         [](const ::testing::TestParamInfo<WaitCase>& param) {
                           // Test names may hold only letters, digits and underscores, so "0.05 s"
                           // becomes "0_05_s". Case names must still differ after this
                           // replacement.
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Counts before it waits, so the total is one for the start plus one for each frame resumed. It
// does not end by itself, which lets the tests see what stops it.
Routine CountFrames(int* count) {
  for (;;) {
    ++*count;
    co_await NextFrame{};
  }
}

TEST(RoutineTest, RunsSynchronouslyToItsFirstWait) {
  Engine engine;
  auto* holder = engine.GetScene().CreateObject("H")->AddComponent<Holder>();
  int count = 0;
  holder->StartRoutine(CountFrames(&count));
  EXPECT_EQ(count, 1);
  engine.RunFrames(3);
  // One count from the start and three from the frames.
  EXPECT_EQ(count, 4);
}

TEST(RoutineTest, StopsWithItsComponentObjectOrHandle) {
  testing::LogCapture log;
  Engine engine;
  Scene& scene = engine.GetScene();
  auto* destroyed = scene.CreateObject("Destroyed")->AddComponent<Holder>();
  auto* deactivated = scene.CreateObject("Deactivated")->AddComponent<Holder>();
  auto* stopped = scene.CreateObject("Stopped")->AddComponent<Holder>();
  int a = 0, b = 0, c = 0, d = 0;
  RoutineHandle ha = destroyed->StartRoutine(CountFrames(&a));
  RoutineHandle hb = deactivated->StartRoutine(CountFrames(&b));
  RoutineHandle hc = stopped->StartRoutine(CountFrames(&c));
  stopped->StartRoutine(CountFrames(&d));
  engine.RunFrame();

  engine.Destroy(&destroyed->Object());
  deactivated->Object().SetActive(false);
  // Stops only the routine behind hc; the second one on the same component keeps counting.
  stopped->StopRoutine(hc);
  engine.RunFrames(3);
  // All four counted once at the start and once in the first frame. The first three stop at 2, and
  // d gets three more frames, 2 + 3 = 5.
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{2, 2, 2, 5}));
  EXPECT_TRUE(ha.IsDone() && hb.IsDone() && hc.IsDone());
  stopped->StopAllRoutines();
  engine.RunFrame();
  EXPECT_EQ(d, 5);
  EXPECT_EQ(engine.Routines().RunningCount(), 0u);

  // An inactive object takes no routine.
  int e = 0;
  // The refusal still returns a handle, one that is already done, and the body does not run even
  // to its first wait.
  EXPECT_TRUE(deactivated->StartRoutine(CountFrames(&e)).IsDone());
  EXPECT_EQ(log.Count(LogType::Error, "cannot start a routine"), 1u);
}

// Step 1 comes at the start and step 2 on frame 1. The routine still runs on to its next wait
// after asking for the destruction, but is not resumed from there.
Routine DestroyOwnObject(Holder* holder, int* steps) {
  ++*steps;
  co_await NextFrame{};
  ++*steps;
  holder->GetEngine().Destroy(&holder->Object());
  co_await NextFrame{};
  ++*steps;  // never reached
}

TEST(RoutineTest, ARoutineMayDestroyItsOwnObject) {
  Engine engine;
  auto* holder = engine.GetScene().CreateObject("Self")->AddComponent<Holder>();
  int steps = 0;
  holder->StartRoutine(DestroyOwnObject(holder, &steps));
  engine.RunFrames(4);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(engine.GetScene().ObjectCount(), 0u);
}

// The wait comes first so that the exception is thrown while a frame resumes the routine, not
// inside StartRoutine.
Routine Fails() {
  co_await NextFrame{};
  throw std::runtime_error("broken step");
}

// The child's failure ends this routine at the co_await, so the flag stays false.
Routine CallsFailingChild(bool* continued) {
  co_await Fails();
  *continued = true;
}

TEST(RoutineTest, AFailureEndsTheRoutineAndItsCallersAndIsLoggedOnce) {
  testing::LogCapture log;
  Engine engine;
  auto* holder = engine.GetScene().CreateObject("H")->AddComponent<Holder>();
  bool continued = false;
  RoutineHandle handle = holder->StartRoutine(CallsFailingChild(&continued));
  engine.RunFrames(2);
  EXPECT_TRUE(handle.IsDone());
  EXPECT_FALSE(continued);
  // Two routines end because of one exception, yet it is logged a single time.
  EXPECT_EQ(log.Count(LogType::Exception, "broken step"), 1u);
}

TEST(RoutineTest, InvokeRepeatingCallsAfterTheDelayThenEveryPeriod) {
  Engine engine(std::make_unique<VirtualClock>(0.01));
  auto* holder = engine.GetScene().CreateObject("H")->AddComponent<Holder>();
  std::vector<int> frames;
  holder->InvokeRepeating([&] { frames.push_back(Frame()); }, 0.05, 0.1);
  engine.RunFrames(30);
  // The first call comes after 0.05 s, on frame 5, and then one every 0.1 s, which is 10 frames.
  // The next would be on frame 35, past the 30 that run.
  EXPECT_EQ(frames, (std::vector<int>{5, 15, 25}));
}

}  // namespace
}  // namespace quill::platform
