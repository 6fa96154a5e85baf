// DeveloperHandler called from a script.
#include <gtest/gtest.h>

#include "channel/ChannelFixture.h"
#include "foundation/GameUtility.h"
#include "platform/lua/Lua.h"
#include "services/DeveloperHandler.h"

namespace quill {

// Drives the developer switch from a script and checks the outcome in C++, through the game's
// version query and the engine's settings. The binding is declared here by hand, so this signature
// has to match the definition it links to.
void RegisterDeveloperHandlerLua(platform::lua::State& state);

namespace {

TEST(DeveloperHandlerLuaTest, ScriptsReadAndSetTheSwitch) {
  testing::LogCapture log;
  platform::Engine engine{nullptr, testing::ScratchPaths(testing::ScratchFolder())};
  auto state = platform::lua::State::Create();
  RegisterDeveloperHandlerLua(*state);
  ASSERT_TRUE(state->DoString("D = DeveloperHandler.Instance; D:Startup()").Ok());
  engine.RunFrame();  // started: the stored flag is read
  auto result = state->DoString(R"(
    assert(D:IsDebugServer() == false)
    D:SetDebugServer(true)
    assert(D:IsDebugServer() == true)
  )");
  // A Lua assert that fails ends the script with an error, so its message is printed here.
  ASSERT_TRUE(result.Ok()) << result.Error().message;
  EXPECT_TRUE(GameUtility::IsDebugVersion());
  EXPECT_EQ(engine.Settings().GetInt(DeveloperHandler::DEBUG_SERVER_KEY), 1);
  EXPECT_FALSE(state->DoString("D:SetDebugServer('yes')").Ok());  // a boolean is expected
}

}  // namespace
}  // namespace quill
