// The environment: protected runs with tracebacks, text-only chunks, module searchers, native
// modules, closing a state from inside one of its scripts, and the stack guard.
#include <map>
#include <string>

#include "LuaFixture.h"

namespace quill::platform::lua::testing {

// Owns a state and closes it on request, as the shell's Lua manager does on a restart.
struct Host {
  // Points at the owning unique_ptr, not at the State, so Restart empties the owner itself and the
  // test can see it become null.
  std::unique_ptr<State>* state = nullptr;
  void Restart() { state->reset(); }
};

}  // namespace quill::platform::lua::testing

QUILL_LUA_OWNERSHIP(quill::platform::lua::testing::Host, Borrowed);

namespace quill::platform::lua::testing {
namespace {

TEST_F(LuaTest, ErrorsCarryMessageAndTraceback) {
  auto result = state->DoString("local t = nil\nreturn t.x", "chunk");
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.Error().message,
            "[string \"chunk\"]:2: attempt to index a nil value (local 't')");
  // With a start position of 0, rfind can match only at the very beginning, so this checks a
  // prefix.
  EXPECT_EQ(result.Error().traceback.rfind("stack traceback:", 0), 0u);

  auto syntax = state->DoString("return +", "=broken");
  ASSERT_FALSE(syntax.Ok());
  EXPECT_NE(syntax.Error().message.find("broken:1:"), std::string::npos);

  auto thrown = state->DoString("error({})");
  ASSERT_FALSE(thrown.Ok());
  EXPECT_EQ(thrown.Error().message, "(error object is a table value)");
  EXPECT_EQ(lua_gettop(state->Raw()), kHandlerSlot);  // only the message handler is left
}

TEST_F(LuaTest, PrecompiledChunksAreRefused) {
  Run("bytecode = string.dump(function() return 1 end)");
  auto bytecode = state->Globals().Get<std::string>("bytecode");
  ASSERT_TRUE(bytecode.has_value());
  auto result = state->DoString(*bytecode, "=dumped");
  ASSERT_FALSE(result.Ok());
  EXPECT_NE(result.Error().message.find("attempt to load a binary chunk"), std::string::npos);
}

TEST_F(LuaTest, ScriptsCanStartNoProcessAndLoadNoNativeCode) {
  // A nil in a table constructor leaves no key, so "{}" shows that each listed entry is nil. A
  // refused load returns nil and a message, which leaves key 2 alone. show() sorts keys as text,
  // so 10 comes before 2.
  const Case cases[] = {
      {"{os.execute, io.popen, package.loadlib}", "{}"},
      {"package.cpath", "\"\""},
      {"#package.searchers", "2"},  // preload and Lua source; no native library searchers
      {"{load(string.dump(function() return 1 end))}", "{2=\"attempt to load a binary chunk (mode is 't')\"}"},
      {"{load(string.dump(function() return 1 end), 'dumped', 'b')}",
       "{2=\"attempt to load a binary chunk (mode is 't')\"}"},
      {"{debug.getupvalue(load, 1)}", "{}"},  // the library's own load is out of reach
      // What scripts use stays.
      {"load('return 1 + 1')()", "2"},
      {"load(coroutine.wrap(function() coroutine.yield('return 3') end))()", "3"},
      {"{type(os.time()), type(os.clock()), type(os.date('*t')), type(io.write), type(string.format),"
       " type(table.concat), type(math.floor), type(utf8.char), type(require), type(package.loaded)}",
       "{1=\"number\",10=\"table\",2=\"number\",3=\"table\",4=\"function\",5=\"function\","
       "6=\"function\",7=\"function\",8=\"function\",9=\"function\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(c.expression), c.shown) << c.expression;
  // A precompiled file is refused too.
  const std::string file = ::testing::TempDir() + "/dumped.luac";
  // The close matters: it flushes the buffered bytes, so the loads below read a complete chunk.
  Run("local f = assert(io.open('" + file + "', 'wb')) f:write(string.dump(function() return 1 end)) f:close()");
  EXPECT_NE(ErrorOf("dofile('" + file + "')").find("attempt to load a binary chunk"), std::string::npos);
  // loadfile returns nil and the message rather than raising, so select picks the second result.
  // The match is at 1 because show() puts a quote at position 0.
  EXPECT_EQ(Show("select(2, loadfile('" + file + "'))").find("attempt to load a binary chunk"), 1u);
}

TEST_F(LuaTest, ModulesComeFromAddedSearchersInOrder) {
  // Hall.Common.Main is in both maps, so the answer 'first' proves the order. Hall.Other is only
  // in the second, so it is reached after the first searcher returns nullopt.
  std::map<std::string, std::string> first{{"Hall.Common.Main", "return { from = 'first' }"},
                                          {"Hall.Broken", "return +"}};
  std::map<std::string, std::string> second{{"Hall.Common.Main", "return { from = 'second' }"},
                                           {"Hall.Other", "error('boom')"}};
  std::vector<std::string> asked;
  // The returned searcher refers to its map without copying it, so the map must outlive every
  // require that can reach the searcher.
  auto searcher = [&asked](const std::map<std::string, std::string>& sources) {
    return [&asked, &sources](const std::string& name) -> std::optional<ModuleSource> {
      asked.push_back(name);
      auto it = sources.find(name);
      if (it == sources.end()) return std::nullopt;
      // The chunk name drops the part up to the first dot: 'Hall.Broken' becomes 'Broken.lua', the
      // name the error messages below carry.
      return ModuleSource{it->second, name.substr(name.find('.') + 1) + ".lua"};
    };
  };
  state->AddModuleSearcher(searcher(first));
  state->AddModuleSearcher(searcher(second));
  state->RemoveFileSearchers();

  EXPECT_EQ(Show("require('Hall.Common.Main').from"), "\"first\"");
  EXPECT_NE(ErrorOf("require('Hall.Other')").find("Other.lua:1: boom"), std::string::npos);
  const std::string broken = ErrorOf("require('Hall.Broken')");
  EXPECT_NE(broken.find("error loading module 'Hall.Broken' from 'Broken.lua'"), std::string::npos);
  const std::string missing = ErrorOf("require('Hall.Missing')");
  EXPECT_NE(missing.find("module 'Hall.Missing' not found"), std::string::npos);
  EXPECT_EQ(missing.find("no file"), std::string::npos);  // the file searchers are gone
}

TEST_F(LuaTest, NativeModulesArePreloaded) {
  state->Preload("answer", [](lua_State* L) {
    lua_pushinteger(L, 42);
    return 1;
  });
  EXPECT_EQ(Show("require('answer')"), "42");
}

TEST_F(LuaTest, ACallPastItsTimeLimitFailsWhereverTheScriptHidesTheLoop) {
  state->SetCallTimeLimit(0.2);
  const char* const hangs[] = {
      "while true do end",
      // Caught, the error comes again outside the protected call.
      "while true do pcall(function() while true do end end) end",
      "coroutine.wrap(function() while true do end end)()",
  };
  for (const char* hang : hangs) {
    // The search allows text before the message, since coroutine.wrap may put a position in front
    // of an error it passes on. 'test:1:' comes from the '=test' chunk name in ErrorOf.
    const std::string error = ErrorOf(hang);
    EXPECT_NE(error.find("test:1: the script call ran past its time limit of 0.2 s"), std::string::npos)
        << hang << ": " << error;
    EXPECT_EQ(Show("1 + 1"), "2") << "the next call has its own time";
  }
}

TEST_F(LuaTest, AStopInterruptsTheCallsRunningThenAndNoLaterOnes) {
  // An hour keeps the time limit out of play, so the stop is what ends the endless loop below.
  state->SetCallTimeLimit(3600);
  lua_register(state->Raw(), "stop", [](lua_State*) {
    State::StopRunningCalls();  // as a termination signal arriving while the script runs
    return 0;
  });
  auto stopped = state->DoString("stop() while true do end", "=test");
  ASSERT_FALSE(stopped.Ok());
  EXPECT_TRUE(stopped.Error().stopped);
  EXPECT_EQ(stopped.Error().message, "test:1: interrupted: the application is stopping");
  // The loop is long enough to give a stop left over from the previous call a chance to strike.
  auto after = state->DoString("local n = 0 for i = 1, 100000 do n = n + i end");
  EXPECT_TRUE(after.Ok()) << after.Error().message;
}

TEST_F(LuaTest, AStateClosedByItsOwnScriptClosesWhenTheScriptReturns) {
  // Host gets the address of the fixture's own pointer. Once the script has restarted it, Run and
  // Show would dereference null, so the checks below use only the result, the pointer and the
  // handle.
  Host host{&state};
  Class<Host>(*state, "Host")
      .Static("Main", [&host]() { return &host; })
      .Method("Restart", &Host::Restart);
  Run("function Later() end");
  LuaFunction later = state->GetFunction("Later");
  // The restart happens halfway through the script; the rest of the script still runs.
  auto result = state->DoString("Host.Main():Restart() local t = {} for i = 1, 100 do t[i] = i end");
  EXPECT_TRUE(result.Ok());
  EXPECT_EQ(state, nullptr);
  EXPECT_FALSE(later.IsValid());
}

}  // namespace

// A conversion that pushes one value too many.
struct Leaky {};

}  // namespace quill::platform::lua::testing

// The specialisation must be declared before the first use that would instantiate Convert for
// Leaky, and in an enclosing namespace, so the test namespace is closed around it.
template <>
struct quill::platform::lua::Convert<quill::platform::lua::testing::Leaky> : ValueConvert {
  static void Push(lua_State* L, const testing::Leaky&) {
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
  }
};

namespace quill::platform::lua::testing {
namespace {

TEST_F(LuaTest, TheStackGuardReportsUnbalancedNativeCode) {
#if !defined(QUILL_LUA_STACK_CHECKS) || !QUILL_LUA_STACK_CHECKS
  // GTEST_SKIP returns from the test, so the code below still compiles in such a build but does
  // not run.
  GTEST_SKIP() << "stack checks are off in this build type";
#endif
  Class<Leaky>(*state, "Leaky").Static("Make", [] { return Leaky{}; });
  // Run asserts success, so the imbalance must be reported through the log without making the
  // script call fail.
  Run("Leaky.Make()");
  EXPECT_EQ(log.Count(LogType::Assert, "Lua stack unbalanced after 'Leaky.Make'"), 1u);

  lua_State* L = state->Raw();
  {
    // The second argument is the expected net change: one push matches it. The guard checks when
    // its scope ends, so the braces make it report before the count is read.
    StackGuard balanced(L, 1);
    lua_pushnil(L);
  }
  // Still the single report from Leaky.Make; the balanced guard added none.
  EXPECT_EQ(log.Count(LogType::Assert), 1u);
  {
    // Without a second argument no net change is expected, so the one nil left behind is reported.
    StackGuard leaking(L);
    lua_pushnil(L);
  }
  EXPECT_EQ(log.Count(LogType::Assert, "Lua stack unbalanced at"), 1u);
  // Empties the whole stack, both the nils left by the two scopes and the message handler beneath
  // them.
  lua_settop(L, 0);
}

}  // namespace
}  // namespace quill::platform::lua::testing
