// Press words of CustomButton and the press scaling of ButtonScaler, driven by pointer sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform_ui/UiFixture.h"
#include "ui/ButtonScaler.h"
#include "ui/CustomButton.h"

namespace quill {
namespace {

using platform::Vec2;
using platform::Vec3;
using Words = std::vector<std::string>;

// Frames of 0.25 s, so that hold times are exact.
struct ButtonScene {
  ButtonScene() : ui(0.25), input(ui.Scene()) {
    platform::LayoutRect* rect = ui.ScreenRect("Button", {100, 100}, {200, 80});
    rect->Object().AddComponent<platform::PictureWidget>();
    button = rect->Object().AddComponent<CustomButton>();
    button->longPressTime = 0.5f;
    // The callback holds a pointer to this scene, so a scene must stay where it was built and not
    // be copied or moved.
    button->SetClickCallback([this](const std::string& word) { words.push_back(word); });
  }
  // Must be declared before input: members are initialised in declaration order, and input is
  // built from this scene.
  testing::UiScene ui;
  platform::PointerInput input;
  CustomButton* button;
  Words words;
  const Vec2 on{150, 120};
  const Vec2 off{900, 900};
};

TEST(CustomButtonTest, ReportsTapsDoubleTapsAndSlidingOff) {
  // The release is reported before the click it completes, hence up_press ahead of single_press. A
  // third tap brings only its up_press, and a button that is not interactable still reports its
  // words.
  const struct {
    const char* name;
    std::function<void(ButtonScene&)> act;
    Words words;
  } cases[] = {
      {"tap", [](ButtonScene& s) { s.input.Tap(s.on); }, {"up_press", "single_press"}},
      {"double tap", [](ButtonScene& s) { s.input.Tap(s.on), s.input.Tap(s.on); },
       {"up_press", "single_press", "up_press", "double_press"}},
      {"triple tap", [](ButtonScene& s) { s.input.Tap(s.on), s.input.Tap(s.on), s.input.Tap(s.on); },
       {"up_press", "single_press", "up_press", "double_press", "up_press"}},
      {"slide off", [](ButtonScene& s) { s.input.Press(s.on), s.input.Move(s.off), s.input.Release(s.off); },
       {"exit_press", "up_press"}},
      {"not interactable", [](ButtonScene& s) { s.button->SetInteractable(false), s.input.Tap(s.on); },
       {"up_press", "single_press"}},
  };
  for (const auto& c : cases) {
    // A new scene for each case, so that neither recorded words nor an earlier tap count towards
    // the next one.
    ButtonScene s;
    c.act(s);
    EXPECT_EQ(s.words, c.words) << c.name;
  }
}

TEST(CustomButtonTest, AHoldBecomesALongPressAfterItsTimeAndSwallowsTheClick) {
  ButtonScene s;
  s.input.Press(s.on);
  s.ui.engine.RunFrames(2);  // held exactly 0.5 s: not yet
  EXPECT_TRUE(s.words.empty());
  EXPECT_TRUE(s.button->isStartPress);
  // The third frame brings the hold to 0.75 s, past the 0.5 s of longPressTime; reaching the limit
  // exactly was not enough.
  s.ui.engine.RunFrame();
  EXPECT_EQ(s.words, Words{"long_press"});
  s.ui.engine.RunFrames(4);  // reported once
  s.input.Release(s.on);
  // The extra parentheses keep the macro from splitting its argument at the comma inside the
  // braces. The release still reports up_press, but no single_press follows a long press.
  EXPECT_EQ(s.words, (Words{"long_press", "up_press"}));
  // The next press starts afresh: a quick tap clicks again.
  s.ui.engine.RunFrames(4);
  s.input.Tap(s.on);
  EXPECT_EQ(s.words.back(), "single_press");
  EXPECT_FALSE(s.button->longPressTrigger);
}

TEST(CustomButtonTest, LeavingEndsTheHoldAndStateChangesWithoutACallback) {
  ButtonScene s;
  s.input.Press(s.on);
  s.input.Move(s.off);
  // Four frames are 1 s, twice the long press time, so a hold that went on after the pointer left
  // would have added long_press here.
  s.ui.engine.RunFrames(4);
  EXPECT_EQ(s.words, Words{"exit_press"});
  s.input.Release(s.off);
  s.button->SetClickCallback(nullptr);
  s.input.Press(s.on);
  EXPECT_TRUE(s.button->isStartPress);
  s.ui.engine.RunFrames(4);
  EXPECT_TRUE(s.button->longPressTrigger);
  // The two words are exit_press and up_press from the first press; the second press moved the
  // flags without a callback to report to.
  EXPECT_EQ(s.words.size(), 2u);
}

struct ScalerScene {
  ScalerScene() : input(ui.Scene()) {
    rect = ui.ScreenRect("Button", {100, 100}, {200, 80});
    // Set before the scaler is added, so that its rest scale is 2 and the tests can tell it from
    // the default of 1.
    rect->SetLocalScale({2, 2, 2});
    rect->Object().AddComponent<platform::PictureWidget>();
    button = rect->Object().AddComponent<platform::ButtonWidget>();
    scaler = rect->Object().AddComponent<ButtonScaler>();
  }
  Vec3 Scale() const { return rect->LocalScale(); }
  void Animate() { ui.engine.RunFrames(10); }  // past 0.08 s
  testing::UiScene ui;
  platform::PointerInput input;
  platform::LayoutRect* rect;
  platform::ButtonWidget* button;
  ButtonScaler* scaler;
  const Vec2 on{150, 120};
  const Vec2 off{900, 900};
};

TEST(ButtonScalerTest, ShrinksWhilePressedAndSpringsBack) {
  ScalerScene s;
  EXPECT_EQ(s.button->Transition(), platform::ButtonTransition::None);
  // The factor 0.92 applies to x and y, giving 1.84 from the rest scale of 2; z is 1 whatever the
  // rest scale is.
  EXPECT_EQ(s.scaler->pressedScale, Vec3(2 * 0.92f, 2 * 0.92f, 1));
  s.input.Press(s.on);
  s.ui.engine.RunFrame();
  s.ui.engine.RunFrame();
  EXPECT_LT(s.Scale().x, 2);  // on its way
  EXPECT_GT(s.Scale().x, 2 * 0.92f);
  s.Animate();
  EXPECT_EQ(s.Scale(), s.scaler->pressedScale);
  s.input.Move(s.off);  // leaving restores the rest scale
  s.Animate();
  EXPECT_EQ(s.Scale(), Vec3(2, 2, 2));
  s.input.Move(s.on);  // coming back while still pressed shrinks again
  s.Animate();
  EXPECT_EQ(s.Scale(), s.scaler->pressedScale);
  s.input.Release(s.on);
  s.Animate();
  EXPECT_EQ(s.Scale(), Vec3(2, 2, 2));
  s.input.Move(s.off);
  s.input.Move(s.on);  // hovering without a press does nothing
  s.Animate();
  EXPECT_EQ(s.Scale(), Vec3(2, 2, 2));
}

TEST(ButtonScalerTest, ANonInteractableButtonSnapsToRest) {
  ScalerScene s;
  s.button->SetInteractable(false);
  // A third value tells the outcomes apart: 3 would mean the press did nothing, 1.84 that it
  // shrank the button, and 2 that it went back to rest. No frame runs before the check, so the
  // press itself must set the scale.
  s.rect->SetLocalScale({3, 3, 3});
  s.input.Press(s.on);
  EXPECT_EQ(s.Scale(), Vec3(2, 2, 2));  // at once, no animation
}

// The scaler needs a button on its own object to react to a press; a picture alone leaves the
// scale at 1 even after ten frames.
TEST(ButtonScalerTest, WithoutAButtonTheScaleStays) {
  testing::UiScene ui;
  platform::PointerInput input(ui.Scene());
  platform::LayoutRect* plain = ui.ScreenRect("Plain", {0, 0}, {100, 100});
  plain->Object().AddComponent<platform::PictureWidget>();
  plain->Object().AddComponent<ButtonScaler>();
  input.Tap({50, 50});
  ui.engine.RunFrames(10);
  EXPECT_EQ(plain->LocalScale(), Vec3(1, 1, 1));
}

TEST(ButtonScalerTest, FindsAButtonAddedAfterIt) {
  testing::UiScene ui;
  platform::PointerInput input(ui.Scene());
  platform::LayoutRect* rect = ui.ScreenRect("Late", {0, 0}, {100, 100});
  rect->Object().AddComponent<platform::PictureWidget>();
  auto* scaler = rect->Object().AddComponent<ButtonScaler>();
  rect->Object().AddComponent<platform::ButtonWidget>();
  // The scaler was added while the object had no button, so a frame runs before the test expects
  // it to have found one. The assertion then ends the test early if it has not, since the press
  // below would prove nothing.
  ui.engine.RunFrame();
  ASSERT_NE(scaler->Button(), nullptr);
  input.Press({50, 50});
  ui.engine.RunFrames(10);
  EXPECT_EQ(rect->LocalScale(), Vec3(0.92f, 0.92f, 1));
}

}  // namespace
}  // namespace quill
