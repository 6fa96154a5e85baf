#pragma once
// The standard libraries a State opens for its scripts. Scripts arrive from the update service, so
// they get the whole standard library except what would let them start a process or run native
// code: os.execute, io.popen, package.loadlib and require's searchers for native libraries are left
// out (package.cpath is empty), and load, loadfile and dofile take Lua source only, since a
// precompiled chunk is not verified by the runtime and a crafted one can corrupt memory.
//
// Main thread only, like the State.
#include <lua.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::lua {

class State;

struct LeftOutFunction {
  std::string_view name;
  std::string_view reason;
};

// What OpenScriptLibraries leaves out or changes, for the script reference.
inline constexpr LeftOutFunction kLeftOutOfScripts[] = {
    {"os.execute", "starts a process"},
    {"io.popen", "starts a process"},
    {"package.loadlib", "loads a native library"},
    {"package.searchers[3], package.searchers[4]",
     "`require`'s searchers for native libraries (with them `package.cpath`, which is empty)"},
    {"binary chunks in load, loadfile, dofile",
     "a precompiled chunk is not verified by the runtime; these take Lua source only"},
};

// Opens the standard libraries into `L`, less what kLeftOutOfScripts names.
void OpenScriptLibraries(lua_State* L);

struct LibraryDescription {
  std::string name;                  // "_G" for the basic functions
  std::vector<std::string> members;  // sorted
};

// The standard libraries as `state` has them: the basic functions (global functions) and the
// members of each library table, by name.
std::vector<LibraryDescription> DescribeLibraries(const State& state);

}  // namespace quill::platform::lua
