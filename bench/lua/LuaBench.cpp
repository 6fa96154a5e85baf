// The cost of the binding layer against hand-written Lua C API code doing the same work:
//   - a script calling a bound native method (obj:Add(1)) against a hand-written lua_CFunction
//     on a hand-written userdata that makes the same checks the way a careful binding does
//     (target: at most 1.5 times the hand-written time);
//   - native code calling the script's per-frame Update(dt, udt) through a LuaFunction handle
//     (protected, with a traceback on error) against a raw lua_pcall of the same function without
//     a message handler (target: at most 1.10 times).
// Script-side loops run 1000 calls per iteration; the per-call time is the iteration time / 1000.
// The Paired benchmarks time both sides alternately in the same iteration, on the thread's
// processor time, and report the ratio, which holds up on a busy machine better than two separate
// runs do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <utility>

#include "platform/Engine.h"
#include "platform/lua/Lua.h"
#include "support/ThreadClock.h"

namespace {

using namespace quill::platform;

struct Counter {
  int total = 0;
  void Add(int v) { total += v; }
  int Total() const { return total; }
};

struct Mover : Component {
  int total = 0;
  void Add(int v) { total += v; }
};

}  // namespace

QUILL_LUA_OWNERSHIP(Counter, Borrowed);

namespace {

constexpr int kCallsPerLoop = 1000;
constexpr const char* kLoop = "function loop(o, n) for i = 1, n do o:Add(1) end end";

// Calls loop(object, 1000) with the object in global `object`.
void RunLoops(benchmark::State& bench, lua::State& state) {
  lua_State* L = state.Raw();
  for (auto _ : bench) {
    lua_getglobal(L, "loop");
    lua_getglobal(L, "object");
    lua_pushinteger(L, kCallsPerLoop);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) {
      bench.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kCallsPerLoop);
}

void BM_MethodBound(benchmark::State& bench) {
  auto state = lua::State::Create();
  Counter counter;
  lua::Class<Counter>(*state, "Counter").Method("Add", &Counter::Add);
  lua::Push(state->Raw(), &counter);
  lua_setglobal(state->Raw(), "object");
  state->DoString(kLoop);
  RunLoops(bench, *state);
  benchmark::DoNotOptimize(counter.total);
}
BENCHMARK(BM_MethodBound);

// The same class with a property as well: member lookup goes through a C __index function.
void BM_MethodBoundWithProperties(benchmark::State& bench) {
  auto state = lua::State::Create();
  Counter counter;
  lua::Class<Counter>(*state, "Counter")
      .Method("Add", &Counter::Add)
      .Property("Total", &Counter::Total);
  lua::Push(state->Raw(), &counter);
  lua_setglobal(state->Raw(), "object");
  state->DoString(kLoop);
  RunLoops(bench, *state);
  benchmark::DoNotOptimize(counter.total);
}
BENCHMARK(BM_MethodBoundWithProperties);

// A component: a weak handle, checked for life on every call.
void BM_MethodBoundOnComponent(benchmark::State& bench) {
  Engine engine;
  Mover* mover = engine.GetScene().CreateObject("Mover")->AddComponent<Mover>();
  auto state = lua::State::Create();
  lua::Class<Mover>(*state, "Mover").Method("Add", &Mover::Add);
  lua::Push(state->Raw(), mover);
  lua_setglobal(state->Raw(), "object");
  state->DoString(kLoop);
  RunLoops(bench, *state);
  benchmark::DoNotOptimize(mover->total);
}
BENCHMARK(BM_MethodBoundOnComponent);

// What a careful hand-written binding does, the yardstick: the receiver is a userdata whose
// metatable is the class's, compared with the metatable kept as an upvalue of the function (no
// lookup by name in the registry per call), the object is not released, and the argument is an
// integer within int's range; each failure raises its own error.
int HandAdd(lua_State* L) {
  auto* slot = static_cast<Counter**>(lua_touserdata(L, 1));
  const bool ours = slot != nullptr && lua_getmetatable(L, 1) != 0 && lua_rawequal(L, -1, lua_upvalueindex(1));
  if (!ours) return luaL_typeerror(L, 1, "HandCounter");
  lua_pop(L, 1);
  if (*slot == nullptr) return luaL_argerror(L, 1, "released object");
  int isInteger = 0;
  const lua_Integer value = lua_tointegerx(L, 2, &isInteger);
  if (isInteger == 0 || !std::in_range<int>(value)) return luaL_typeerror(L, 2, "int32");
  (*slot)->Add(static_cast<int>(value));
  return 0;
}

// Sets global `name` to a hand-made userdata for `counter`, with Add in its metatable's __index.
void SetHandCounter(lua_State* L, const char* name, Counter* counter) {
  *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = counter;
  lua_newtable(L);  // the metatable
  lua_newtable(L);  // its __index
  lua_pushvalue(L, -2);
  lua_pushcclosure(L, &HandAdd, 1);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, name);
}

void BM_MethodHandWritten(benchmark::State& bench) {
  auto state = lua::State::Create();
  Counter counter;
  SetHandCounter(state->Raw(), "object", &counter);
  state->DoString(kLoop);
  RunLoops(bench, *state);
  benchmark::DoNotOptimize(counter.total);
}
BENCHMARK(BM_MethodHandWritten);

constexpr const char* kUpdate = "t = 0 function Update(dt, udt) t = t + dt + udt end";

void BM_UpdateThroughHandle(benchmark::State& bench) {
  auto state = lua::State::Create();
  state->DoString(kUpdate);
  lua::LuaFunction update = state->GetFunction("Update");
  for (auto _ : bench) {
    auto result = update.Call(0.016f, 0.017f);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_UpdateThroughHandle);

void BM_UpdateRawPcall(benchmark::State& bench) {
  auto state = lua::State::Create();
  state->DoString(kUpdate);
  lua_State* L = state->Raw();
  lua_getglobal(L, "Update");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : bench) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushnumber(L, 0.016f);
    lua_pushnumber(L, 0.017f);
    if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, ref);
}
BENCHMARK(BM_UpdateRawPcall);

// The Paired benchmarks time blocks of kPairedCalls calls of each side in turn (each block follows
// one of the other side's), on the thread's processor time (bench/support/ThreadClock.h): long enough
// blocks that reading the clock costs nothing measurable, and neither side is charged for the
// time the thread waits for a processor on a busy machine.
constexpr int kPairedCalls = 10000;

// Both method variants in one state; counter "ratio" = bound / hand-written.
void BM_PairedMethodRatio(benchmark::State& bench) {
  auto state = lua::State::Create();
  lua_State* L = state->Raw();
  Counter bound, hand;
  lua::Class<Counter>(*state, "Counter").Method("Add", &Counter::Add);
  lua::Push(L, &bound);
  lua_setglobal(L, "bound");
  SetHandCounter(L, "hand", &hand);
  state->DoString(kLoop);
  // Seconds for kPairedCalls calls on `object`, or -1 when the loop failed.
  auto time = [L](const char* object) {
    const double start = bench::ThreadSeconds();
    lua_getglobal(L, "loop");
    lua_getglobal(L, object);
    lua_pushinteger(L, kPairedCalls);
    const bool ok = lua_pcall(L, 2, 0, 0) == LUA_OK;
    if (!ok) lua_pop(L, 1);
    return ok ? bench::ThreadSeconds() - start : -1;
  };
  double boundSeconds = 0, handSeconds = 0;
  for (auto _ : bench) {
    const double b = time("bound"), h = time("hand");
    if (b < 0 || h < 0) {
      bench.SkipWithError(b < 0 ? "the bound call failed" : "the hand-written call failed");
      return;
    }
    boundSeconds += b;
    handSeconds += h;
  }
  bench.counters["ratio"] = boundSeconds / handSeconds;
  bench.counters["goal"] = 1.5;
  bench.counters["bound_ns"] = 1e9 * boundSeconds / (bench.iterations() * kPairedCalls);
  bench.counters["hand_ns"] = 1e9 * handSeconds / (bench.iterations() * kPairedCalls);
}
BENCHMARK(BM_PairedMethodRatio);

// Update through the handle and through raw lua_pcall; counter "ratio" = handle / raw.
void BM_PairedUpdateRatio(benchmark::State& bench) {
  auto state = lua::State::Create();
  state->DoString(kUpdate);
  lua_State* L = state->Raw();
  lua::LuaFunction update = state->GetFunction("Update");
  // The same registry slot for both sides: a slot in the registry's hash part costs more to read
  // than one in its array part, whichever side holds it.
  const int ref = update.RegistryIndex();
  auto throughHandle = [&update] {
    const double start = bench::ThreadSeconds();
    for (int i = 0; i < kPairedCalls; ++i) {
      auto result = update.Call(0.016f, 0.017f);
      benchmark::DoNotOptimize(result);
    }
    return bench::ThreadSeconds() - start;
  };
  auto raw = [L, ref] {
    const double start = bench::ThreadSeconds();
    for (int i = 0; i < kPairedCalls; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushnumber(L, 0.016f);
      lua_pushnumber(L, 0.017f);
      if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
    return bench::ThreadSeconds() - start;
  };
  double handleSeconds = 0, rawSeconds = 0;
  for (auto _ : bench) {
    handleSeconds += throughHandle();
    rawSeconds += raw();
  }
  bench.counters["ratio"] = handleSeconds / rawSeconds;
  bench.counters["goal"] = 1.10;
  bench.counters["handle_ns"] = 1e9 * handleSeconds / (bench.iterations() * kPairedCalls);
  bench.counters["raw_ns"] = 1e9 * rawSeconds / (bench.iterations() * kPairedCalls);
}
BENCHMARK(BM_PairedUpdateRatio);

}  // namespace
