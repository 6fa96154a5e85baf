#pragma once
// What the Lua host gives scripts besides the exported classes: `print`, replaced so that it writes
// to the game log, and the built-in module "pb" (`require "pb"`). Each is described here, beside
// its registration, for the API reference.
#include <lua.hpp>

#include <string>
#include <vector>

namespace quill {

struct GlobalDoc {
  std::string name;       // "print", "pb.encode"
  std::string signature;  // "(...: any)"
  std::string description;
};

void RegisterShellGlobals(lua_State* L);
std::vector<GlobalDoc> ShellGlobalDocs();

}  // namespace quill
