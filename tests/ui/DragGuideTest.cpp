// The drag scroll view carrying an object, and the guide mask letting the pointer through a hole.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/ui/ButtonWidget.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform_ui/UiFixture.h"
#include "support/LogCapture.h"
#include "ui/DragObjManager.h"
#include "ui/DragUICreatObj.h"
#include "ui/UIGuideEventPenetrate.h"

namespace quill {
namespace {

using platform::SceneObject;
using platform::Vec2;

// A 600 x 600 drag scroll view at the screen's corner over a 600 x 2000 content, a source element
// in it that hands over "Piece", and the piece itself elsewhere on the screen.
struct DragScene {
  DragScene() : input(ui.Scene()) {
    platform::LayoutRect* view = ui.ScreenRect("Drag", {0, 0}, {600, 600});
    view->Object().AddComponent<platform::PictureWidget>();
    drag = view->Object().AddComponent<DragObjManager>();
    content = ui.ScreenRect("Content", {0, -1400}, {600, 2000}, &view->Object());
    drag->SetContent(content);
    drag->SetHorizontal(false);
    drag->SetInertia(false);
    drag->SetDragCallback([this](SceneObject* o) { dropped.push_back(o); });
    platform::LayoutRect* source = ui.ScreenRect("Source", {0, 0}, {100, 100}, &view->Object());
    source->Object().AddComponent<platform::PictureWidget>();
    carrier = source->Object().AddComponent<DragUICreatObj>();
    piece = &ui.ScreenRect("Piece", {1000, 800}, {50, 50})->Object();
    carrier->DragObj = piece;
  }
  Vec2 PiecePosition() const { return platform::Placement::Of(*piece)->WorldPosition().XY(); }

  testing::UiScene ui;
  platform::PointerInput input;
  DragObjManager* drag;
  platform::LayoutRect* content;
  DragUICreatObj* carrier;
  SceneObject* piece;
  std::vector<SceneObject*> dropped;
};

TEST(DragObjManagerTest, CarriesTheObjectInsteadOfScrollingUntilTheRelease) {
  DragScene s;
  EXPECT_EQ(DragObjManager::Instance(), s.drag);
  const Vec2 contentAt = s.content->AnchoredPosition();
  s.input.Press({50, 50});
  EXPECT_TRUE(s.drag->isTouch);
  s.input.Move({200, 300});
  s.input.Move({250, 320});
  EXPECT_EQ(s.PiecePosition(), Vec2(250, 320));  // the pivot follows the pointer
  EXPECT_EQ(s.content->AnchoredPosition(), contentAt);
  s.ui.engine.RunFrame();
  EXPECT_TRUE(s.dropped.empty());  // still held
  s.input.Release({260, 330});
  s.ui.engine.RunFrame();
  EXPECT_EQ(s.dropped, std::vector<SceneObject*>{s.piece});
  EXPECT_FALSE(s.drag->isTouch);
  EXPECT_TRUE(s.drag->touchObj.IsNull());

  // Afterwards a drag scrolls the content again, and the piece stays.
  s.input.Drag({300, 100}, {300, 400});
  EXPECT_EQ(s.content->AnchoredPosition().y, contentAt.y + 240);  // from where the drag began
  EXPECT_EQ(s.PiecePosition(), Vec2(260, 330));
}

TEST(DragObjManagerTest, ReleasesWithoutAnObjectOrWithADestroyedOneReportNothing) {
  DragScene s;
  s.input.Tap({300, 300});  // the background: no carrying
  s.ui.engine.RunFrame();
  EXPECT_TRUE(s.dropped.empty());
  EXPECT_FALSE(s.drag->isTouch);

  s.input.Press({50, 50});
  s.input.Move({200, 200});
  s.ui.engine.Destroy(s.piece);
  s.input.Move({210, 210});
  s.input.Release({220, 220});
  s.ui.engine.RunFrame();
  EXPECT_TRUE(s.dropped.empty());
  EXPECT_FALSE(s.drag->isTouch);
}

TEST(DragObjManagerTest, PointsOffTheScreenOrNotANumber) {
  DragScene s;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  s.input.Press({50, 50});
  s.input.Move({100, 100});
  s.input.Move({nan, 5});  // ignored
  EXPECT_EQ(s.PiecePosition(), Vec2(100, 100));
  s.input.Release({nan, nan});  // ignored: the press goes on
  s.ui.engine.RunFrame();
  EXPECT_TRUE(s.dropped.empty());
  s.input.Move({-300, -200});
  s.input.Release({-300, -200});  // a drag that ends outside the screen
  s.ui.engine.RunFrame();
  EXPECT_EQ(s.dropped.size(), 1u);
  EXPECT_EQ(s.PiecePosition(), Vec2(-300, -200));
}

TEST(DragObjManagerTest, OutObjInformationStartsCarryingAndACarrierNeedsAView) {
  DragScene s;
  s.drag->OutObjInformation(s.piece);
  s.input.Drag({300, 100}, {400, 200});
  s.ui.engine.RunFrame();
  EXPECT_EQ(s.PiecePosition(), Vec2(400, 200));
  EXPECT_EQ(s.dropped.size(), 1u);

  s.ui.engine.Destroy(&s.drag->Object());
  s.ui.engine.RunFrame();
  EXPECT_EQ(DragObjManager::Instance(), nullptr);
  platform::LayoutRect* lone = s.ui.ScreenRect("Lone", {1500, 0}, {100, 100});
  lone->Object().AddComponent<platform::PictureWidget>();
  lone->Object().AddComponent<DragUICreatObj>()->DragObj = s.piece;
  testing::LogCapture log;
  s.input.Tap({1550, 50});
  EXPECT_EQ(log.Count(platform::LogType::Error, "no drag scroll view"), 1u);
}

// A mask over the whole screen with a hole over a button.
struct GuideScene {
  GuideScene() : input(ui.Scene()) {
    platform::LayoutRect* under = ui.ScreenRect("Under", {100, 100}, {200, 100});
    under->Object().AddComponent<platform::PictureWidget>();
    under->Object().AddComponent<platform::ButtonWidget>()->AddClickAction([this] { ++clicks; });
    platform::LayoutRect* mask = ui.ScreenRect("Mask", {0, 0}, {1920, 1080});
    mask->Object().AddComponent<platform::PictureWidget>();
    guide = mask->Object().AddComponent<UIGuideEventPenetrate>();
    guide->trans = ui.ScreenRect("Hole", {100, 100}, {200, 100});
    guide->SetClickCallback([this] { ++callbacks; });
  }
  testing::UiScene ui;
  platform::PointerInput input;
  UIGuideEventPenetrate* guide;
  int clicks = 0;
  int callbacks = 0;
};

TEST(UIGuideEventPenetrateTest, ThePointerReachesTheUiOnlyThroughTheHole) {
  const struct {
    const char* name;
    bool resCast;
    bool hole;
    Vec2 tap;
    int clicks;
    bool called;
  } cases[] = {
      {"inside the hole", true, true, {150, 150}, 1, true},
      {"outside the hole", true, true, {500, 500}, 0, false},
      {"mask off", false, true, {150, 150}, 1, false},
      {"no hole", true, false, {150, 150}, 0, false},
      {"no hole, mask off", false, false, {150, 150}, 0, false},  // no hole decides first
  };
  for (const auto& c : cases) {
    GuideScene s;
    s.guide->isResCast = c.resCast;
    if (!c.hole) s.guide->trans = nullptr;
    s.input.Tap(c.tap);
    EXPECT_EQ(s.clicks, c.clicks) << c.name;
    // Each pointer test inside the hole fires it: the press and the release of a tap at least.
    EXPECT_EQ(s.callbacks >= 2, c.called) << c.name << " " << s.callbacks;
  }
}

}  // namespace
}  // namespace quill
