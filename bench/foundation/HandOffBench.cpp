// Throughput of the log hand-off: producer threads hand messages to the main thread, which runs
// frames (and so drains the hand-off) until every producer is through.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/LoggerHelper.h"
#include "platform/Engine.h"

namespace quill {
namespace {

constexpr int kPerProducer = 20000;

void HandOff(benchmark::State& state) {
  platform::LogStream::Instance().SetConsoleOutput(false);
  const int producers = static_cast<int>(state.range(0));
  platform::Engine engine;
  LoggerHelper::Instance();
  engine.RunFrame();
  int64_t frames = 0;
  for (auto _ : state) {
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&finished] {
        for (int i = 0; i < kPerProducer; ++i) {
          LoggerHelper::Hand(LoggerHelper::LOG_TYPE::LOG, "a message of a typical length");
        }
        ++finished;
      });
    }
    while (finished.load() < producers) {
      engine.RunFrame();
      ++frames;
    }
    for (auto& t : threads) t.join();
    engine.RunFrame();
  }
  state.SetItemsProcessed(state.iterations() * producers * kPerProducer);
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames),
                                                benchmark::Counter::kAvgIterations);
}
BENCHMARK(HandOff)->Arg(1)->Arg(4)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
