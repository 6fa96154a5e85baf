#pragma once
// Scripts of the Hall and Game1 modules, built by quill-pack into a packaged root, and a fixture
// that runs an engine over them with the Hall Lua bundle loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "assetbundles/AssetBundleManager.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "platform/Engine.h"
#include "platform/lua/Lua.h"
#include "support/LogCapture.h"

namespace quill::testing {

// Hall: Lua/Common/Main.lua.bytes, Lua/GameMain.lua.bytes, Lua/Common/Door.lua.bytes,
// Lua/Common/Broken.lua.bytes; Game1: Lua/Rules/Board.lua.bytes.
std::filesystem::path PackScripts(const std::string& name);

class LuaHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  template <class Done>
  void RunUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(done());
  }
  // Initialises `module`, loading its Lua bundle when asked.
  void InitModule(const std::string& module, bool loadLua);
  // A global of the environment, read as T.
  template <class T>
  std::optional<T> Global(const std::string& name) {
    return LuaManager::Instance().GetLuaEnv()->Globals().Get<T>(name);
  }
  bool Logged(const std::string& part) const;

  LogCapture quiet;
  std::unique_ptr<platform::Engine> engine;
};

}  // namespace quill::testing
