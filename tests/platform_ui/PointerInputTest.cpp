// The pointer input dispatcher: which object a point hits, and which receivers hear the press,
// release, click, hover and drag events of taps and drags.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/ButtonWidget.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::UiScene;
using Trace = std::vector<std::string>;

// Sends taps, presses, moves and releases at screen points to a PointerInput and checks what is
// hit and who hears of it. Picture makes the objects to hit; recording components on them append
// "name:event" to a Trace owned by the test, so one list shows the order of events across objects.
// Each test creates its dispatcher over the scene of its own UiScene. Click counts and the
// released flag depend on engine time, so tests run frames between actions to set the interval.
struct Recorder : Component,
                  PressReceiver,
                  ReleaseReceiver,
                  HoverEnterReceiver,
                  HoverExitReceiver,
                  ClickReceiver,
                  DragStartReceiver,
                  DragReceiver,
                  DragEndReceiver {
  // Borrowed from the test. Components on different objects may share one trace, and the test
  // clears it between steps.
  Trace* trace;
  explicit Recorder(Trace* t) : trace(t) {}
  void Note(const std::string& what) { trace->push_back(Object().Name() + ":" + what); }
  void OnPress(PointerEvent&) override { Note("press"); }
  void OnRelease(PointerEvent&) override { Note("release"); }
  void OnHoverEnter(PointerEvent&) override { Note("enter"); }
  void OnHoverExit(PointerEvent&) override { Note("exit"); }
  // The count is part of the text, so a trace tells a first click from a double click.
  void OnClick(PointerEvent& e) override { Note("click" + std::to_string(e.clickCount)); }
  void OnDragStart(PointerEvent&) override { Note("drag-start"); }
  void OnDragMove(PointerEvent&) override { Note("drag"); }
  void OnDragEnd(PointerEvent&) override { Note("drag-end"); }
};

// Takes only presses and releases: clicks and drags go past it to its ancestors.
struct PressOnly : Component, PressReceiver, ReleaseReceiver {
  Trace* trace;
  explicit PressOnly(Trace* t) : trace(t) {}
  void OnPress(PointerEvent&) override { trace->push_back(Object().Name() + ":press"); }
  void OnRelease(PointerEvent&) override { trace->push_back(Object().Name() + ":release"); }
};

struct Veto : Component, HitFilter {
  int tests = 0;
  bool AcceptsPointerAt(Vec2 screen, const ViewCamera*) override {
    ++tests;
    // A point at exactly 150 is refused. The number of calls is kept so that a test can show the
    // filter was asked.
    return screen.x > 150;
  }
};

// Makes a rectangle with a picture that takes the pointer. The corner is relative to the parent
// when one is given. Among siblings, a later call gives an object that is drawn, and hit, above
// the earlier ones.
SceneObject* Picture(UiScene& ui, const std::string& name, Vec2 corner, Vec2 size,
                     SceneObject* parent = nullptr) {
  LayoutRect* rect = ui.ScreenRect(name, corner, size, parent);
  rect->Object().AddComponent<PictureWidget>();
  return &rect->Object();
}

TEST(PointerInputTest, TheTopmostHitWins) {
  UiScene ui;
  PointerInput input(ui.Scene());
  SceneObject* back = Picture(ui, "Back", {0, 0}, {400, 400});
  SceneObject* front = Picture(ui, "Front", {100, 100}, {200, 200});
  EXPECT_EQ(input.HitTest({150, 150}), front) << "drawn later";
  EXPECT_EQ(input.HitTest({50, 50}), back);
  EXPECT_EQ(input.HitTest({500, 500}), nullptr);

  // A surface with a higher sorting order is on top whatever the scene order.
  SceneObject* dialog = ui.Scene().CreateObject("Dialog");
  dialog->AddComponent<LayoutRect>();
  dialog->AddComponent<UiSurface>()->SetSortOrder(10);
  SceneObject* panel = Picture(ui, "Panel", {0, 0}, {300, 300}, dialog);
  // The main surface goes above the dialog's 10 and then back below it, so the same point changes
  // its winner by sorting order alone.
  ui.surface->SetSortOrder(20);
  EXPECT_EQ(input.HitTest({150, 150}), front);
  ui.surface->SetSortOrder(0);
  EXPECT_EQ(input.HitTest({150, 150}), panel);
  // The full list runs from front to back: surfaces by sorting order first, then later drawn
  // before earlier within a surface.
  EXPECT_EQ(input.HitTestAll({150, 150}), (std::vector<SceneObject*>{panel, front, back}));

  // Things the pointer passes through.
  struct Through {
    const char* what;
    std::function<void()> apply;
  };
  const Through throughs[] = {
      {"pointer-transparent picture", [&] { panel->GetComponent<PictureWidget>()->SetBlocksPointer(false); }},
      {"group letting the pointer through",
       [&] { dialog->AddComponent<OpacityGroup>()->SetBlocksPointer(false); }},
      {"inactive object", [&] { panel->SetActive(false); }},
      {"disabled surface", [&] { dialog->GetComponent<UiSurface>()->SetEnabled(false); }},
  };
  for (const Through& t : throughs) {
    // Undo the previous case, apply this one.
    panel->SetActive(true);
    panel->GetComponent<PictureWidget>()->SetBlocksPointer(true);
    dialog->GetComponent<UiSurface>()->SetEnabled(true);
    // The group added by an earlier case stays on the dialog, so it has to be opened up again here
    // for the later cases.
    for (auto* g : dialog->GetComponents<OpacityGroup>()) g->SetBlocksPointer(true);
    // Shows that the reset worked; otherwise a case could pass because of what the one before it
    // left behind.
    EXPECT_EQ(input.HitTest({150, 150}), panel) << t.what;
    t.apply();
    EXPECT_EQ(input.HitTest({150, 150}), front) << t.what;
  }
  // A transparent picture still takes the pointer.
  front->GetComponent<PictureWidget>()->SetColour({1, 1, 1, 0});
  // The last case left the dialog's surface disabled, so Front is the topmost candidate here, with
  // an alpha of 0.
  EXPECT_EQ(input.HitTest({150, 150}), front);
}

TEST(PointerInputTest, HitFiltersOnTheObjectOrAboveIt) {
  UiScene ui;
  PointerInput input(ui.Scene());
  SceneObject* back = Picture(ui, "Back", {0, 0}, {400, 400});
  SceneObject* mask = Picture(ui, "Mask", {0, 0}, {400, 400});
  SceneObject* inner = Picture(ui, "Inner", {50, 50}, {100, 100}, mask);
  auto* veto = mask->AddComponent<Veto>();
  // Inner ends at x = 150, so only Mask and Back lie under this point, and the filter accepts 200.
  EXPECT_EQ(input.HitTest({200, 200}), mask);
  EXPECT_EQ(input.HitTest({100, 100}), back) << "the mask's filter refuses x <= 150 for it and its child";
  // At least one question for Mask at the first point, then one each for Mask and Inner at the
  // second.
  EXPECT_GE(veto->tests, 3);
  veto->SetEnabled(false);
  // A disabled filter has no say, so the topmost picture wins again.
  EXPECT_EQ(input.HitTest({100, 100}), inner);
}

TEST(PointerInputTest, TapsClickTheReceiverAndCountClicks) {
  UiScene ui;
  PointerInput input(ui.Scene());
  Trace trace;
  SceneObject* button = Picture(ui, "Button", {100, 100}, {200, 100});
  button->AddComponent<Recorder>(&trace);
  // The label on top has no receivers: its events go to the button above it.
  Picture(ui, "Label", {10, 10}, {50, 50}, button);

  input.Tap({120, 120});
  EXPECT_EQ(trace, (Trace{"Button:enter", "Button:press", "Button:release", "Button:click1"}));
  trace.clear();
  ui.engine.RunFrames(10);  // 0.17 s: still a double click
  input.Tap({200, 150});
  // There is no second enter, because the pointer never left the button. The taps are at different
  // points of the button and still count as a double click.
  EXPECT_EQ(trace, (Trace{"Button:press", "Button:release", "Button:click2"}));
  trace.clear();
  ui.engine.RunFrames(20);  // 0.33 s: a new first click
  input.Tap({200, 150});
  EXPECT_EQ(trace.back(), "Button:click1");
  trace.clear();

  // Released off the button: it is left and dragged (it takes drags too), and not clicked.
  input.Press({200, 150});
  // Releasing elsewhere implies a move there first, so the exit, the drag start and one drag come
  // out without a call to Move.
  input.Release({600, 600});
  EXPECT_EQ(trace, (Trace{"Button:press", "Button:exit", "Button:drag-start", "Button:drag",
                          "Button:release", "Button:drag-end"}));
  // The flag lasts for the current frame and is cleared by the next one.
  EXPECT_TRUE(input.ReleasedThisFrame());
  ui.engine.RunFrame();
  EXPECT_FALSE(input.ReleasedThisFrame());
}

TEST(PointerInputTest, DragsGoToTheDragReceiverAndCancelTheClick) {
  UiScene ui;
  PointerInput input(ui.Scene());
  Trace trace;
  SceneObject* list = Picture(ui, "List", {0, 0}, {500, 500});
  list->AddComponent<Recorder>(&trace);
  SceneObject* item = Picture(ui, "Item", {100, 100}, {100, 100}, list);
  item->AddComponent<PressOnly>(&trace);

  input.Press({150, 150});
  input.Move({155, 150});  // below the threshold
  input.Move({150, 170});
  input.Move({150, 190});
  input.Release({150, 190});
  // The 20 pixel move starts the drag. Item was pressed but List takes the drag, so Item gets its
  // release at once and hears nothing at the end; the same move also delivers the first drag. When
  // one object has both roles, as the button above, its release waits for the real one. No click
  // follows.
  EXPECT_EQ(trace, (Trace{"List:enter", "Item:press", "List:drag-start", "Item:release", "List:drag",
                          "List:drag", "List:drag-end"}));

  // Without a drag the click goes to the list, past the item that only takes presses.
  trace.clear();
  ui.engine.RunFrames(30);
  input.Tap({150, 150});
  // List gets no new enter, since the pointer stayed over it all along.
  EXPECT_EQ(trace, (Trace{"Item:press", "Item:release", "List:click1"}));
}

// A click action that raises (a script handler failing) ends that press: the next tap runs the
// action once, not once for the old press and once for its own.
TEST(PointerInputTest, AClickActionThatThrowsEndsItsPress) {
  UiScene ui;
  PointerInput input(ui.Scene());
  int calls = 0;
  SceneObject* button = Picture(ui, "Button", {100, 100}, {100, 100});
  button->AddComponent<ButtonWidget>()->AddClickAction([&] {
    ++calls;
    throw std::runtime_error("handler failed");
  });
  for (int tap = 1; tap <= 4; ++tap) {
    EXPECT_THROW(input.Tap({150, 150}), std::runtime_error);
    EXPECT_EQ(calls, tap);
    EXPECT_FALSE(input.IsPressed());
    ui.engine.RunFrames(30);
  }
  EXPECT_THROW(input.Tap(*button), std::runtime_error);
  EXPECT_EQ(calls, 5);
}

TEST(PointerInputTest, TapOnAnObjectSkipsTheHitTest) {
  UiScene ui;
  PointerInput input(ui.Scene());
  // Constructing a dispatcher makes it the current one.
  EXPECT_EQ(PointerInput::Current(), &input);
  int clicks = 0;
  SceneObject* button = Picture(ui, "Button", {100, 100}, {100, 100});
  button->AddComponent<ButtonWidget>()->AddClickAction([&] { ++clicks; });
  Picture(ui, "Cover", {0, 0}, {400, 400});
  input.Tap({150, 150});
  EXPECT_EQ(clicks, 0) << "covered";
  // The object is named directly, so the cover lying over it doesn't matter.
  input.Tap(*button);
  EXPECT_EQ(clicks, 1);
  {
    PointerInput nested(ui.Scene());
    EXPECT_EQ(PointerInput::Current(), &nested);
  }
  // Destroying the nested dispatcher gives the role back to the one before it.
  EXPECT_EQ(PointerInput::Current(), &input);
}

}  // namespace
}  // namespace quill::platform
