// Script errors reach the console at once, with the script's path in its module, the line and
// the traceback; a per-frame error is printed once with its repeat count; errors a script catches
// itself are not reported; strict mode stops the run at the first.
#include <sstream>

#include "luahost/LuaContent.h"
#include "luahost/LuaUpdater.h"
#include "luahost/ScriptErrors.h"

namespace quill {
namespace {

class ScriptErrorsTest : public testing::LuaHostTest {
 protected:
  void SetUp() override {
    LuaHostTest::SetUp();
    ScriptErrors::Reset();
    ScriptErrors::SetOutput(&printed);
    InitModule("Hall", true);
  }
  void TearDown() override {
    ScriptErrors::SetOutput(nullptr);
    ScriptErrors::SetStrict(false);
    ScriptErrors::Reset();
    LuaHostTest::TearDown();
  }

  std::ostringstream printed;
};

TEST_F(ScriptErrorsTest, AnErrorInARequiredModuleIsPrintedWithItsPathLineAndTraceback) {
  LuaManager::Instance().LoadScript("Hall.Common.Broken");
  EXPECT_EQ(ScriptErrors::Count(), 1);
  const std::string text = printed.str();
  EXPECT_NE(text.find("script error: Hall/Lua/Common/Broken.lua:1: broken on purpose"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("stack traceback:"), std::string::npos) << text;
  EXPECT_TRUE(Logged("Scriva exception : ")) << "the log keeps its own record";
}

TEST_F(ScriptErrorsTest, AFailingUpdateIsPrintedOnceWithItsRepeats) {
  LuaManager& lua = LuaManager::Instance();
  lua.OnInit();
  lua.SafeDoString("function Update() error('tick failed') end");
  lua.Object().GetComponent<LuaUpdater>()->Restart(lua.GetLuaEnv());
  engine->RunFrames(150);
  lua.SafeDoString("error('another')");
  const std::string text = printed.str();
  EXPECT_EQ(ScriptErrors::Count(), 151);
  size_t first = text.find("tick failed");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("tick failed", first + 1), std::string::npos) << "printed once: " << text;
  const size_t repeats = text.find("script error: \xE2\x80\xA6repeated 149 times");
  const size_t another = text.find("another");
  EXPECT_NE(repeats, std::string::npos) << text;
  EXPECT_LT(repeats, another) << "the count comes before the next error";
}

TEST_F(ScriptErrorsTest, ErrorsThatGoBackToAScriptAreTheScripts) {
  LuaManager& lua = LuaManager::Instance();
  // A native call made by a script, which runs Lua again: the inner error returns to the script.
  lua.SafeDoString(R"lua(
    caught = not LuaManager.Instance:GetLuaEnv():DoString("error('inner')")
    ok = pcall(error, 'caught by pcall')
  )lua");
  EXPECT_EQ(LuaManager::Instance().GetLuaEnv()->Globals().Get<bool>("caught"), true);
  EXPECT_EQ(ScriptErrors::Count(), 0) << printed.str();
  lua.SafeDoString("syntax error here");
  EXPECT_EQ(ScriptErrors::Count(), 1) << "a chunk that does not compile is an error too";
}

// A development session names the file on disk, so that an editor or a terminal opens it; the
// traceback shows the script's frames, not the chunk the shell called it through.
TEST_F(ScriptErrorsTest, PathsNameTheFileTheResolverGivesAndTheShellsFramesAreLeftOut) {
  ScriptErrors::SetPathResolver([](const std::string& path) -> std::optional<std::string> {
    if (path == "Hall/Lua/GameMain.lua") return "/work/game/Hall/Lua/GameMain.lua.bytes";
    return std::nullopt;
  });
  LuaManager& lua = LuaManager::Instance();
  lua.SafeDoString("events = 5");  // GameMain.Start appends to it (line 5 of its script)
  lua.StartGame();
  lua.LoadScript("Hall.Common.Broken");  // a path the resolver leaves as it is
  ScriptErrors::SetPathResolver(nullptr);
  const std::string text = printed.str();
  EXPECT_NE(text.find("script error: /work/game/Hall/Lua/GameMain.lua.bytes:5: attempt to get length of a "
                      "number value (global 'events')\nstack traceback:\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\t/work/game/Hall/Lua/GameMain.lua.bytes:5: in "), std::string::npos) << text;
  EXPECT_EQ(text.find("[string \"chunk\"]"), std::string::npos) << text;
  EXPECT_NE(text.find("script error: Hall/Lua/Common/Broken.lua:1: broken on purpose"), std::string::npos) << text;
}

TEST_F(ScriptErrorsTest, StrictModeStopsTheRunAtTheFirstError) {
  ScriptErrors::SetStrict(true);
  LuaManager& lua = LuaManager::Instance();
  lua.SafeDoString("x = 1");
  EXPECT_FALSE(engine->QuitRequested());
  lua.SafeDoString("error('stop here')");
  EXPECT_TRUE(engine->QuitRequested());
}

}  // namespace
}  // namespace quill
