// The cost of the binding layer against hand-written Lua C API code doing the same work:
//   - a script calling a bound native method (obj:Add(1)) against a hand-written lua_CFunction
//     on a hand-written userdata (target: at most 1.5 times the hand-written time);
//   - native code calling the script's per-frame Update(dt, udt) through a LuaFunction handle
//     (protected, with a traceback on error) against a raw lua_pcall of the same function without
//     a message handler (target: at most 1.10 times).
// Script-side loops run 1000 calls per iteration; the per-call time is the iteration time / 1000.
// The Paired benchmarks time both sides alternately in the same iteration and report the ratio,
// which holds up on a busy machine better than two separate runs do.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "platform/Engine.h"
#include "platform/lua/Lua.h"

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

int HandAdd(lua_State* L) {
  auto* counter = *static_cast<Counter**>(luaL_checkudata(L, 1, "HandCounter"));
  counter->Add(static_cast<int>(luaL_checkinteger(L, 2)));
  return 0;
}

void BM_MethodHandWritten(benchmark::State& bench) {
  auto state = lua::State::Create();
  lua_State* L = state->Raw();
  Counter counter;
  *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = &counter;
  luaL_newmetatable(L, "HandCounter");
  lua_newtable(L);
  lua_pushcfunction(L, &HandAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "object");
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

// Both method variants in one state, timed alternately; counter "ratio" = bound / hand-written.
void BM_PairedMethodRatio(benchmark::State& bench) {
  auto state = lua::State::Create();
  lua_State* L = state->Raw();
  Counter bound, hand;
  lua::Class<Counter>(*state, "Counter").Method("Add", &Counter::Add);
  lua::Push(L, &bound);
  lua_setglobal(L, "bound");
  *static_cast<Counter**>(lua_newuserdatauv(L, sizeof(Counter*), 0)) = &hand;
  luaL_newmetatable(L, "HandCounter");
  lua_newtable(L);
  lua_pushcfunction(L, &HandAdd);
  lua_setfield(L, -2, "Add");
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setglobal(L, "hand");
  state->DoString(kLoop);
  auto time = [L](const char* object) {
    const auto start = std::chrono::steady_clock::now();
    lua_getglobal(L, "loop");
    lua_getglobal(L, object);
    lua_pushinteger(L, kCallsPerLoop);
    lua_pcall(L, 2, 0, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  double boundSeconds = 0, handSeconds = 0;
  for (auto _ : bench) {
    boundSeconds += time("bound");
    handSeconds += time("hand");
  }
  bench.counters["ratio"] = boundSeconds / handSeconds;
  bench.counters["goal"] = 1.5;
  bench.counters["bound_ns"] = 1e9 * boundSeconds / (bench.iterations() * kCallsPerLoop);
  bench.counters["hand_ns"] = 1e9 * handSeconds / (bench.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_PairedMethodRatio);

// Update through the handle and through raw lua_pcall, 1000 of each alternately; counter "ratio" =
// handle / raw.
void BM_PairedUpdateRatio(benchmark::State& bench) {
  auto state = lua::State::Create();
  state->DoString(kUpdate);
  lua_State* L = state->Raw();
  lua::LuaFunction update = state->GetFunction("Update");
  // The same registry slot for both sides: a slot in the registry's hash part costs more to read
  // than one in its array part, whichever side holds it.
  const int ref = update.RegistryIndex();
  double handleSeconds = 0, rawSeconds = 0;
  for (auto _ : bench) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerLoop; ++i) {
      auto result = update.Call(0.016f, 0.017f);
      benchmark::DoNotOptimize(result);
    }
    auto middle = std::chrono::steady_clock::now();
    for (int i = 0; i < kCallsPerLoop; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushnumber(L, 0.016f);
      lua_pushnumber(L, 0.017f);
      if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
    }
    auto end = std::chrono::steady_clock::now();
    handleSeconds += std::chrono::duration<double>(middle - start).count();
    rawSeconds += std::chrono::duration<double>(end - middle).count();
  }
  bench.counters["ratio"] = handleSeconds / rawSeconds;
  bench.counters["goal"] = 1.10;
  bench.counters["handle_ns"] = 1e9 * handleSeconds / (bench.iterations() * kCallsPerLoop);
  bench.counters["raw_ns"] = 1e9 * rawSeconds / (bench.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_PairedUpdateRatio);

}  // namespace
