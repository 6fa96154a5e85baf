// The cost of the frame loop itself.
//   FrameWithIdleComponentsAndRoutines/1000  one frame over 1,000 idle components and 1,000
//                                            routines that wait one frame each
//   ResumeOneRoutine                         one frame in which a single routine resumes
//   PostAndDeliverOneMessage                 post a message by object name and deliver it
#include <benchmark/benchmark.h>

#include "platform/Engine.h"
#include "platform/Log.h"

namespace quill::platform {
namespace {

struct Idle : Component {
  void OnFrame() override {}
  void OnLateFrame() override {}
};

Routine EveryFrame(int64_t* steps) {
  for (;;) {
    ++*steps;
    co_await NextFrame{};
  }
}

void FrameWithIdleComponentsAndRoutines(benchmark::State& state) {
  Engine engine;
  int64_t steps = 0;
  for (int64_t i = 0; i < state.range(0); ++i) {
    auto* idle = engine.GetScene().CreateObject("Idle")->AddComponent<Idle>();
    idle->StartRoutine(EveryFrame(&steps));
  }
  engine.RunFrame();  // start everything
  for (auto _ : state) engine.RunFrame();
  state.counters["routine_steps_per_frame"] =
      benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(FrameWithIdleComponentsAndRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

void ResumeOneRoutine(benchmark::State& state) {
  Engine engine;
  int64_t steps = 0;
  auto* idle = engine.GetScene().CreateObject("One")->AddComponent<Idle>();
  idle->StartRoutine(EveryFrame(&steps));
  engine.RunFrame();
  for (auto _ : state) engine.RunFrame();
  benchmark::DoNotOptimize(steps);
}
BENCHMARK(ResumeOneRoutine)->Unit(benchmark::kNanosecond);

struct Receiver : Component {
  int64_t received = 0;
  void OnCreate() override {
    SetMessageHandler("OnEvent", [this](const std::string&) { ++received; });
  }
};

void PostAndDeliverOneMessage(benchmark::State& state) {
  Engine engine;
  auto* receiver = engine.GetScene().CreateObject("AndroidSDKListener")->AddComponent<Receiver>();
  engine.RunFrame();
  for (auto _ : state) {
    engine.PostMessage("AndroidSDKListener", "OnEvent", "{\"code\":0}");
    engine.RunFrame();
  }
  benchmark::DoNotOptimize(receiver->received);
}
BENCHMARK(PostAndDeliverOneMessage)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace quill::platform
