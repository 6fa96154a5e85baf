// Tweens in virtual time: values per frame, easing curves, chains with time carried over,
// completion callbacks, time scale, and tweens killed with their target or on request.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tween/TweenRunner.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/OpacityGroup.h"
#include "platform_ui/UiFixture.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

// Runs easing functions directly, and tweens through the frames of a UiScene's engine. A test
// creates tweens or chains on scene objects, advances the engine, then compares the target's value
// with one worked out from the frame count. Elapsed time is frames times the step, which is 1/60 s
// unless the test passes its own, so durations translate into exact frame numbers. Nothing moves
// at creation; values change only as frames run or a kill completes them. Handles and
// RunningTweenCount then tell finished tweens from killed ones.
TEST(EasingTest, CurvesStartAtZeroEndAtOneAndBendAsNamed) {
  struct Case {
    Ease ease;
    double atHalf;
  };
  // Simplifies to 0.875 + kBackOvershoot / 8. InBack is the same curve turned about its middle,
  // hence 1 - back in the table.
  const double back = 0.25 * ((kBackOvershoot + 1) * -0.5 + kBackOvershoot) + 1;  // OutBack(0.5)
  const Case cases[] = {{Ease::Linear, 0.5},    {Ease::InQuad, 0.25},   {Ease::OutQuad, 0.75},
                        {Ease::InOutQuad, 0.5}, {Ease::InCubic, 0.125}, {Ease::OutCubic, 0.875},
                        {Ease::InOutCubic, 0.5}, {Ease::InBack, 1 - back}, {Ease::OutBack, back},
                        {Ease::InOutBack, 0.5}};
  for (const Case& c : cases) {
    const int id = static_cast<int>(c.ease);
    EXPECT_NEAR(Evaluate(c.ease, 0), 0, 1e-12) << id;
    EXPECT_NEAR(Evaluate(c.ease, 1), 1, 1e-12) << id;
    EXPECT_NEAR(Evaluate(c.ease, 0.5), c.atHalf, 1e-12) << id;
    // Inputs outside 0 to 1 are clamped to the nearer end, so a late frame can't push a value past
    // its goal.
    EXPECT_EQ(Evaluate(c.ease, -3), Evaluate(c.ease, 0)) << id;
    EXPECT_EQ(Evaluate(c.ease, 7), Evaluate(c.ease, 1)) << id;
  }
  EXPECT_EQ(kDefaultEase, Ease::OutQuad);
  // The back curves overshoot the goal (out) or dip below the start (in).
  double highest = 0, lowest = 1;
  // The extremes lie between the ends, so the curves are sampled in steps of 0.01; the excursion
  // is about a tenth of the distance either way.
  for (int i = 0; i <= 100; ++i) {
    highest = std::max(highest, Evaluate(Ease::OutBack, i / 100.0));
    lowest = std::min(lowest, Evaluate(Ease::InBack, i / 100.0));
  }
  EXPECT_NEAR(highest, 1.1, 0.01);
  EXPECT_NEAR(lowest, -0.1, 0.01);
}

TEST(TweenTest, TwoStepScaleChainFrameByFrame) {
  UiScene ui;  // 60 frames per second
  LayoutRect* panel = ui.Rect("BgRoot");
  panel->SetLocalScale({0.5, 0.5, 0});
  int finished = 0;
  uint64_t finishedFrame = 0;
  // At 60 frames per second the steps last 9 and 6 frames, so the chain ends on frame 15. Both
  // tweens are created now, but the second must take its start value when its turn comes: it runs
  // from 1.1, not from 0.5.
  NewChain()
      .Then(TweenLocalScale(*panel, {1.1, 1.1, 0}, 0.15))
      .Then(TweenLocalScale(*panel, {1, 1, 0}, 0.1))
      .OnFinished([&] {
        ++finished;
        finishedFrame = ui.engine.GetTime().frameCount;
      });
  EXPECT_EQ(RunningTweenCount(), 1u) << "the steps belong to the chain";

  for (int frame = 1; frame <= 15; ++frame) {
    ui.engine.RunFrame();
    // Frame 9 gives exactly 1.1. Frame 12 is halfway through the second step, where the default
    // ease is 0.75: 1.1 - 0.1 * 0.75 = 1.025.
    const double expected = frame <= 9 ? 0.5 + 0.6 * Evaluate(kDefaultEase, frame / 9.0)
                                       : 1.1 - 0.1 * Evaluate(kDefaultEase, (frame - 9) / 6.0);
    EXPECT_NEAR(panel->LocalScale().x, expected, 1e-9) << "frame " << frame;
    EXPECT_EQ(panel->LocalScale().z, 0);
  }
  EXPECT_EQ(panel->LocalScale(), (Vec3{1, 1, 0}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(finishedFrame, 15u);
  // Further frames must not repeat the callback, and the finished chain must leave the running
  // count.
  ui.engine.RunFrames(3);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(RunningTweenCount(), 0u);
}

TEST(TweenTest, LeftoverTimeGoesToTheNextStep) {
  UiScene ui(0.1);
  SceneObject* object = ui.Scene().CreateObject("Item");
  auto& placement = Placement::Ensure(*object);
  std::vector<std::string> calls;
  auto chain = NewChain();
  chain.Then(TweenLocalPosition(placement, {15, 0, 0}, 0.15).SetEase(Ease::Linear))
      .ThenCall([&] { calls.push_back("between@" + std::to_string(ui.engine.GetTime().frameCount)); })
      .ThenWait(0.02)
      .Then(TweenLocalPosition(placement, {15, 10, 0}, 0.1).SetEase(Ease::Linear));
  ui.engine.RunFrame();
  // 0.1 of 0.15 s has passed: 15 * 2 / 3 = 10. The first step isn't over, so the call has not been
  // made.
  EXPECT_NEAR(placement.LocalPosition().x, 10, 1e-9);
  EXPECT_TRUE(calls.empty());
  // 0.15 for the first step, the call, 0.02 of waiting, and 0.03 of the last step.
  ui.engine.RunFrame();
  EXPECT_NEAR(placement.LocalPosition().x, 15, 1e-9);
  EXPECT_NEAR(placement.LocalPosition().y, 3, 1e-9);
  EXPECT_EQ(calls, (std::vector<std::string>{"between@2"}));
  // The last step has now had 0.03 + 0.1 s, more than its 0.1 s, and must stop on the goal
  // exactly.
  ui.engine.RunFrame();
  EXPECT_EQ(placement.LocalPosition(), (Vec3{15, 10, 0}));
  EXPECT_TRUE(chain.IsFinished());
}

TEST(TweenTest, EachTargetReachesItsGoal) {
  struct Case {
    const char* what;
    // Both functions get the rectangle and the group, so that one table can hold tweens of
    // different targets; each case uses the one it needs.
    std::function<TweenHandle(LayoutRect&, OpacityGroup&)> start;
    std::function<bool(LayoutRect&, OpacityGroup&)> reached;
  };
  const Case cases[] = {
      {"anchored position", [](LayoutRect& r, OpacityGroup&) { return TweenAnchoredPosition(r, {30, -40}, 0.2); },
       [](LayoutRect& r, OpacityGroup&) { return r.AnchoredPosition() == Vec2{30, -40}; }},
      {"world position", [](LayoutRect& r, OpacityGroup&) { return TweenPosition(r, {100, 200, 0}, 0.2); },
       [](LayoutRect& r, OpacityGroup&) { return (r.WorldPosition() - Vec3{100, 200, 0}).Length() < 1e-9; }},
      {"opacity", [](LayoutRect&, OpacityGroup& g) { return TweenOpacity(g, 0, 0.2); },
       [](LayoutRect&, OpacityGroup& g) { return g.Opacity() == 0; }},
      {"number", [](LayoutRect& r, OpacityGroup&) {
         // A general tween reads its start through the first function and writes through the
         // second. With a duration of 0 it still waits for a frame, as the check before RunFrames
         // requires.
         return TweenNumber(&r, [&r] { return r.SizeDelta().x; }, [&r](double v) { r.SetSizeDelta({v, 1}); }, 7, 0);
       },
       [](LayoutRect& r, OpacityGroup&) { return r.SizeDelta().x == 7; }},
  };
  for (const Case& c : cases) {
    UiScene ui;
    LayoutRect* rect = ui.Rect("Item");
    rect->SetLocalScale({2, 2, 1});
    auto* group = rect->Object().AddComponent<OpacityGroup>();
    TweenHandle tween = c.start(*rect, *group);
    EXPECT_FALSE(c.reached(*rect, *group)) << c.what;
    // 12 frames at 60 per second are 0.2 s, just the duration of the longest cases, so the goal
    // must be reached on the last frame and not one later.
    ui.engine.RunFrames(12);
    EXPECT_TRUE(c.reached(*rect, *group)) << c.what;
    EXPECT_TRUE(tween.IsFinished()) << c.what;
  }
}

TEST(TweenTest, TimeScaleStretchesTweens) {
  UiScene ui(0.1);
  auto* group = ui.Rect("Item")->Object().AddComponent<OpacityGroup>();
  TweenOpacity(*group, 0, 1).SetEase(Ease::Linear);
  // At scale 0 frames pass but tween time stands still. At scale 2 the two later frames count as 2
  // * 0.1 * 2 = 0.4 s of the 1 s fade, leaving 0.6.
  ui.engine.SetTimeScale(0);
  ui.engine.RunFrames(5);
  EXPECT_EQ(group->Opacity(), 1);
  ui.engine.SetTimeScale(2);
  ui.engine.RunFrames(2);
  EXPECT_NEAR(group->Opacity(), 0.6, 1e-9);
}

// Starts a tween from inside the frame, before or after the runner has run.
struct Starter : Component {
  Vec3 goal;
  bool late;
  Starter(Vec3 g, bool l) : goal(g), late(l) {}
  void Go() {
    // Acting in frame 2 alone makes one tween per starter, at a time when the engine is already
    // running.
    if (GetEngine().GetTime().frameCount == 2) TweenLocalScale(Placement::Ensure(Object()), goal, 0.5);
  }
  void OnFrame() override {
    if (!late) Go();
  }
  void OnLateFrame() override {
    if (late) Go();
  }
};

TEST(TweenTest, ATweenBeginsInTheFrameAfterItsCreationWhereverItWasCreated) {
  UiScene ui(0.1);
  // In each frame the early starter runs before the runner, the late one after it.
  SceneObject* early = ui.Scene().CreateObject("Early");
  early->AddComponent<Starter>(Vec3{2, 2, 2}, false);
  SceneObject* late = ui.Scene().CreateObject("Late");
  late->AddComponent<Starter>(Vec3{2, 2, 2}, true);
  TweenRunner::Of(ui.engine);
  ui.engine.RunFrames(3);
  EXPECT_NEAR(Placement::Ensure(*early).LocalScale().x, Placement::Ensure(*late).LocalScale().x, 1e-12);
  // Created in frame 2, the tween has had only frame 3: 0.1 of 0.5 s, a fifth of the way from 1 to
  // 2.
  EXPECT_NEAR(Placement::Ensure(*early).LocalScale().x, 1 + Evaluate(kDefaultEase, 0.2), 1e-9);
}

TEST(TweenTest, DestroyedTargetsKillTheirTweensWithoutCallbacks) {
  UiScene ui;
  LayoutRect* a = ui.Rect("A");
  LayoutRect* b = ui.Rect("B");
  bool aFinished = false, chainFinished = false;
  TweenHandle single = TweenLocalScale(*a, {3, 3, 3}, 0.5).OnFinished([&] { aFinished = true; });
  ChainHandle chain = NewChain();
  chain.Then(TweenLocalScale(*b, {2, 2, 2}, 0.1)).ThenWait(1).OnFinished([&] { chainFinished = true; });
  ui.engine.RunFrames(3);
  ui.engine.Destroy(&a->Object());
  // A tween made for a target that is already destroyed never touches it.
  TweenHandle late = TweenLocalScale(*a, {5, 5, 5}, 0.1);
  // Frame 33 is reached here. The chain's step on B ended at frame 6, so the chain is in its 1 s
  // wait, which lasts until about frame 66.
  ui.engine.RunFrames(30);
  EXPECT_FALSE(late.IsActive());
  EXPECT_FALSE(single.IsActive());
  // A killed tween is neither active nor finished, so a caller can tell it from one that reached
  // its goal.
  EXPECT_FALSE(single.IsFinished());
  EXPECT_FALSE(aFinished);
  // The chain's step on B is done; B dies during the wait, which has no target: it goes on.
  ui.engine.Destroy(&b->Object());
  ui.engine.RunFrames(60);
  EXPECT_TRUE(chainFinished);
  EXPECT_EQ(RunningTweenCount(), 0u);
}

TEST(TweenTest, KillOnRequestWithOrWithoutCompleting) {
  for (bool complete : {false, true}) {
    UiScene ui;
    LayoutRect* rect = ui.Rect("Item");
    int finished = 0;
    NewChain()
        .Then(TweenAnchoredPosition(*rect, {10, 0}, 0.5))
        .Then(TweenAnchoredPosition(*rect, {10, 10}, 0.5).OnFinished([&] { ++finished; }))
        .OnFinished([&] { ++finished; });
    ui.engine.RunFrames(5);
    // The chain counts as one, whatever its number of steps. Five frames in, the first step is
    // still running and the second hasn't begun.
    EXPECT_EQ(KillTweensOf(*rect, complete), 1u);
    ui.engine.RunFrames(60);
    if (complete) {
      // Completing runs through the steps still waiting as well, so the position is the last
      // step's goal, not the first's.
      EXPECT_EQ(rect->AnchoredPosition(), (Vec2{10, 10}));
      EXPECT_EQ(finished, 2) << "the step's and the chain's callbacks";
    } else {
      // A plain kill leaves the value where it was; 60 more frames would have carried x to 10 had
      // the tween survived.
      EXPECT_LT(rect->AnchoredPosition().x, 10);
      EXPECT_EQ(finished, 0);
    }
    EXPECT_EQ(KillTweensOf(*rect), 0u);
  }
}

TEST(TweenTest, ChainsTakeOnlyFreshTweens) {
  testing::LogCapture log;
  UiScene ui;
  LayoutRect* rect = ui.Rect("Item");
  TweenHandle running = TweenLocalScale(*rect, {2, 2, 2}, 1);
  ui.engine.RunFrame();
  ChainHandle chain = NewChain();
  chain.Then(running);             // has begun
  chain.Then(TweenHandle());       // gone
  TweenHandle fresh = TweenLocalScale(*rect, {3, 3, 3}, 0.1);
  chain.Then(fresh);
  NewChain().Then(fresh);          // already in a chain
  chain.Then(chain);               // itself
  EXPECT_EQ(log.Count(LogType::Error, "tween chain takes only"), 4u);
  // Of all the offers only the first one of fresh was taken. Each refusal logs one error and
  // leaves the chain as it was.
  EXPECT_EQ(chain.Get() ? std::static_pointer_cast<TweenChain>(chain.Get())->StepCount() : 0u, 1u);
  ui.engine.RunFrame();
  chain.Then(TweenLocalScale(*rect, {1, 1, 1}, 0.1));  // the chain has begun
  EXPECT_EQ(log.Count(LogType::Error, "tween chain takes only"), 5u);
}

}  // namespace
}  // namespace quill::platform
