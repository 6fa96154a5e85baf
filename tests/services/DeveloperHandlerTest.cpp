// DeveloperHandler: the persistent debug-server switch and what GameUtility reads of it.
#include <gtest/gtest.h>

#include "channel/ChannelFixture.h"
#include "foundation/GameUtility.h"
#include "services/DeveloperHandler.h"

namespace quill {
namespace {

using platform::LogType;

// Checks that the debug switch is read from the settings store when the handler starts, written
// back when it changes, and visible through GameUtility. A handler made by Instance starts on the
// next frame, and one more frame after DestroySelf completes its removal. The store belongs to the
// engine, so a value in it outlives the handler that wrote it.
class DeveloperHandlerTest : public testing::ChannelTest {
 protected:
  platform::SettingsStore& store = engine.Settings();
};

TEST_F(DeveloperHandlerTest, TheStoredIntegerIsReadWhenTheComponentStarts) {
  // Only 1 reads as on: 2 and -1 give false, just like 0 and a missing key.
  const struct {
    std::optional<int64_t> stored;
    bool flag;
  } cases[] = {{std::nullopt, false}, {0, false}, {1, true}, {2, false}, {-1, false}};
  for (const auto& c : cases) {
    store.DeleteKey(DeveloperHandler::DEBUG_SERVER_KEY);
    if (c.stored) store.SetInt(DeveloperHandler::DEBUG_SERVER_KEY, *c.stored);
    DeveloperHandler& handler = DeveloperHandler::Instance();
    EXPECT_FALSE(handler.IsDebugServer());  // not started yet
    engine.RunFrame();
    EXPECT_EQ(handler.IsDebugServer(), c.flag) << c.stored.value_or(-99);
    EXPECT_EQ(GameUtility::IsDebugVersion(), c.flag);
    // The stored value is read at start, so the next case needs a new handler.
    handler.DestroySelf();
    engine.RunFrame();
  }
  EXPECT_EQ(log.Count(LogType::Log, "-------- DeveloperHandler Start --------"), std::size(cases));
}

TEST_F(DeveloperHandlerTest, SettingTheSameValueAgainLogsAndWritesNothing) {
  DeveloperHandler& handler = DeveloperHandler::Instance();
  engine.RunFrame();
  handler.SetDebugServer(true);
  store.SetInt(DeveloperHandler::DEBUG_SERVER_KEY, 5);  // a second write would overwrite this
  handler.SetDebugServer(true);
  EXPECT_EQ(store.GetInt(DeveloperHandler::DEBUG_SERVER_KEY), 5);
  EXPECT_EQ(log.Count(LogType::Log, "-------- DeveloperHandler SetDebugServer -------- value = True"), 1u);
  EXPECT_TRUE(GameUtility::IsDebugVersion());  // readers see the change at once

  // A real change is written again, which turns the 5 planted above into 0.
  handler.SetDebugServer(false);
  EXPECT_EQ(store.GetInt(DeveloperHandler::DEBUG_SERVER_KEY), 0);
  EXPECT_EQ(log.Count(LogType::Log, "value = False"), 1u);
}

TEST_F(DeveloperHandlerTest, TheSwitchSurvivesARestart) {
  DeveloperHandler::Instance();
  engine.RunFrame();
  DeveloperHandler::Instance().SetDebugServer(true);
  DeveloperHandler::Instance().DestroySelf();
  engine.RunFrame();
  EXPECT_FALSE(GameUtility::IsDebugVersion());  // no switch now

  DeveloperHandler& next = DeveloperHandler::Instance();
  engine.RunFrame();
  EXPECT_TRUE(next.IsDebugServer());
}

}  // namespace
}  // namespace quill
