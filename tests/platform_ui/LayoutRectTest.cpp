// Layout rectangles: size, local rectangle and position within the parent for anchors and pivots,
// offsets, world corners under a scaled surface, and reparenting.
#include <gtest/gtest.h>

#include "platform/ui/ScreenFit.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::RectLayout;
using testing::UiScene;

// Builds small trees of rectangles and compares their sizes, positions and corners with values
// worked out by hand. Layouts are given relative to a parent, mostly 400 x 300, and read back both
// in the parent's space and as world corners, where one unit is one screen pixel on the overlay
// surface. Setters are checked through the other properties they must change or leave alone. Size
// listeners report from within a frame, so that test runs the engine between changes. ExpectNear
// compares both coordinates and names the case on failure.
void ExpectNear(Vec2 actual, Vec2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

struct LayoutCase {
  const char* name;
  Vec2 parentPivot;
  // In order: lower anchor, upper anchor, pivot, anchored position, size delta. Anchors and pivots
  // are fractions of a rectangle, the last two are in units.
  RectLayout layout;
  // The parent's size times the anchor span, plus the size delta. For the inset case: 400 * 1 - 20
  // = 380 wide and 300 * 0 + 40 = 40 high.
  Vec2 size;
  // Minus the pivot times the size: pivot (0, 1) on 100 x 50 gives (0, -50).
  Vec2 rectMin;        // GetRect() lower-left, relative to the pivot
  // The anchor point measured from the parent's pivot, plus the anchored position. For the
  // top-left case: (-200, 150) + (5, -5) = (-195, 145). Between spread anchors the child's pivot
  // picks the point: in the last case x is halfway along 400, so 200, and y is 300 - 10 = 290.
  Vec2 localPosition;  // in the parent's space (whose origin is the parent's pivot)
};

// The parent is 400 x 300.
const LayoutCase kLayoutCases[] = {
    {"offsets zero fill the parent", {0.5, 0.5}, {{0, 0}, {1, 1}, {0.5, 0.5}, {0, 0}, {0, 0}},
     {400, 300}, {-200, -150}, {0, 0}},
    {"centred fixed size", {0.5, 0.5}, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {10, 20}, {100, 50}},
     {100, 50}, {-50, -25}, {10, 20}},
    {"pivot lower-left", {0.5, 0.5}, {{0.5, 0.5}, {0.5, 0.5}, {0, 0}, {10, 20}, {100, 50}},
     {100, 50}, {0, 0}, {10, 20}},
    {"pivot upper-right", {0.5, 0.5}, {{0.5, 0.5}, {0.5, 0.5}, {1, 1}, {10, 20}, {100, 50}},
     {100, 50}, {-100, -50}, {10, 20}},
    {"anchored to the top-left corner", {0.5, 0.5}, {{0, 1}, {0, 1}, {0, 1}, {5, -5}, {100, 50}},
     {100, 50}, {0, -50}, {-195, 145}},
    {"stretched across, inset", {0.5, 0.5}, {{0, 0.5}, {1, 0.5}, {0.5, 0.5}, {0, 0}, {-20, 40}},
     {380, 40}, {-190, -20}, {0, 0}},
    {"stretched with pivot at the left edge", {0.5, 0.5}, {{0, 0}, {1, 1}, {0, 0.5}, {0, 0}, {0, 0}},
     {400, 300}, {0, -150}, {-200, 0}},
    {"parent pivot lower-left", {0, 0}, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0, 0}, {100, 50}},
     {100, 50}, {-50, -25}, {200, 150}},
    {"parent pivot lower-left, child at its top edge", {0, 0}, {{0, 1}, {1, 1}, {0.5, 1}, {0, -10}, {0, 30}},
     {400, 30}, {-200, -30}, {200, 290}},
};

TEST(LayoutRectTest, RectanglesFollowAnchorsAndPivots) {
  for (const LayoutCase& c : kLayoutCases) {
    UiScene ui;
    LayoutRect* parent = ui.Rect("Parent", nullptr, {{0.5, 0.5}, {0.5, 0.5}, c.parentPivot, {}, {400, 300}});
    LayoutRect* rect = ui.Rect("Child", &parent->Object(), c.layout);
    ExpectNear(rect->Size(), c.size, c.name);
    ExpectNear({rect->GetRect().x, rect->GetRect().y}, c.rectMin, c.name);
    ExpectNear(rect->LocalPosition().XY(), c.localPosition, c.name);
    // Setting the local position back gives the same anchored position.
    const Vec2 anchored = rect->AnchoredPosition();
    // Writing the local position has to undo the anchor arithmetic; an error there would shift the
    // rectangle although nothing was meant to move.
    rect->SetLocalPosition(rect->LocalPosition());
    ExpectNear(rect->AnchoredPosition(), anchored, c.name);
  }
}

TEST(LayoutRectTest, OffsetsMoveOneCornerAndKeepTheOther) {
  UiScene ui;
  LayoutRect* parent = ui.Rect("Parent", nullptr, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {}, {400, 300}});
  LayoutRect* rect = ui.Rect("Child", &parent->Object(), {{0.5, 0.5}, {0.5, 0.5}, {0.25, 0.75}, {30, 40}, {100, 80}});
  // The offsets are the corners relative to the anchors. With pivot (0.25, 0.75) and size 100 x 80
  // the lower one is (30 - 25, 40 - 60), the upper one (30 + 75, 40 + 20).
  ExpectNear(rect->OffsetMin(), {5, -20}, "offsetMin");
  ExpectNear(rect->OffsetMax(), {105, 60}, "offsetMax");

  // Keeping the other corner means that size and anchored position both change: the width becomes
  // 105 + 15 = 120, the height 60 + 40 = 100.
  rect->SetOffsetMin({-15, -40});
  ExpectNear(rect->OffsetMax(), {105, 60}, "the upper corner stays");
  ExpectNear(rect->SizeDelta(), {120, 100}, "size after offsetMin");
  rect->SetOffsetMax({5, 0});
  ExpectNear(rect->OffsetMin(), {-15, -40}, "the lower corner stays");
  ExpectNear(rect->SizeDelta(), {20, 40}, "size after offsetMax");

  // The launch layer placement: stretch, zero offsets, unit scale and zero position fill the parent.
  rect->SetAnchors({0, 0}, {1, 1});
  rect->SetOffsetMin({0, 0});
  rect->SetOffsetMax({0, 0});
  rect->SetLocalScale({1, 1, 1});
  ExpectNear(rect->Size(), {400, 300}, "stretched size");
  const auto parentCorners = parent->WorldCorners();
  auto corners = rect->WorldCorners();
  for (int i = 0; i < 4; ++i) ExpectNear(corners[i].XY(), parentCorners[i].XY(), "corner");
  // With a centred pivot a zero local position keeps it there.
  rect->SetPivot({0.5, 0.5});
  rect->SetLocalPosition({0, 0, 0});
  ExpectNear(rect->AnchoredPosition(), {0, 0}, "anchored at the centre");
  corners = rect->WorldCorners();
  for (int i = 0; i < 4; ++i) ExpectNear(corners[i].XY(), parentCorners[i].XY(), "corner");
}

TEST(LayoutRectTest, SurfaceSpansTheScreenAtItsScaleFactor) {
  UiScene ui;
  // Half the reference resolution on both axes, so the factor is 0.5 and one canvas unit covers
  // half a pixel.
  SetScreen({1366, 1024});
  auto* fit = ui.canvas->AddComponent<ScreenFit>();
  fit->SetReferenceResolution({2732, 2048});
  fit->SetMatch(0);
  LayoutRect* canvas = ui.canvas->GetComponent<LayoutRect>();
  ExpectNear(canvas->Size(), {2732, 2048}, "canvas size in reference units");
  // Setters do not move a surface's rectangle.
  canvas->SetSizeDelta({10, 10});
  // The surface derives its rectangle from the screen and the factor, so values written here must
  // have no effect on the size.
  canvas->SetLocalPosition({5, 5, 5});
  ExpectNear(canvas->Size(), {2732, 2048}, "canvas size after setters");

  LayoutRect* layer = ui.Rect("Layer", nullptr, {{0, 0}, {1, 1}, {0.5, 0.5}, {}, {0, 0}});
  // Corner 0 is the lower-left and corner 2 the upper-right, in screen pixels.
  const auto corners = layer->WorldCorners();
  ExpectNear(corners[0].XY(), {0, 0}, "lower-left on the screen");
  ExpectNear(corners[2].XY(), {1366, 1024}, "upper-right on the screen");
  ExpectNear(layer->Size(), {2732, 2048}, "layer size");

  LayoutRect* box = ui.Rect("Box", &layer->Object(), {{1, 1}, {1, 1}, {1, 1}, {-100, -100}, {200, 100}});
  const auto boxCorners = box->WorldCorners();
  // The box hangs from the layer's upper-right corner. The 100 unit inset is 50 pixels and the 200
  // x 100 size is 100 x 50 pixels, so the lower-left is 50 + 100 pixels in from the right and 50 +
  // 50 down from the top.
  ExpectNear(boxCorners[0].XY(), {1366 - 150, 1024 - 100}, "box lower-left");
  ExpectNear(boxCorners[2].XY(), {1366 - 50, 1024 - 50}, "box upper-right");
}

TEST(LayoutRectTest, SizeWithCurrentAnchorsAndSizeListeners) {
  UiScene ui;
  LayoutRect* parent = ui.Rect("Parent", nullptr, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {}, {400, 300}});
  LayoutRect* rect = ui.Rect("Child", &parent->Object(), {{0.25, 0}, {0.75, 1}, {0.5, 0.5}, {}, {0, 0}});
  std::vector<Vec2> heard;
  rect->AddSizeListener([&](Vec2 size) { heard.push_back(size); });
  // This frame passes before any change. The listener must stay silent about the initial 200 x
  // 300, or the count below would be 3.
  ui.engine.RunFrame();

  rect->SetSizeWithCurrentAnchors(Axis::Horizontal, 150);
  // The anchors span half of 400, so a width of 150 needs a delta of 150 - 200 = -50. The vertical
  // delta stays.
  ExpectNear(rect->SizeDelta(), {-50, 0}, "sizeDelta");
  ExpectNear(rect->Size(), {150, 300}, "size");
  ui.engine.RunFrame();
  parent->SetSizeDelta({400, 500});  // the child stretches vertically
  ui.engine.RunFrame();
  // A second frame without a change must not report the same size again.
  ui.engine.RunFrame();
  ASSERT_EQ(heard.size(), 2u);
  ExpectNear(heard[0], {150, 300}, "first change");
  ExpectNear(heard[1], {150, 500}, "second change");
}

TEST(LayoutRectTest, ReparentKeepsWorldPlacementOrLocalValues) {
  for (bool keepWorld : {true, false}) {
    UiScene ui;
    LayoutRect* a = ui.ScreenRect("A", {100, 100}, {400, 400});
    LayoutRect* b = ui.ScreenRect("B", {1000, 500}, {200, 200});
    b->SetLocalScale({2, 2, 1});
    LayoutRect* child = ui.ScreenRect("Child", {10, 20}, {50, 50}, &a->Object());
    const auto worldBefore = child->WorldCorners();
    const Vec2 anchoredBefore = child->AnchoredPosition();

    Reparent(child->Object(), &b->Object(), keepWorld);
    EXPECT_EQ(child->Object().Parent(), &b->Object());
    const auto worldAfter = child->WorldCorners();
    if (keepWorld) {
      for (int i = 0; i < 4; ++i) ExpectNear(worldAfter[i].XY(), worldBefore[i].XY(), "kept in the world");
      // B doubles everything below it, so the child halves its own scale to look the same.
      EXPECT_NEAR(child->LocalScale().x, 0.5, 1e-12);
    } else {
      ExpectNear(child->AnchoredPosition(), anchoredBefore, "kept locally");
      // B's lower-left is at (1000, 500); the child sits 10, 20 (times 2) from it.
      ExpectNear(worldAfter[0].XY(), {1020, 540}, "moved with B");
    }
  }
}

TEST(LayoutRectTest, PlacementRotationAndWorldPosition) {
  UiScene ui;
  SceneObject* pivot = ui.Scene().CreateObject("Pivot");
  auto& p = Placement::Ensure(*pivot);
  p.SetLocalPosition({10, 0, 0});
  p.SetLocalRotation(Rotation::FromEuler({0, 0, 90}));
  p.SetLocalScale({2, 2, 2});
  SceneObject* arm = ui.Scene().CreateObject("Arm", pivot);
  auto& a = Placement::Ensure(*arm);
  a.SetLocalPosition({1, 0, 0});
  // Rotated 90 degrees about z and doubled: (1, 0) lands 2 units up from the pivot.
  EXPECT_NEAR(a.WorldPosition().x, 10, 1e-9);
  EXPECT_NEAR(a.WorldPosition().y, 2, 1e-9);
  // The inverse of the above: the offset from the pivot is (0, -4, 6), turned back by 90 degrees
  // it is (-4, 0, 6), and halved it is (-2, 0, 3).
  a.SetWorldPosition({10, -4, 6});
  EXPECT_NEAR(a.LocalPosition().x, -2, 1e-9);
  EXPECT_NEAR(a.LocalPosition().y, 0, 1e-9);
  EXPECT_NEAR(a.LocalPosition().z, 3, 1e-9);
  // An object without a placement inherits its parent's transform.
  SceneObject* bare = ui.Scene().CreateObject("Bare", arm);
  SceneObject* leaf = ui.Scene().CreateObject("Leaf", bare);
  // Leaf has no offset of its own, so it stands where Arm was just put, with Bare between them
  // adding nothing.
  EXPECT_NEAR(Placement::Ensure(*leaf).WorldPosition().y, -4, 1e-9);
}

}  // namespace
}  // namespace quill::platform
