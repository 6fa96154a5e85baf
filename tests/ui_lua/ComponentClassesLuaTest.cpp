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
#include "platform/physics/Shapes.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/Drawable.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiSurface.h"
#include "platform_bundle/Fixtures.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace lua = platform::lua;

// Checks the Lua side of prefab components against the native side. Each test empties a scratch
// folder, builds an engine on it, creates a Lua state and registers the shell exports before any
// script runs, since the classes used by the scripts come from that registration. Two tests then
// instantiate a JSON tree, hand its root to Lua as a global and let a script change the
// components. Results come back through Lua globals or are read from the C++ components
// themselves. The engine is declared before the Lua state in each test, so the state is destroyed
// first.
platform::Paths ScratchPaths() {
  const char* root = std::getenv("QUILL_TEST_TMP");
  // The fixed subfolder matters because the next step deletes recursively: only this suite's own
  // folder goes, and the rest of the root stays.
  std::filesystem::path folder =
      std::filesystem::path(root != nullptr ? root : "/tmp/quill-test") / "component-classes-lua";
  // Files left by an earlier run would otherwise be visible to the new engine. A folder that does
  // not exist is no error here.
  std::filesystem::remove_all(folder);
  platform::Paths paths;
  paths.persistentRoot = folder;
  return paths;
}

TEST(ComponentClassesLuaTest, EveryPrefabComponentTypeIsAScriptClass) {
  platform::Engine engine{nullptr, ScratchPaths()};
  auto state = lua::State::Create();
  RegisterShellExports(*state);
  // The names come from the registry, not from a list in the test, so a newly registered component
  // type without a Lua class fails here with no edit to this file.
  for (const std::string& name : platform::ComponentRegistry::Global().Names()) {
    // An unknown global is nil, so type() gives 'nil', the assert raises and DoString returns a
    // failed result. EXPECT keeps the loop going, so one run names each type that lacks a class.
    auto ran = state->DoString("assert(type(" + name + ") == 'table', 'no class')");
    EXPECT_TRUE(ran.Ok()) << name;
  }
}

// Each member of the prefab component classes, read and written through Lua and seen natively.
TEST(ComponentClassesLuaTest, TheirMembersReachTheComponents) {
  platform::Engine engine{nullptr, ScratchPaths()};
  auto state = lua::State::Create();
  RegisterShellExports(*state);
  // The few values given here differ from what the script writes later. The sort order starts at 2
  // and becomes 5, and the colour's last byte, 0x80, must read as an alpha of 128 / 255, about
  // 0.502.
  const nlohmann::json tree = nlohmann::json::parse(R"({"name": "Root", "components": [
      {"type": "LayoutRect"}, {"type": "UiSurface", "sortOrder": 2}, {"type": "ScreenFit"},
      {"type": "OpacityGroup"}, {"type": "ClipMask"}, {"type": "PictureWidget", "colour": "#FF000080"},
      {"type": "AnimationPlayer", "states": [{"name": "Open", "length": 1}]}],
    "children": [{"name": "World", "components": [{"type": "Placement"}, {"type": "Drawable"},
      {"type": "BoxCollider"}, {"type": "SphereCollider"}, {"type": "BoxCollider2D"}]}]})");
  const platform::InstantiateResult made = platform::Instantiate(engine.GetScene(), tree, {});
  ASSERT_TRUE(made);
  state->Globals().Set("ROOT", made.root);
  // Values from the prefab are asserted before they are overwritten, so reading and writing are
  // tested apart. Everything is local except `stopped`, which the native checks need after the
  // chunk has ended.
  auto ran = state->DoString(R"(
    local world = SceneObject.FindByPath("Root/World")
    local picture = ROOT:GetComponent("PictureWidget")
    assert(picture.colour.r == 1 and picture.colour.g == 0 and math.abs(picture.colour.a - 128 / 255) < 1e-9)
    picture.colour = Colour(0, 1, 0)
    assert(picture.blocksPointer and picture.sprite == nil and picture.enabled)
    picture.blocksPointer = false
    local surface = ROOT:GetComponent("UiSurface")
    assert(surface.sortOrder == 2)
    surface.sortOrder, surface.overrideSorting, surface.planeDistance = 5, true, 50
    local fit = ROOT:GetComponent("ScreenFit")
    fit.referenceResolution, fit.match = Vec2(720, 1280), 1
    local group = ROOT:GetComponent("OpacityGroup")
    group.opacity, group.interactable, group.blocksPointer = 0.5, false, false
    assert(ROOT:GetComponent("ClipMask").gameObject == ROOT)
    local animation = ROOT:GetComponent("AnimationPlayer")
    assert(not animation:Play("Missing"))
    assert(animation:Play("Open") and animation.isPlaying and animation:IsInState("Open"))
    animation.speed = 2
    animation:Stop()
    stopped = not animation.isPlaying
    local drawable = world:GetComponent("Drawable")
    drawable.sortOrder = 3
    local box, sphere, flat = world:GetComponent("BoxCollider"), world:GetComponent("SphereCollider"),
        world:GetComponent("BoxCollider2D")
    box.center, box.size = Vec3(1, 2, 3), Vec3(4, 5, 6)
    sphere.center, sphere.radius = Vec3(0, 1, 0), 2
    flat.offset, flat.size = Vec2(1, 1), Vec2(3, 2)
    assert(box.layer == 0 and Colour().a == 1)
  )");
  // Stops the test here, because after a failed script the checks below would only report values
  // that were never written.
  ASSERT_TRUE(ran.Ok()) << ran.Error().message;
  const platform::SceneObject& root = *made.root;
  // World is the root's one child in the JSON, so the first child is the object the script found
  // by path.
  const platform::SceneObject& world = *root.Children().front();
  const auto* picture = root.GetComponent<platform::PictureWidget>();
  // The script gave three channels, so the alpha of 1 is the default of Colour and has replaced
  // the prefab's 128 / 255.
  EXPECT_EQ(picture->GetColour(), (platform::Colour{0, 1, 0, 1}));
  EXPECT_FALSE(picture->BlocksPointer());
  EXPECT_EQ(root.GetComponent<platform::UiSurface>()->SortOrder(), 5);
  EXPECT_TRUE(root.GetComponent<platform::UiSurface>()->OverridesSorting());
  EXPECT_EQ(root.GetComponent<platform::UiSurface>()->PlaneDistance(), 50);
  EXPECT_EQ(root.GetComponent<platform::ScreenFit>()->ReferenceResolution().y, 1280);
  EXPECT_EQ(root.GetComponent<platform::ScreenFit>()->Match(), 1);
  EXPECT_EQ(root.GetComponent<platform::OpacityGroup>()->Opacity(), 0.5);
  EXPECT_FALSE(root.GetComponent<platform::OpacityGroup>()->Interactable());
  EXPECT_FALSE(root.GetComponent<platform::OpacityGroup>()->BlocksPointer());
  EXPECT_EQ(root.GetComponent<platform::AnimationPlayer>()->Speed(), 2);
  // A global that was never set counts as false and fails the check.
  EXPECT_TRUE(state->Globals().Get<bool>("stopped").value_or(false));
  EXPECT_EQ(world.GetComponent<platform::Drawable>()->SortOrder(), 3);
  // The z of Vec3(4, 5, 6), the last component, so a binding that dropped or reordered components
  // would show.
  EXPECT_EQ(world.GetComponent<platform::BoxCollider>()->size.z, 6);
  EXPECT_EQ(world.GetComponent<platform::SphereCollider>()->radius, 2);
  EXPECT_EQ(world.GetComponent<platform::BoxCollider2D>()->size.x, 3);
}

TEST(ComponentClassesLuaTest, APictureFromAPrefabTakesACachedImage) {
  testing::LogCapture log;
  LoggerInspection::Reset();
  platform::Engine engine{nullptr, ScratchPaths()};
  testing::EchoServer server;
  const auto png = testing::MakePng(4, 2);
  // Built from an iterator range because PNG data holds zero bytes, at which a plain C string
  // would end.
  server.Put("/face.png", std::string(png.begin(), png.end()));
  auto state = lua::State::Create();
  RegisterShellExports(*state);
  const nlohmann::json card = nlohmann::json::parse(R"({"name": "Card", "components": [
      {"type": "LayoutRect", "sizeDelta": [40, 20]}, {"type": "PictureWidget"}]})");
  const platform::InstantiateResult made = platform::Instantiate(engine.GetScene(), card, {});
  ASSERT_TRUE(made);
  state->Globals().Set("CARD", made.root);
  state->Globals().Set("URL", server.Url("/face.png"));

  // The callback compares its image with the captured `picture`, so `shown` becomes true only if
  // the script gets back an equal component and the same URL. The metatable check shows that two
  // lookups of one component share a class.
  auto ran = state->DoString(R"(
    local picture = CARD:GetComponent("PictureWidget")
    assert(getmetatable(picture) == getmetatable(CARD:GetComponent("PictureWidget")))
    AsyncImageDownload.Instance:SetAsyncImage(URL, picture, function(image, url)
      shown = image == picture and url == URL
    end)
  )");
  ASSERT_TRUE(ran.Ok()) << ran.Error().message;
  // The download ends in a later frame, so the engine has to run until the callback sets `shown`.
  // Until then the global is missing and reads as false.
  ASSERT_TRUE(testing::RunUntil(engine, [&] { return state->Globals().Get<bool>("shown").value_or(false); }));
  const auto* picture = made.root->GetComponent<platform::PictureWidget>();
  // An ASSERT, since the next line dereferences the sprite. Its width of 4 is that of the PNG made
  // above.
  ASSERT_NE(picture->Sprite(), nullptr);
  EXPECT_EQ(picture->Sprite()->Width(), 4);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
