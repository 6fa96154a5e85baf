// Components a prefab carries, as scripts get them: each registered type is a class of its own,
// so GetComponent hands out the real type and the services that take it accept it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Logger.h"
#include "foundation_web/EchoServer.h"
#include "foundation_web/FrameLoop.h"
#include "luahost/ShellExports.h"
#include "platform/Engine.h"
#include "platform/bundle/Prefab.h"
#include "platform/bundle/Texture.h"
#include "platform/lua/Lua.h"
#include "platform/prefab/ComponentRegistry.h"
#include "platform/prefab/Instantiate.h"
#include "platform/ui/PictureWidget.h"
#include "platform_bundle/Fixtures.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace lua = platform::lua;

platform::Paths ScratchPaths() {
  const char* root = std::getenv("QUILL_TEST_TMP");
  std::filesystem::path folder =
      std::filesystem::path(root != nullptr ? root : "/tmp/quill-test") / "component-classes-lua";
  std::filesystem::remove_all(folder);
  platform::Paths paths;
  paths.persistentRoot = folder;
  return paths;
}

TEST(ComponentClassesLuaTest, EveryPrefabComponentTypeIsAScriptClass) {
  platform::Engine engine{nullptr, ScratchPaths()};
  auto state = lua::State::Create();
  RegisterShellExports(*state);
  for (const std::string& name : platform::ComponentRegistry::Global().Names()) {
    auto ran = state->DoString("assert(type(" + name + ") == 'table', 'no class')");
    EXPECT_TRUE(ran.Ok()) << name;
  }
}

TEST(ComponentClassesLuaTest, APictureFromAPrefabTakesACachedImage) {
  testing::LogCapture log;
  LoggerInspection::Reset();
  platform::Engine engine{nullptr, ScratchPaths()};
  testing::EchoServer server;
  const auto png = testing::MakePng(4, 2);
  server.Put("/face.png", std::string(png.begin(), png.end()));
  auto state = lua::State::Create();
  RegisterShellExports(*state);
  const nlohmann::json card = nlohmann::json::parse(R"({"name": "Card", "components": [
      {"type": "LayoutRect", "sizeDelta": [40, 20]}, {"type": "PictureWidget"}]})");
  const platform::InstantiateResult made = platform::Instantiate(engine.GetScene(), card, {});
  ASSERT_TRUE(made);
  state->Globals().Set("CARD", made.root);
  state->Globals().Set("URL", server.Url("/face.png"));

  auto ran = state->DoString(R"(
    local picture = CARD:GetComponent("PictureWidget")
    assert(getmetatable(picture) == getmetatable(CARD:GetComponent("PictureWidget")))
    AsyncImageDownload.Instance:SetAsyncImage(URL, picture, function(image, url)
      shown = image == picture and url == URL
    end)
  )");
  ASSERT_TRUE(ran.Ok()) << ran.Error().message;
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return state->Globals().Get<bool>("shown").value_or(false); }));
  const auto* picture = made.root->GetComponent<platform::PictureWidget>();
  ASSERT_NE(picture->Sprite(), nullptr);
  EXPECT_EQ(picture->Sprite()->Width(), 4);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
