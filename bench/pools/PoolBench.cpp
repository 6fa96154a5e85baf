// One battle frame tree (2 slots x 3 commands, 64-byte payloads copied in as a decoder copies them
// off the wire) made, filled and handed back, on
// 1, 4 and 8 threads:
//   PooledFrameTree          records from ProtoFactory (typed), payloads from StreamBufferPool,
//                            the tree recycled in one call
//   PooledFrameTreeByType    the same through the untyped entry points a decoder uses:
//                            ProtoFactory::Get(typeid) and Recycle of a ProtoMessage
//   NewDeleteFrameTree       the same tree allocated with new and freed with delete
//   PooledOneTypePerThread   each thread gets and recycles records of its own type (thread i uses
//                            type i % 4): pools of different types do not contend
//   PairedFrameTree          pooled and new/delete trees alternately on each thread, on the
//                            thread's processor time, with the speedup of pooling (goal: 2 or
//                            more on 1 and 8 threads)
//   DecodeBattleFrame        the protocol serializer decoding a frame of 50 commands, pooled
//                            against allocating
// items_per_second counts trees (records for the last one) over all threads. Every benchmark
// also reports the minimum over repetitions, the figure least disturbed by other load:
//   pools_bench --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true
//               --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <mutex>
#include <vector>

#include "pools/BattleMessages.h"
#include "pools/CmdWithFramePool.h"
#include "pools/NtfBattleFrameDataPool.h"
#include "pools/OneCmdPool.h"
#include "pools/OneSlotPool.h"
#include "pools/ProtoBufSerializer.h"
#include "pools/ProtoFactory.h"
#include "support/ThreadClock.h"

namespace quill {
namespace {

using Frame = battle::ntf_battle_frame_data;
using Slot = Frame::one_slot;
using CmdWithFrame = Frame::cmd_with_frame;
using Cmd = battle::one_cmd;

constexpr int kSlots = 2;
constexpr int kCmds = 3;
constexpr std::size_t kPayload = 64;
constexpr std::array<std::uint8_t, kPayload> kBytes = [] {
  std::array<std::uint8_t, kPayload> bytes{};
  for (std::size_t i = 0; i < kPayload; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}();

struct Pools {
  std::shared_ptr<OneCmdPool> cmds = std::make_shared<OneCmdPool>();
  std::shared_ptr<OneSlotPool> slots = std::make_shared<OneSlotPool>();
  std::shared_ptr<CmdWithFramePool> entries = std::make_shared<CmdWithFramePool>();
  std::shared_ptr<NtfBattleFrameDataPool> frames = std::make_shared<NtfBattleFrameDataPool>();
};

Pools& ThePools() {
  static Pools pools;
  return pools;
}

void RegisterPools() {
  static std::once_flag once;
  std::call_once(once, [] {
    Pools& pools = ThePools();
    ProtoFactory::AddProtoPool(typeid(Cmd), pools.cmds);
    ProtoFactory::AddProtoPool(typeid(Slot), pools.slots);
    ProtoFactory::AddProtoPool(typeid(CmdWithFrame), pools.entries);
    ProtoFactory::AddProtoPool(typeid(Frame), pools.frames);
  });
}

// After every run, once its threads are gone: frees what they left idle. The benchmark library
// starts fresh threads for every run (and for each of the trial runs that size it), and records a
// thread leaves behind would otherwise be taken up by the next run's threads, scattered among
// them from memory that another thread allocated next to them: threads writing to neighbouring
// records of one cache line, on both sides of the comparison, by chance from run to run. A
// thread that lives as long as the game reuses what it made; so do the threads of each run.
void DisposePools(const benchmark::State&) {
  Pools& pools = ThePools();
  pools.cmds->Dispose();
  pools.slots->Dispose();
  pools.entries->Dispose();
  pools.frames->Dispose();
  StreamBufferPool::Clear();
}

struct Pooled {
  template <class T>
  static std::unique_ptr<T> Make() {
    std::unique_ptr<T> record = ProtoFactory::Get<T>();
    if (record == nullptr) std::abort();
    return record;
  }
  static ByteBuffer Copy(std::span<const std::uint8_t> bytes) {
    return StreamBufferPool::DeepCopy(bytes);
  }
  static void Done(std::unique_ptr<Frame> frame) { ProtoFactory::Recycle(std::move(frame)); }
};

struct PooledByType {
  template <class T>
  static std::unique_ptr<T> Make() {
    std::unique_ptr<ProtoMessage> record = ProtoFactory::Get(typeid(T));
    T* typed = ProtoCast<T>(record.get());
    if (typed == nullptr) std::abort();
    record.release();
    return std::unique_ptr<T>(typed);
  }
  static ByteBuffer Copy(std::span<const std::uint8_t> bytes) {
    return StreamBufferPool::DeepCopy(bytes);
  }
  static void Done(std::unique_ptr<Frame> frame) {
    ProtoFactory::Recycle(std::unique_ptr<ProtoMessage>(std::move(frame)));
  }
};

struct NewDelete {
  template <class T>
  static std::unique_ptr<T> Make() {
    return std::make_unique<T>();
  }
  static ByteBuffer Copy(std::span<const std::uint8_t> bytes) {
    return ByteBuffer(bytes.begin(), bytes.end());
  }
  static void Done(std::unique_ptr<Frame> frame) { frame.reset(); }
};

// Fills the tree the way a decoder would: field by field, one list element at a time.
template <class Source>
std::unique_ptr<Frame> MakeTree(int frameNumber) {
  auto frame = Source::template Make<Frame>();
  frame->time = frameNumber;
  frame->server_curr_frame = frameNumber;
  for (int s = 0; s < kSlots; ++s) {
    auto slot = Source::template Make<Slot>();
    slot->slot = s;
    for (int c = 0; c < kCmds; ++c) {
      auto entry = Source::template Make<CmdWithFrame>();
      entry->server_frame = frameNumber;
      auto cmd = Source::template Make<Cmd>();
      cmd->cmd_id = c;
      cmd->UID = 7;
      cmd->cmd_data = Source::Copy(kBytes);  // a decoder copies the payload off the wire
      entry->cmd = std::move(cmd);
      slot->cmd_list.push_back(std::move(entry));
    }
    frame->slot_list.push_back(std::move(slot));
  }
  return frame;
}

template <class Source>
void FrameTree(benchmark::State& state) {
  RegisterPools();
  int frameNumber = 0;
  for (auto _ : state) {
    std::unique_ptr<Frame> frame = MakeTree<Source>(++frameNumber);
    benchmark::DoNotOptimize(frame.get());
    Source::Done(std::move(frame));
  }
  state.SetItemsProcessed(state.iterations());
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

void PooledFrameTree(benchmark::State& state) { FrameTree<Pooled>(state); }
void PooledFrameTreeByType(benchmark::State& state) { FrameTree<PooledByType>(state); }
void NewDeleteFrameTree(benchmark::State& state) { FrameTree<NewDelete>(state); }
BENCHMARK(PooledFrameTree)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()
    ->Teardown(DisposePools)->ComputeStatistics("min", Min);
BENCHMARK(PooledFrameTreeByType)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()
    ->Teardown(DisposePools)->ComputeStatistics("min", Min);
BENCHMARK(NewDeleteFrameTree)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()
    ->Teardown(DisposePools)->ComputeStatistics("min", Min);

// Pooled and new/delete trees alternately on every thread, 1,000 of each per iteration, so that
// each side's block always follows one of the other's; counter "speedup" = new/delete time / pooled time (the mean over
// the threads), goal 2 or more on 1 and on 8 threads. Both sides are timed on the thread's
// processor time (bench/support/ThreadClock.h): on a busy machine a thread waits for a processor
// now and then, for milliseconds, and the wall clock charged that wait to whichever side was
// running, which swung the ratio from run to run by more than the pools' whole margin.
template <class Source>
double TimeTrees(int trees, int& frameNumber) {
  const double start = bench::ThreadSeconds();
  for (int i = 0; i < trees; ++i) {
    std::unique_ptr<Frame> frame = MakeTree<Source>(++frameNumber);
    benchmark::DoNotOptimize(frame.get());
    Source::Done(std::move(frame));
  }
  return bench::ThreadSeconds() - start;
}

void PairedFrameTree(benchmark::State& state) {
  RegisterPools();
  constexpr int kTrees = 1000;
  int frameNumber = 0;
  double pooled = 0, allocating = 0;
  for (auto _ : state) {
    pooled += TimeTrees<Pooled>(kTrees, frameNumber);
    allocating += TimeTrees<NewDelete>(kTrees, frameNumber);
  }
  const double trees = static_cast<double>(state.iterations()) * kTrees;
  state.counters["pooled_ns"] = benchmark::Counter(1e9 * pooled / trees, benchmark::Counter::kAvgThreads);
  state.counters["new_delete_ns"] =
      benchmark::Counter(1e9 * allocating / trees, benchmark::Counter::kAvgThreads);
  state.counters["speedup"] = benchmark::Counter(allocating / pooled, benchmark::Counter::kAvgThreads);
  state.counters["goal"] = benchmark::Counter(2, benchmark::Counter::kAvgThreads);
}
BENCHMARK(PairedFrameTree)->Threads(1)->Threads(8)->UseRealTime()->Teardown(DisposePools);

// Decoding one battle frame of 50 commands (5 slots x 10, 24-byte payloads) with the protocol
// serializer: records from the pools and payloads from StreamBufferPool, the frame recycled after
// use, against the same decoder taking everything from new and freeing it with delete; 1,000
// frames of each alternately per iteration; counter "speedup" = allocating / pooled.
void DecodeBattleFrame(benchmark::State& state) {
  const ProtoBufSerializer pooled;
  const ProtoBufSerializer allocating(MessageSources::Allocating());
  const ByteBuffer wire = [&] {
    auto frame = std::make_unique<Frame>();
    frame->time = 123456;
    frame->server_curr_frame = 4242;
    for (int s = 0; s < 5; ++s) {
      auto slot = std::make_unique<Slot>();
      slot->slot = s;
      for (int c = 0; c < 10; ++c) {
        auto entry = std::make_unique<CmdWithFrame>();
        entry->server_frame = 4242;
        entry->cmd = std::make_unique<Cmd>();
        entry->cmd->cmd_id = 100 + c;
        entry->cmd->UID = 70000 + static_cast<std::uint32_t>(s);
        entry->cmd->cmd_data = ByteBuffer(kBytes.begin(), kBytes.begin() + 24);
        slot->cmd_list.push_back(std::move(entry));
      }
      frame->slot_list.push_back(std::move(slot));
    }
    return pooled.Encode(*frame);
  }();
  constexpr int kFrames = 1000;
  double pooledSeconds = 0, allocatingSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      DecodeResult decoded = pooled.Decode(typeid(Frame), wire);
      benchmark::DoNotOptimize(decoded.message.get());
      ProtoFactory::Recycle(std::move(decoded.message));
    }
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      DecodeResult decoded = allocating.Decode(typeid(Frame), wire);
      benchmark::DoNotOptimize(decoded.message.get());
    }
    auto end = std::chrono::steady_clock::now();
    pooledSeconds += std::chrono::duration<double>(middle - start).count();
    allocatingSeconds += std::chrono::duration<double>(end - middle).count();
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["pooled_us"] = 1e6 * pooledSeconds / frames;
  state.counters["allocating_us"] = 1e6 * allocatingSeconds / frames;
  state.counters["speedup"] = allocatingSeconds / pooledSeconds;
  state.counters["wire_bytes"] = static_cast<double>(wire.size());
}
BENCHMARK(DecodeBattleFrame)->UseRealTime();

template <class T>
void GetAndRecycle(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<T> record = Pooled::Make<T>();
    benchmark::DoNotOptimize(record.get());
    ProtoFactory::Recycle(std::move(record));
  }
}

void PooledOneTypePerThread(benchmark::State& state) {
  RegisterPools();
  switch (state.thread_index() % 4) {
    case 0: GetAndRecycle<Frame>(state); break;
    case 1: GetAndRecycle<Slot>(state); break;
    case 2: GetAndRecycle<CmdWithFrame>(state); break;
    default: GetAndRecycle<Cmd>(state); break;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PooledOneTypePerThread)->Threads(1)->Threads(4)->Threads(8)->UseRealTime()
    ->Teardown(DisposePools)->ComputeStatistics("min", Min);

}  // namespace
}  // namespace quill
