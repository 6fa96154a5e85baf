// Sorting orders and dialog stacking, the screen fit of the launch layer, the render queue of
// effects, and the material scrollers.
#include <gtest/gtest.h>

#include <memory>

#include "platform/ui/Drawable.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TextWidget.h"
#include "platform_ui/UiFixture.h"
#include "support/LogCapture.h"
#include "ui/GetRenders.h"
#include "ui/SetShaderLayer.h"
#include "ui/TextGradientColor.h"
#include "ui/UIDepth.h"
#include "ui/UIDepth_New.h"
#include "ui/UIRoot.h"
#include "ui/UVScroller2.h"

namespace quill {
namespace {

using platform::DrawMaterial;
using platform::Drawable;
using platform::PropertyKind;
using platform::SceneObject;
using platform::Vec2;

// Adds the depth component to a new rect and marks it as a dialog on a UI canvas. The flags are
// set after AddComponent and before the caller runs a frame; the order is read only after that
// frame. The template lets the same steps serve UIDepth and UIDepth_New, whose registers are
// separate.
template <class Depth>
Depth* OpenDialog(testing::UiScene& ui, const char* name) {
  auto* depth = ui.Rect(name)->Object().AddComponent<Depth>();
  depth->isDialog = true;
  depth->isUI = true;
  return depth;
}

// The dump reads as the open orders followed by the highest one, or the base 1000 alone when
// nothing is open: two dialogs give 1001, 1002 and again 1002. Dump is called without an instance,
// so the register outlives a scene, and the opening check holds only if earlier tests closed their
// dialogs.
TEST(UIDepthTest, DialogsStackOneAboveTheHighestOpenPerClass) {
  testing::UiScene ui;
  EXPECT_EQ(UIDepth::Dump(), "(1000)");
  auto* first = OpenDialog<UIDepth>(ui, "First");
  auto* second = OpenDialog<UIDepth>(ui, "Second");
  auto* other = OpenDialog<UIDepth_New>(ui, "Other");
  ui.engine.RunFrame();
  EXPECT_EQ(first->order, 1001);
  EXPECT_EQ(second->order, 1002);
  EXPECT_EQ(other->order, 1001);  // its own register
  EXPECT_EQ(UIDepth::Dump(), "(1001,1002,1002)");
  EXPECT_EQ(UIDepth_New::Dump(), "(1001,1001)");
  // The dialog's canvas draws with its order, over the canvas it sits on.
  const auto* surface = second->Object().GetComponent<platform::UiSurface>();
  ASSERT_NE(surface, nullptr);
  EXPECT_TRUE(surface->OverridesSorting());
  EXPECT_EQ(surface->EffectiveSortOrder(), 1002);

  // With the second dialog gone, 1001 is the highest left, so the next one gets 1001 + 1 = 1002.
  // The frame after Destroy comes before the new dialog opens, so the order is free by then.
  ui.engine.Destroy(&second->Object());
  ui.engine.RunFrame();
  auto* third = OpenDialog<UIDepth>(ui, "Third");
  ui.engine.RunFrame();
  EXPECT_EQ(third->order, 1002);  // the freed order again
  // Closing everything brings the register back to its base, which later tests in the same process
  // rely on.
  ui.engine.Destroy(&first->Object());
  ui.engine.Destroy(&third->Object());
  ui.engine.Destroy(&other->Object());
  ui.engine.RunFrame();
  EXPECT_EQ(UIDepth::Dump(), "(1000)");
}

TEST(UIDepthTest, RenderersBelowTheObjectTakeTheOrderAndSetOrderReapplies) {
  testing::UiScene ui;
  SceneObject* effect = ui.Scene().CreateObject("Effect");
  SceneObject* hidden = ui.Scene().CreateObject("Hidden", effect);
  auto* own = effect->AddComponent<Drawable>();
  auto* inner = hidden->AddComponent<Drawable>();
  // Deactivated before the depth component exists, so the child is already inactive when the order
  // is first applied.
  hidden->SetActive(false);
  auto* depth = effect->AddComponent<UIDepth_New>();
  depth->order = 300;
  ui.engine.RunFrame();
  EXPECT_EQ(own->SortOrder(), 300);
  EXPECT_EQ(inner->SortOrder(), 300);  // inactive children too
  // A marker set behind the component's back: had SetOrder(300) reapplied the order, the 5 would
  // be gone. The change to 420 then overwrites it.
  inner->SetSortOrder(5);
  depth->SetOrder(300);  // the same value: nothing
  EXPECT_EQ(inner->SortOrder(), 5);
  depth->SetOrder(420);
  EXPECT_EQ(own->SortOrder(), 420);
  EXPECT_EQ(inner->SortOrder(), 420);
  // This component was not made a dialog, so its order of 300 or 420 leaves the register at the
  // base.
  EXPECT_EQ(UIDepth_New::Dump(), "(1000)");
}

TEST(UIRootTest, MatchesWidthUnlessTheScreenIsTwiceAsWideAsHigh) {
  // The limit itself counts as wide: 2160 / 1080 is exactly 2 and gives 1, while 1920 / 1080 is
  // about 1.78 and gives 0.
  const struct {
    int width, height;
    double match;
  } cases[] = {{1920, 1080, 0}, {1080, 2400, 0}, {2400, 1080, 1}, {2160, 1080, 1}};
  for (const auto& c : cases) {
    testing::UiScene ui;
    platform::SetScreen({c.width, c.height});
    SceneObject* root = ui.Scene().CreateObject("UIRoot");
    SceneObject* layer = ui.Scene().CreateObject("LuanchLayer", root);
    auto* fit = layer->AddComponent<platform::ScreenFit>();
    // Neither possible result, so a match of 0 or 1 must have been written by UIRoot.
    fit->SetMatch(0.5);
    root->AddComponent<UIRoot>();
    ui.engine.RunFrame();
    EXPECT_EQ(fit->Match(), c.match) << c.width << "x" << c.height;
    // Swapping the sides would flip the answer for 2400 x 1080 (1 to 0) and for 1080 x 2400 (0 to
    // 1), so an unchanged match shows that the screen is not measured again.
    platform::SetScreen({c.height, c.width});  // decided once
    ui.engine.RunFrame();
    EXPECT_EQ(fit->Match(), c.match);
  }
}

// Each child meets half of the condition: one has the fit under another name, the other has the
// name but no fit. The 0.5 must survive both.
TEST(UIRootTest, WithoutTheLayerOrItsFitNothingChanges) {
  testing::UiScene ui;
  SceneObject* root = ui.Scene().CreateObject("UIRoot");
  SceneObject* layer = ui.Scene().CreateObject("OtherLayer", root);
  auto* fit = layer->AddComponent<platform::ScreenFit>();
  fit->SetMatch(0.5);
  ui.Scene().CreateObject("LuanchLayer", root);
  root->AddComponent<UIRoot>();
  ui.engine.RunFrame();
  EXPECT_EQ(fit->Match(), 0.5);
}

// Makes a new material on each call, with just the named texture properties declared. Leaving a
// name out is how the tests get a material that lacks the property.
std::shared_ptr<DrawMaterial> Material(std::initializer_list<const char*> textures) {
  auto material = std::make_shared<DrawMaterial>("Effect");
  for (const char* t : textures) material->Declare(t, PropertyKind::Texture);
  return material;
}

TEST(SetShaderLayerTest, WritesTheQueueEveryFrameOrOnceIntoOwnCopies) {
  for (bool once : {false, true}) {
    testing::UiScene ui;
    const auto shared = Material({});
    SceneObject* effect = ui.Scene().CreateObject("Effect");
    auto* drawable = effect->AddComponent<Drawable>();
    drawable->SetSharedMaterials({shared});
    SceneObject* off = ui.Scene().CreateObject("Off", effect);
    off->SetActive(false);
    auto* skipped = off->AddComponent<Drawable>();
    skipped->SetSharedMaterials({Material({})});
    auto* layer = effect->AddComponent<SetShaderLayer>();
    layer->rendererQOffset = 4000;
    layer->runOnlyOnce = once;
    ui.engine.RunFrame();
    EXPECT_EQ(drawable->Material()->RenderQueue(), 4000);
    EXPECT_EQ(shared->RenderQueue(), DrawMaterial::kDefaultRenderQueue);  // copies, not the shared one
    EXPECT_EQ(skipped->SharedMaterial()->RenderQueue(), DrawMaterial::kDefaultRenderQueue);
    // Overwriting the queue between two frames tells the modes apart: the repeating one puts 4000
    // back, the single run leaves the 10.
    drawable->Material()->SetRenderQueue(10);
    ui.engine.RunFrame();
    EXPECT_EQ(drawable->Material()->RenderQueue(), once ? 10 : 4000);
  }
}

TEST(UVScroller2Test, ScrollsMainAndCutoutAtTheirSpeeds) {
  const struct {
    const char* name;
    std::shared_ptr<DrawMaterial> material;
    int slot;
    bool mainMoves, cutoutMoves;
  } cases[] = {
      {"both", Material({"_MainTex", "_Cutout"}), 0, true, true},
      {"no cutout", Material({"_MainTex"}), 0, true, false},
      {"slot outside", Material({"_MainTex", "_Cutout"}), 3, false, false},
  };
  // Four frames of 0.25 s make one second, and at the scroller's preset speed that moves the
  // offset by 0.5. Slot 3 lies beyond the single material, so nothing scrolls there, yet the time
  // still adds up.
  for (const auto& c : cases) {
    testing::UiScene ui(0.25);
    SceneObject* object = ui.Scene().CreateObject("Water");
    auto* drawable = object->AddComponent<Drawable>();
    drawable->SetSharedMaterials({c.material});
    auto* scroller = object->AddComponent<UVScroller2>();
    scroller->targetMaterialSlot = c.slot;
    ui.engine.RunFrames(4);  // one second
    // The drawable's own material is read here, since the scroll goes into a copy. An undeclared
    // texture yields no offset, which value_or turns into (0, 0).
    const auto& mat = *drawable->Materials()[0];
    EXPECT_EQ(mat.TextureOffset("_MainTex").value_or(Vec2{}), c.mainMoves ? Vec2(0, 0.5) : Vec2(0, 0)) << c.name;
    EXPECT_EQ(mat.TextureOffset("_Cutout").value_or(Vec2{}), c.cutoutMoves ? Vec2(0, 0.5) : Vec2(0, 0)) << c.name;
    EXPECT_FLOAT_EQ(scroller->timeWentY, 0.5f);  // accumulated with or without a material
    EXPECT_EQ(c.material->TextureOffset("_MainTex").value_or(Vec2{}), Vec2(0, 0));  // shared: untouched
  }
}

TEST(TextGradientColorTest, ScrollsTheDetailTextureOfTheTextsMaterialOnly) {
  testing::UiScene ui(0.25);
  auto* text = ui.Rect("Title")->Object().AddComponent<platform::TextWidget>();
  auto material = Material({"_DetailTex"});
  // A start other than zero shows that the scroll is added to the existing offset: x goes from 0.5
  // to 1.5, y from 0 to -2.
  material->SetTextureOffset("_DetailTex", {0.5, 0});
  text->SetMaterial(material);
  auto* gradient = text->Object().AddComponent<TextGradientColor>();
  gradient->speed = {1, -2};
  // This text keeps the default material, which has no detail texture; the component must not add
  // the property to it.
  auto* plain = ui.Rect("Plain")->Object().AddComponent<platform::TextWidget>();
  plain->Object().AddComponent<TextGradientColor>()->speed = {1, 1};
  ui.engine.RunFrames(4);
  // From the material's own offset, by the speed for one second.
  EXPECT_EQ(material->TextureOffset("_DetailTex"), Vec2(0.5 + 1, -2));
  EXPECT_FALSE(platform::Visual::DefaultMaterial()->HasProperty("_DetailTex"));
  ui.engine.SetTimeScale(0);  // a paused game freezes it
  ui.engine.RunFrames(4);
  EXPECT_EQ(material->TextureOffset("_DetailTex"), Vec2(0.5 + 1, -2));
}

// Three frames but one matching log entry, so the list is written once. Both lines stand in that
// entry, parent first, and the inactive child is listed and gets the queue as well. The 8000 is
// the component's preset, as the test sets no value.
TEST(GetRendersTest, ListsRenderersOnceAndMovesTheirQueue) {
  testing::UiScene ui;
  testing::LogCapture log;
  SceneObject* root = ui.Scene().CreateObject("Fx");
  root->AddComponent<Drawable>()->SetSharedMaterials({Material({})});
  SceneObject* child = ui.Scene().CreateObject("Spark", root);
  auto* spark = child->AddComponent<Drawable>();
  spark->SetSharedMaterials({Material({})});
  child->SetActive(false);
  root->AddComponent<GetRenders>();
  ui.engine.RunFrames(3);
  EXPECT_EQ(log.Count(platform::LogType::Log, "Fx Fx Drawable\nSpark Spark Drawable\n"), 1u);
  EXPECT_EQ(spark->Material()->RenderQueue(), 8000);
}

}  // namespace
}  // namespace quill
