// AsyncImageDownload called from a script: SetAsyncImage (network, memory, nothing) and path.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/Logger.h"
#include "foundation_web/EchoServer.h"
#include "foundation_web/FrameLoop.h"
#include "media/AsyncImageDownload.h"
#include "media/LuaExports.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Texture.h"
#include "platform/lua/Lua.h"
#include "platform/ui/PictureWidget.h"
#include "platform_bundle/Fixtures.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

// Drives the picture cache from Lua against a local server, with two widgets and the picture's
// address handed to the scripts as globals. Scripts report back through globals such as `shown`,
// which the C++ side polls while it steps frames. The first script leaves the picture in memory,
// and the second relies on that: its callbacks run inside the call, so it can assert on them at
// once.
platform::Paths ScratchPaths() {
  const char* root = std::getenv("QUILL_TEST_TMP");
  std::filesystem::path folder =
      std::filesystem::path(root != nullptr ? root : "/tmp/quill-test") / "image-lua";
  // Emptied first, because a picture cached by an earlier run could answer in place of the server
  // and spoil the request count at the end.
  std::filesystem::remove_all(folder);
  platform::Paths paths;
  paths.persistentRoot = folder;
  return paths;
}

TEST(AsyncImageDownloadLuaTest, ScriptsSetPicturesAndReadThePath) {
  testing::LogCapture log;
  LoggerInspection::Reset();
  platform::Engine engine{nullptr, ScratchPaths()};
  testing::EchoServer server;
  const auto png = testing::MakePng(4, 2);
  server.Put("/face.png", std::string(png.begin(), png.end()));
  auto state = platform::lua::State::Create();
  RegisterAsyncImageDownloadLua(*state);
  auto* first = engine.GetScene().CreateObject("A")->AddComponent<platform::PictureWidget>();
  auto* second = engine.GetScene().CreateObject("B")->AddComponent<platform::PictureWidget>();
  state->Globals().Set("FIRST", first);
  state->Globals().Set("SECOND", second);
  state->Globals().Set("URL", server.Url("/face.png"));

  // ASSERT_TRUE returns from this lambda alone: a failing script marks the test as failed, but the
  // lines after the call still run.
  auto run = [&](const char* code) {
    auto result = state->DoString(code);
    ASSERT_TRUE(result.Ok()) << result.Error().message;
  };
  run(R"(
    local d = AsyncImageDownload.Instance
    assert(d.path:sub(-12) == "/ImageCache/")
    d:SetAsyncImage(nil, FIRST, function() error("no url: no call") end)
    d:SetAsyncImage("", FIRST, function() error("no url: no call") end)
    d:SetAsyncImage(URL, nil, function() error("no image: no call") end)
    d:SetAsyncImage(URL, FIRST, function(image, url)
      assert(image == FIRST and url == URL)
      shown = true
    end)
  )");
  ASSERT_TRUE(testing::RunUntil(engine, [&] {
    // The global stays unset until the callback has passed its own assert, hence the fallback to
    // false.
    return state->Globals().Get<bool>("shown").value_or(false);
  }));
  ASSERT_NE(first->Sprite(), nullptr);
  EXPECT_EQ(first->Sprite()->Width(), 4);
  run(R"(
    AsyncImageDownload.Instance:SetAsyncImage(URL, SECOND, function(image, url)
      assert(image == SECOND)
      fromMemory = true
    end)
    assert(fromMemory)                         -- within the call
    AsyncImageDownload.Instance:SetAsyncImage(URL, SECOND, function() error("shown, then broke") end)
    AsyncImageDownload.Instance:SetAsyncImage(URL, SECOND)   -- no callback
  )");
  EXPECT_EQ(second->Sprite(), first->Sprite());
  EXPECT_TRUE(testing::Logged("AsyncImageDownload callback got exception "));
  EXPECT_TRUE(testing::Logged("shown, then broke\nstack traceback:"));
  // Four calls named both an address and a picture; the three in the second script were served
  // from memory.
  EXPECT_EQ(server.Requests("/face.png"), 1);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
