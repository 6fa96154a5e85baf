// Function and table handles kept by native code: calls, results, errors, release, and handles
// that outlive their state.
#include <map>
#include <string>
#include <tuple>

#include "LuaFixture.h"

namespace quill::platform::lua::testing {
namespace {

// Native code that keeps a script callback in a single slot, as the shell's services do.
struct Button {
  void SetOnClick(LuaFunction f) { onClick = std::move(f); }
  void ClearOnClick() { onClick.Release(); }
  // Calls the callback from native code running below a script: its message, and whether the
  // traceback reaches the failing function.
  std::string Click() const {
    auto result = onClick.Call();
    if (result) return "ok";
    const bool traced = result.Error().traceback.find("inner") != std::string::npos;
    return result.Error().message + (traced ? " (traced)" : "");
  }
  LuaFunction onClick;
};

}  // namespace
}  // namespace quill::platform::lua::testing

QUILL_LUA_OWNERSHIP(quill::platform::lua::testing::Button, Borrowed);

namespace quill::platform::lua::testing {
namespace {

class HandleTest : public LuaTest {
 protected:
  HandleTest() {
    Class<Button>(*state, "Button")
        .Static("Main", [this]() -> Button& { return button; })
        .Method("SetOnClick", &Button::SetOnClick)
        .Method("ClearOnClick", &Button::ClearOnClick)
        .Method("Click", &Button::Click);
  }
  // Whether the value stored in the weak table `watch` survives a full collection.
  bool StillReachable() {
    state->FullCollect();
    return Show("next(watch) ~= nil") == "true";
  }
  Button button;
};

TEST_F(HandleTest, StoredCallbackIsCalledWithArgumentsAndResults) {
  Run("Button.Main():SetOnClick(function(x, name) return x * 2, name .. '!' end)");
  auto result = button.onClick.Call<std::tuple<int, std::string>>(21, std::string("go"));
  ASSERT_TRUE(result.Ok()) << result.Error().message;
  EXPECT_EQ(result.Value(), std::make_tuple(42, std::string("go!")));

  auto wrongType = button.onClick.Call<std::string>(1, std::string("x"));
  ASSERT_FALSE(wrongType.Ok());
  EXPECT_EQ(wrongType.Error().message, "result: string expected, got number 2");
  EXPECT_EQ(lua_gettop(state->Raw()), kHandlerSlot);  // only the message handler is left
}

TEST_F(HandleTest, ErrorsInCallbacksComeBackWithTheTraceback) {
  Run(R"(
    local function inner() error("bad click") end
    Button.Main():SetOnClick(function() inner() end))");
  auto result = button.onClick.Call();
  ASSERT_FALSE(result.Ok());
  EXPECT_EQ(result.Error().message, "[string \"chunk\"]:2: bad click");
  EXPECT_NE(result.Error().traceback.find("stack traceback:"), std::string::npos);
  EXPECT_NE(result.Error().traceback.find("inner"), std::string::npos);
  // The slot stays connected: the next call runs again.
  EXPECT_FALSE(button.onClick.Call().Ok());
  EXPECT_EQ(lua_gettop(state->Raw()), kHandlerSlot);  // only the message handler is left
}

// Below a script the message handler of calls from native code is not the one kept at the bottom
// of the stack: from a bound function called by a script, and from one called by a finaliser that
// the collector runs on behalf of native code, errors keep their message and traceback.
TEST_F(HandleTest, CallsFromBelowAScriptOrAFinaliserKeepTheErrorAndTraceback) {
  Run(R"(
    local function inner() error("bad click") end
    Button.Main():SetOnClick(function() inner() end)
    fromScript = Button.Main():Click()
    setmetatable({}, {__gc = function() fromFinaliser = Button.Main():Click() end}))");
  state->FullCollect();
  const std::string expected = R"x("[string \"chunk\"]:2: bad click (traced)")x";
  EXPECT_EQ(Show("fromScript"), expected);
  EXPECT_EQ(Show("fromFinaliser"), expected);
  EXPECT_EQ(lua_gettop(state->Raw()), kHandlerSlot);
}

TEST_F(HandleTest, ReleasingTheHandleLetsLuaCollectTheFunction) {
  Run(R"(
    watch = setmetatable({}, {__mode = "k"})
    local f = function() end
    watch[f] = true
    Button.Main():SetOnClick(f))");
  EXPECT_TRUE(StillReachable());  // only the native handle holds it
  LuaFunction copy = button.onClick;
  Run("Button.Main():ClearOnClick()");
  EXPECT_FALSE(button.onClick.IsValid());
  EXPECT_TRUE(StillReachable());  // the copy holds its own reference
  EXPECT_TRUE(copy.Call().Ok());
  copy = LuaFunction();
  EXPECT_FALSE(StillReachable());
}

TEST_F(HandleTest, HandlesOutlivingTheirStateAreInert) {
  Run("Button.Main():SetOnClick(function() end) t = {x = 1}");
  LuaTable table = state->Globals().GetTable("t");
  ASSERT_EQ(table.Get<int>("x"), 1);
  state.reset();
  EXPECT_FALSE(button.onClick.IsValid());
  EXPECT_FALSE(button.onClick.Call().Ok());
  EXPECT_FALSE(table.Get<int>("x").has_value());
  EXPECT_FALSE(table.Set("x", 2));
  LuaFunction copy = button.onClick;  // copying and releasing do nothing
  copy.Release();
  button.onClick.Release();
}

TEST_F(HandleTest, TablesReadAndWriteRawAndConvertWhole) {
  Run("config = {name = 'hall', sizes = {1, 2, 3}, volume = 0.5}");
  LuaTable config = state->Globals().GetTable("config");
  EXPECT_EQ(config.Get<std::string>("name"), "hall");
  EXPECT_EQ(config.Get<int>("name"), std::nullopt);
  EXPECT_EQ(config.Get<int>("absent"), std::nullopt);
  EXPECT_EQ(config.GetTable("sizes").As<std::vector<int>>(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(config.GetTable("sizes").Length(), 3u);
  EXPECT_TRUE(config.Set("level", 7));
  EXPECT_EQ(Show("config.level"), "7");

  Run("flat = {a = 'x', b = 'y'}");
  auto flat = state->Globals().GetTable("flat").As<std::map<std::string, std::string>>();
  EXPECT_EQ(flat, (std::map<std::string, std::string>{{"a", "x"}, {"b", "y"}}));
}

TEST_F(HandleTest, ChunksRunInAPrivateEnvironmentThatReadsTheGlobals) {
  // A table whose metatable sends reads to the globals: what a scripted component gets.
  Run("shared = 'global'");
  LuaTable metatable = state->NewTable();
  metatable.Set("__index", state->Globals());
  LuaTable first = state->NewTable();
  LuaTable second = state->NewTable();
  ASSERT_TRUE(first.SetMetatable(metatable) && second.SetMetatable(metatable));
  first.Set("self", std::string("first"));
  second.Set("self", std::string("second"));
  const char* script = "mine = self .. ':' .. shared function Hello() return mine end";
  ASSERT_TRUE(state->DoString(script, "@Common/Door.lua", &first).Ok());
  ASSERT_TRUE(state->DoString(script, "@Common/Door.lua", &second).Ok());
  EXPECT_EQ(first.GetFunction("Hello").Call<std::string>().Value(), "first:global");
  EXPECT_EQ(second.GetFunction("Hello").Call<std::string>().Value(), "second:global");
  EXPECT_EQ(Show("mine"), "nil");  // nothing leaked into the globals
  EXPECT_FALSE(first.GetFunction("print").IsValid());  // raw reads see only the script's own
}

}  // namespace
}  // namespace quill::platform::lua::testing
