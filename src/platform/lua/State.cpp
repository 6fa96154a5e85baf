#include "platform/lua/State.h"

#include <cstdio>
#include <string>

#include "platform/Log.h"
#include "platform/lua/Box.h"
#include "platform/lua/Handles.h"
#include "platform/lua/Libraries.h"
#include "platform/lua/StackGuard.h"

namespace quill::platform::lua {

namespace {

int Panic(lua_State* L) {
  const char* message = lua_tostring(L, -1);
  LogError(std::string("unprotected Lua error: ") + (message != nullptr ? message : "?"));
  return 0;  // the runtime aborts
}

// Upvalue 1: the ModuleSearcher. Returns the loader and the chunk name, or a message.
int SearcherBody(lua_State* L) {
  const auto* searcher = static_cast<const ModuleSearcher*>(lua_touserdata(L, lua_upvalueindex(1)));
  const std::string name = lua_tostring(L, 1);
  std::optional<ModuleSource> source = (*searcher)(name);
  if (!source) {
    lua_pushfstring(L, "no module '%s' in the module searcher", name.c_str());
    return 1;
  }
  const std::string chunkName = "@" + source->chunkName;
  if (luaL_loadbufferx(L, source->bytes.data(), source->bytes.size(), chunkName.c_str(), "t") !=
      LUA_OK) {
    return PushError(L, "error loading module '" + name + "' from '" + source->chunkName +
                            "':\n\t" + lua_tostring(L, -1));
  }
  lua_pushlstring(L, source->chunkName.data(), source->chunkName.size());
  return 2;
}

int Searcher(lua_State* L) {
  // Checked before any C++ object exists here, because a failed check leaves through Lua's error
  // jump, which may skip destructors.
  luaL_checkstring(L, 1);
  int results = kRaise;
  try {
    results = SearcherBody(L);
  } catch (const std::exception& e) {
    results = PushError(L, std::string("module searcher failed: ") + e.what());
  }
  // SearcherBody has returned by now, so its strings are already destroyed when lua_error jumps
  // out.
  if (results == kRaise) return lua_error(L);
  return results;
}

// Pushes package.searchers; false (nothing pushed) when the package library is missing.
bool PushSearchers(lua_State* L) {
  lua_getglobal(L, "package");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  lua_getfield(L, -1, "searchers");
  lua_remove(L, -2);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  return false;
}

// VM instructions between two checks of a call's bound: a check every few tens of microseconds.
constexpr int kInstructionsPerCheck = 10000;

// The count hook: raises in a call that has run past its bound or was asked to stop. Once it
// raises, it checks this thread at every instruction for as long as the call goes on, so that a
// script catching the error (pcall in a loop) meets it again at its next instruction.
void CheckCallBound(lua_State* L, lua_Debug* frame) {
  Core& core = CoreOf(L);
  CallBound& bound = core.bound;
  if (core.depth == 0) return;  // a finaliser run by a collection step, outside any call
  const bool newCall = bound.seenCall != bound.calls;
  const auto now = bound.seconds > 0 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
  if (newCall) {
    bound.seenCall = bound.calls;
    bound.seenAt = now;
  }
  const char* problem = nullptr;
  if (stopRequests.load(std::memory_order_relaxed) != bound.stopsAtEntry) {
    bound.stopped = true;
    problem = "interrupted: the application is stopping";
  } else if (!newCall && bound.seconds > 0 &&
             std::chrono::duration<double>(now - bound.seenAt).count() > bound.seconds) {
    problem = "the script call ran past its time limit of";
  }
  if (problem == nullptr) {
    // Back to the usual pace on a thread checked at every instruction since an earlier call.
    if (lua_gethookcount(L) != kInstructionsPerCheck) {
      lua_sethook(L, &CheckCallBound, LUA_MASKCOUNT, kInstructionsPerCheck);
    }
    return;
  }
  lua_sethook(L, &CheckCallBound, LUA_MASKCOUNT, 1);
  lua_getinfo(L, "Sl", frame);
  char limit[32] = "";
  if (!bound.stopped) std::snprintf(limit, sizeof limit, " %g s", bound.seconds);
  lua_pushfstring(L, "%s:%d: %s%s", frame->short_src, frame->currentline, problem, limit);
  lua_error(L);
}

}  // namespace

void State::SetCallTimeLimit(double seconds) {
  core_->bound.seconds = seconds > 0 ? seconds : 0;
  // Coroutines made from now on inherit the hook from the main thread.
  lua_sethook(core_->L, &CheckCallBound, LUA_MASKCOUNT, kInstructionsPerCheck);
}

std::unique_ptr<State> State::Create() {
  lua_State* L = luaL_newstate();
  if (L == nullptr) return nullptr;
  lua_atpanic(L, &Panic);
  auto* core = new Core(L);
  *static_cast<Core**>(lua_getextraspace(L)) = core;
  OpenScriptLibraries(L);
  CreateIdentityCache(L);
  PlaceHandler(L);
  return std::unique_ptr<State>(new State(core));
}

State::~State() {
  if (core_->depth > 0) {
    // A script of this state is on the stack: close when it returns (CallScope).
    core_->link->core = nullptr;
    core_->orphaned = true;
    return;
  }
  DestroyCore(core_);
}

LuaTable State::Globals() const {
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_pushglobaltable(L);
  LuaTable globals(L, -1);
  lua_pop(L, 1);
  return globals;
}

LuaTable State::NewTable() const {
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_newtable(L);
  LuaTable table(L, -1);
  lua_pop(L, 1);
  return table;
}

LuaFunction State::GetFunction(std::string_view name) const {
  // Without a handle on the globals in between, which would take a registry slot of its own.
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  lua_pushglobaltable(L);
  lua_pushlstring(L, name.data(), name.size());
  LuaFunction function;
  // A raw read runs no __index metamethod, so a missing global gives nil and the handle stays
  // empty.
  if (lua_rawget(L, -2) == LUA_TFUNCTION) function = LuaFunction(L, -1);
  lua_pop(L, 2);
  return function;
}

CallResult<LuaFunction> State::Load(std::string_view code, std::string_view chunkName,
                                    const LuaTable* env) const {
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  const std::string name(chunkName);
  if (luaL_loadbufferx(L, code.data(), code.size(), name.c_str(), "t") != LUA_OK) {
    CallError error = ErrorAt(L, -1);
    lua_pop(L, 1);
    if (core_->depth == 0) {
      CallScope scope(core_);
      error.reported = ReportUncaught(L, error);
    }
    return error;
  }
  if (env != nullptr) {
    env->Push(L);
    if (lua_setupvalue(L, -2, 1) == nullptr) lua_pop(L, 1);
  }
  LuaFunction function(L, -1);
  lua_pop(L, 1);
  return function;
}

CallResult<void> State::DoString(std::string_view code, std::string_view chunkName,
                                 const LuaTable* env) const {
  CallResult<LuaFunction> chunk = Load(code, chunkName, env);
  if (!chunk) return chunk.Error();
  return chunk.Value().Call();
}

void State::AddModuleSearcher(ModuleSearcher searcher) {
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  if (!PushSearchers(L)) {
    LogError("Lua package library missing; module searcher not added");
    return;
  }
  // Each searcher is held by unique_ptr so its address survives growth of the vector; the closure
  // below keeps that raw address as its upvalue.
  core_->searchers.push_back(std::make_unique<ModuleSearcher>(std::move(searcher)));
  // After package.preload's searcher and the searchers added before this one.
  const auto position = static_cast<lua_Integer>(1 + core_->searchers.size());
  // Entries move up from the end so none is overwritten. For the first added searcher among the
  // standard four, position is 2: entries 4, 3, 2 move to 5, 4, 3 and slot 2 becomes free.
  for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i >= position; --i) {
    lua_rawgeti(L, -1, i);
    lua_rawseti(L, -2, i + 1);
  }
  lua_pushlightuserdata(L, core_->searchers.back().get());
  lua_pushcclosure(L, &Searcher, 1);
  lua_rawseti(L, -2, position);
  lua_pop(L, 1);
}

void State::RemoveFileSearchers() {
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  if (!PushSearchers(L)) return;
  // The scripts' libraries install two searchers, preload and Lua files (the native library
  // searchers are left out). Everything after preload and the added searchers reads files.
  const auto keep = static_cast<lua_Integer>(1 + core_->searchers.size());
  // With one added searcher keep is 2, so entries 5, 4 and 3 are cleared. Going down from the end
  // leaves no hole in the list.
  for (auto i = static_cast<lua_Integer>(lua_rawlen(L, -1)); i > keep; --i) {
    lua_pushnil(L);
    lua_rawseti(L, -2, i);
  }
  lua_pop(L, 1);
}

void State::Preload(std::string_view name, lua_CFunction open) {
  lua_State* L = core_->L;
  QUILL_LUA_STACK_GUARD(L, 0);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, open);
  lua_setfield(L, -2, std::string(name).c_str());
  lua_pop(L, 1);
}

void State::FullCollect() { lua_gc(core_->L, LUA_GCCOLLECT); }

size_t State::MemoryInUse() const {
  // Lua reports whole kilobytes and the remaining bytes separately: 3 and 100 make 3172.
  return static_cast<size_t>(lua_gc(core_->L, LUA_GCCOUNT)) * 1024 +
         static_cast<size_t>(lua_gc(core_->L, LUA_GCCOUNTB));
}

}  // namespace quill::platform::lua
