// Rectangular masks: a scrolled list shows only what lies inside its viewport, nested masks
// intersect (rotated pictures and texts included), and the pointer does not reach what a mask
// hides.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/ClipMask.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/TextWidget.h"
#include "platform_render/RenderFixture.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

PictureWidget* Fill(LayoutRect* rect, Colour colour) {
  auto* picture = rect->Object().AddComponent<PictureWidget>();
  picture->SetColour(colour);
  return picture;
}

struct Clicks : Component, ClickReceiver {
  int count = 0;
  void OnClick(PointerEvent&) override { ++count; }
};

// A 96 x 80 list panel in a 128 x 128 screen with eight numbered 24-pixel rows 26 pixels apart,
// in alternating colours, over a dark red backdrop. The viewport spans y 44..116 on screen. At rest
// rows 0 and 1 show whole, row 2 (y 40..64) is cut by the bottom edge, and row 3 (y 14..38) would
// show on the backdrop if nothing clipped it. Every row counts its clicks.
struct ListScene {
  UiScene ui;
  LayoutRect* content;
  ClipMask* mask;
  std::vector<Clicks*> rows;

  ListScene() {
    SetScreen({128, 128});
    Fill(ui.ScreenRect("Backdrop", {0, 0}, {128, 128}), {0.25, 0.1, 0.1, 1});
    LayoutRect* panel = ui.ScreenRect("List", {16, 40}, {96, 80});
    Fill(panel, {0.1, 0.1, 0.15, 1});
    auto* scroll = panel->Object().AddComponent<ScrollWidget>();
    scroll->SetHorizontal(false);
    scroll->SetInertia(false);
    LayoutRect* viewport = ui.Rect("Viewport", &panel->Object(), {{0, 0}, {1, 1}, {0.5, 0.5}, {}, {-8, -8}});
    mask = viewport->Object().AddComponent<ClipMask>();
    // The content hangs from the viewport's top edge.
    content = ui.Rect("Content", &viewport->Object(), {{0, 1}, {1, 1}, {0.5, 1}, {}, {0, 8 * 26}});
    scroll->SetViewport(viewport);
    scroll->SetContent(content);
    for (int i = 0; i < 8; ++i) {
      LayoutRect* row = ui.Rect("Row" + std::to_string(i), &content->Object(),
                                {{0, 1}, {1, 1}, {0.5, 1}, {0, -26.0 * i}, {-4, 24}});
      Fill(row, i % 2 == 0 ? Colour{0.2, 0.45, 0.8, 1} : Colour{0.85, 0.6, 0.2, 1});
      auto* label = ui.Rect("Label", &row->Object(), {{0, 0}, {1, 1}, {0.5, 0.5}, {}, {}})
                        ->Object().AddComponent<TextWidget>();
      label->SetText("Row " + std::to_string(i));
      label->SetFontSize(16);
      label->SetBlocksPointer(false);
      rows.push_back(row->Object().AddComponent<Clicks>());
    }
  }

  // Drags the list up by `pixels` (from a visible row) and lets a frame pass.
  void Scroll(PointerInput& input, double pixels) {
    input.SetDragThreshold(1);
    input.Press({64, 50});
    input.Move({64, 51});
    input.Move({64, 51 + pixels});
    input.Release({64, 51 + pixels});
    ui.engine.RunFrame();
  }
};

TEST(Clip, ListShowsOnlyWhatIsInsideItsViewport) {
  const struct {
    const char* reference;
    double scroll;
  } cases[] = {
      {"list-at-rest", 0},
      // Row 0 (y 112..136) is cut by the top edge, row 3 by the bottom one, row 4 is hidden.
      {"list-scrolled", 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    ListScene list;
    PointerInput input(list.ui.Scene());
    if (c.scroll > 0) list.Scroll(input, c.scroll);
    EXPECT_DOUBLE_EQ(list.content->AnchoredPosition().y, c.scroll);
    testing::ExpectMatchesReference(testing::DrawScene(list.ui.Scene()), c.reference, 24);
  }
}

TEST(Clip, PointerDoesNotReachHiddenRows) {
  ListScene list;
  PointerInput input(list.ui.Scene());
  input.Tap({64, 48});  // the part of row 2 that shows
  input.Tap({64, 42});  // its hidden part, over the panel
  input.Tap({64, 30});  // row 3, hidden, over the backdrop
  EXPECT_EQ(list.rows[2]->count, 1);
  EXPECT_EQ(list.rows[3]->count, 0);
  EXPECT_EQ(input.HitTest({64, 42})->Name(), "List");
  EXPECT_EQ(input.HitTest({64, 30})->Name(), "Backdrop");

  list.Scroll(input, 20);
  input.Tap({64, 118});  // row 0, gone above the viewport
  input.Tap({64, 20});   // row 4, below it
  EXPECT_EQ(list.rows[0]->count, 0);
  EXPECT_EQ(list.rows[4]->count, 0);
  input.Tap({64, 114});
  EXPECT_EQ(list.rows[0]->count, 1);

  // A disabled mask hides nothing.
  list.mask->SetEnabled(false);
  input.Tap({64, 118});
  EXPECT_EQ(list.rows[0]->count, 2);
}

// An outer mask on the left half and an inner one on the upper half: a picture, a rotated picture
// and a text below both show only in the upper-left quarter of the area; a sibling of the inner
// mask is clipped by the outer one only.
TEST(Clip, NestedMasksIntersect) {
  UiScene ui;
  SetScreen({128, 128});
  LayoutRect* outer = ui.ScreenRect("Outer", {8, 8}, {56, 112});
  outer->Object().AddComponent<ClipMask>();
  LayoutRect* inner = ui.ScreenRect("Inner", {-100, 56}, {300, 80}, &outer->Object());
  inner->Object().AddComponent<ClipMask>();
  Fill(ui.ScreenRect("Sibling", {-8, 8}, {120, 40}, &outer->Object()), {0.2, 0.8, 0.3, 1});
  Fill(ui.ScreenRect("Wide", {0, 0}, {300, 60}, &inner->Object()), {0.2, 0.4, 0.9, 1});
  PictureWidget* turned = Fill(ui.ScreenRect("Turned", {0, 0}, {60, 60}, &inner->Object()), {1, 0.8, 0.1, 1});
  turned->Rect()->SetPivot({0.5, 0.5});
  turned->Rect()->SetAnchoredPosition({160, 28});
  turned->Rect()->SetLocalRotation(Rotation::FromEuler({0, 0, 30}));
  auto* text = ui.ScreenRect("Text", {60, 10}, {160, 36}, &inner->Object())->Object().AddComponent<TextWidget>();
  text->SetText("clipped text");
  text->SetFontSize(20);
  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "masks-nested", 24);

  const auto items = render::CollectDrawList(ui.Scene(), CurrentScreen());
  ASSERT_EQ(items.size(), 4u);
  for (const auto& item : items) {
    ASSERT_TRUE(item.clip.has_value()) << item.object->Name();
    EXPECT_EQ(item.clip->width, 56) << item.object->Name();
    EXPECT_EQ(item.clip->height, item.object->Name() == "Sibling" ? 112 : 56) << item.object->Name();
  }
}

}  // namespace
}  // namespace quill::platform
