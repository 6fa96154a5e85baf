#pragma once
// One Lua environment: a lua_State with the standard libraries, less process starts and native
// code loading (Libraries.h), and the binding layer's records.
//
// Ownership: the State owns the lua_State, every class registered in it and every bound native
// function. Handles (LuaFunction, LuaTable) never keep it alive; they turn inert when it closes.
// Destroying the State while one of its scripts is running (a script asking for a restart through a
// native call) is allowed: the state closes as soon as that script returns to native code, and
// meanwhile every handle into it is already inert.
//
// Chunks are loaded as source text only; precompiled chunks are refused, because the runtime does
// not verify them and a malformed one can corrupt memory.
//
// Main thread only.
#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/lua/Core.h"
#include "platform/lua/Handles.h"

namespace quill::platform::lua {

class State {
 public:
  // A new environment, or nullptr when the runtime cannot create one (out of memory).
  static std::unique_ptr<State> Create();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* Raw() const { return core_->L; }

  LuaTable Globals() const;
  LuaTable NewTable() const;
  // The global function `name`; an empty handle when it is absent or not a function.
  LuaFunction GetFunction(std::string_view name) const;

  // Compiles `code` as a chunk named `chunkName` (Lua's conventions: "@name" for a file-like name,
  // "=name" verbatim, anything else as [string "..."]). With `env`, the chunk sees that table as its
  // globals.
  CallResult<LuaFunction> Load(std::string_view code, std::string_view chunkName,
                               const LuaTable* env = nullptr) const;
  // Load and run, protected. Errors carry the message and the traceback.
  CallResult<void> DoString(std::string_view code, std::string_view chunkName = "chunk",
                            const LuaTable* env = nullptr) const;

  // Adds a module searcher for `require`, tried after the preloaded modules and before the file
  // searchers, after any searcher added earlier. The searcher returns the module's source, or
  // nullopt when it does not have it. Its chunk name is shown as given ("@" is added).
  void AddModuleSearcher(ModuleSearcher searcher);
  // Removes the searcher that reads Lua files from disk by package.path, so `require` finds only
  // preloaded modules and added searchers (the native library searchers are never there).
  void RemoveFileSearchers();
  // Makes `require(name)` open a native module with `open` (package.preload).
  void Preload(std::string_view name, lua_CFunction open);

  // Called with every error that comes back to native code from outside any script: a failed
  // chunk or function that native code ran from the frame loop, an event or a callback. An error
  // that goes back to a script (a native call made by a script, which then called Lua again) is
  // that script's, and is not reported here. One observer; a new one replaces it.
  void SetUncaughtErrorObserver(std::function<void(const CallError&)> observer) {
    core_->uncaughtError = std::move(observer);
  }

  // Bounds every call from native code into this state to `seconds` of real time (0: unbounded,
  // the default); the scripts' own calls below it share its time. A call still running then fails
  // with the Lua error "<position>: the script call ran past its time limit of <seconds> s", raised
  // again at every later check, so that a script cannot catch it for good. With a bound set, a call
  // running when StopRunningCalls is called fails likewise with "<position>: interrupted: the
  // application is stopping" (CallError::stopped); calls begun after it run as usual. The checks
  // run every few thousand VM instructions (a count hook), so a long native call is not cut short.
  void SetCallTimeLimit(double seconds);
  // Any thread, async-signal-safe (a termination signal's handler): interrupts the calls running
  // now in every state with a time bound.
  static void StopRunningCalls() { stopRequests.fetch_add(1, std::memory_order_relaxed); }

  void FullCollect();
  // Memory in use by the state, in bytes.
  size_t MemoryInUse() const;
  // True while native code is inside a call into this state.
  bool IsRunning() const { return core_->depth > 0; }

 private:
  explicit State(Core* core) : core_(core) {}
  Core* core_;
};

}  // namespace quill::platform::lua
