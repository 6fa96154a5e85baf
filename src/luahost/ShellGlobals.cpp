#include "luahost/ShellGlobals.h"

#include <string_view>

#include "luahost/LuaPb.h"
#include "platform/Log.h"

namespace quill {

namespace {

// The scripts' print: its arguments as the standard print writes them, as one engine log line, so
// that they reach the log stream and its subscribers like every other line.
int PrintToLog(lua_State* L) {
  // Built in a Lua buffer: a __tostring that raises leaves no C++ object behind.
  const int count = lua_gettop(L);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  for (int i = 1; i <= count; ++i) {
    if (i > 1) luaL_addchar(&buffer, '\t');
    luaL_tolstring(L, i, nullptr);
    luaL_addvalue(&buffer);
  }
  luaL_pushresult(&buffer);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  try {
    platform::LogGame(std::string_view(text, length));
  } catch (...) {  // out of memory while logging: the line is lost, the script goes on
  }
  return 0;
}

}  // namespace

void RegisterShellGlobals(lua_State* L) {
  pb::RegisterModule(L);
  lua_register(L, "print", &PrintToLog);
}

std::vector<GlobalDoc> ShellGlobalDocs() {
  std::vector<GlobalDoc> docs = {
      {"print", "(...: any)",
       "writes its arguments, as the standard print formats them (tab-separated), as one line of the game log: "
       "the console and the log stream's subscribers get it"},
      {"pb", "require \"pb\"", "the built-in protocol-buffer module; each Lua environment has its own message types"},
  };
  size_t count = 0;
  const pb::FunctionDoc* functions = pb::ModuleFunctionDocs(count);
  for (size_t i = 0; i < count; ++i) {
    docs.push_back({functions[i].name, functions[i].signature, functions[i].description});
  }
  return docs;
}

}  // namespace quill
