// Widget state: sliders, buttons, group opacity, animation players, sound sources, drawables with
// their materials, and scroll views.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/bundle/Audio.h"
#include "platform/ui/AnimationPlayer.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/Drawable.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform/ui/SoundSource.h"
#include "platform_ui/UiFixture.h"
#include "support/LogCapture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

TEST(WidgetTest, SliderClampsAndReportsChanges) {
  UiScene ui;
  auto* slider = ui.Rect("Bar")->Object().AddComponent<SliderWidget>();
  // The fill starts with both horizontal anchors at 0 and no extra size, so it has no width. The
  // slider moves only the right anchor to its value, which makes the fill cover that share of the
  // bar.
  LayoutRect* fill = ui.Rect("Fill", &slider->Object(), {{0, 0}, {0, 1}, {0, 0.5}, {}, {0, 0}});
  slider->SetFillRect(fill);
  std::vector<float> heard;
  slider->AddValueListener([&](float v) { heard.push_back(v); });

  // The order matters, as each case starts from the value the one before left. -1 and 2 are
  // clamped to 0 and 1; the second 1 and the NaN both leave the value at 1, so five calls give
  // three reports.
  const float cases[][2] = {{0.25f, 0.25f}, {-1, 0}, {2, 1}, {1, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
  for (const auto& [set, expected] : cases) {
    slider->SetValue(set);
    EXPECT_EQ(slider->Value(), expected) << set;
  }
  EXPECT_EQ(heard, (std::vector<float>{0.25f, 0, 1})) << "only changes are reported";
  EXPECT_EQ(fill->AnchorMax().x, 1);
  // The fill still follows the value; only the listeners are skipped.
  slider->SetValueSilently(0.5f);
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_EQ(fill->AnchorMax().x, 0.5);

  // Single precision: 0.01 added a hundred times stays just below 1, so it takes one step more.
  slider->SetValue(0);
  int steps = 0;
  // The last addition goes past 1 and is clamped to exactly 1, which ends the loop.
  while (slider->Value() < 1) {
    slider->SetValue(slider->Value() + 0.01f);
    ++steps;
  }
  EXPECT_EQ(steps, 101);
}

TEST(WidgetTest, ButtonRunsItsActionsWhileInteractable) {
  UiScene ui;
  SceneObject* panel = &ui.Rect("Panel")->Object();
  auto* button = ui.Rect("Button", panel)->Object().AddComponent<ButtonWidget>();
  std::vector<int> ran;
  const int first = button->AddClickAction([&] { ran.push_back(1); });
  // Declared before the action is added because the lambda captures it by reference and reads it
  // only when clicked, by which time it holds the id.
  int second = 0;
  second = button->AddClickAction([&] {
    ran.push_back(2);
    // The action changes the list while a click is running through it. A click runs the actions
    // present when it began, so the first gives 1, 2 without the new 3, and the second gives 1, 3.
    button->RemoveClickAction(second);  // takes effect from the next click
    button->AddClickAction([&] { ran.push_back(3); });
  });
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 1, 3}));
  EXPECT_TRUE(button->RemoveClickAction(first));
  // An id is good for one removal; the second attempt reports false and changes nothing. Only the
  // action that pushes 3 is left.
  EXPECT_FALSE(button->RemoveClickAction(first));
  EXPECT_EQ(button->ClickActionCount(), 1u);

  auto* group = panel->AddComponent<OpacityGroup>();
  // The group is on the parent, so the button becomes disabled without its own flag being touched,
  // and recovers as soon as the group is interactable again.
  group->SetInteractable(false);
  EXPECT_FALSE(button->Interactable());
  EXPECT_EQ(button->State(), ButtonState::Disabled);
  EXPECT_FALSE(button->Click());
  group->SetInteractable(true);
  button->Object().SetActive(false);
  EXPECT_FALSE(button->Click());
  button->Object().SetActive(true);
  button->RemoveAllClickActions();
  // The result tells whether the click was accepted, not whether anything ran: with no actions
  // left it is still true, and the list stays at four entries.
  EXPECT_TRUE(button->Click());
  EXPECT_EQ(ran.size(), 4u);
}

TEST(WidgetTest, ButtonScaleTransitionFollowsThePress) {
  UiScene ui;
  LayoutRect* rect = ui.ScreenRect("Button", {0, 0}, {100, 100});
  // A base scale other than 1 shows that the pressed scale multiplies it: 2, 2, 1 times 0.5 gives
  // 1, 1, 0.5, with z included. The release must bring back this base and not a plain 1, 1, 1.
  rect->SetLocalScale({2, 2, 1});
  rect->Object().AddComponent<PictureWidget>();
  auto* button = rect->Object().AddComponent<ButtonWidget>();
  button->SetTransition(ButtonTransition::Scale);
  button->SetPressedScale(0.5);
  // No frame is run in this test, so state and scale have to change within the pointer calls
  // themselves.
  PointerInput input(ui.Scene());
  input.Press({50, 50});
  EXPECT_EQ(button->State(), ButtonState::Pressed);
  EXPECT_EQ(rect->LocalScale(), (Vec3{1, 1, 0.5}));
  // The pointer is still over the button after the release, hence Highlighted; it turns Normal
  // only when the pointer moves outside the 100 by 100 rectangle.
  input.Release({50, 50});
  EXPECT_EQ(rect->LocalScale(), (Vec3{2, 2, 1}));
  EXPECT_EQ(button->State(), ButtonState::Highlighted);
  input.Move({500, 500});
  EXPECT_EQ(button->State(), ButtonState::Normal);
}

// The effective opacity is the picture's own alpha times that of each group above it. With the
// inner group clamped to 1 this is 0.5 * 1 * 0.5 = 0.25, and with the inner group at 0.5 it is
// 0.125.
TEST(WidgetTest, GroupOpacityMultipliesDownTheTree) {
  UiScene ui;
  SceneObject* outer = &ui.Rect("Outer")->Object();
  SceneObject* inner = &ui.Rect("Inner", outer)->Object();
  auto* picture = ui.Rect("Picture", inner)->Object().AddComponent<PictureWidget>();
  picture->SetColour({1, 1, 1, 0.5});
  outer->AddComponent<OpacityGroup>()->SetOpacity(0.5);
  auto* innerGroup = inner->AddComponent<OpacityGroup>();
  innerGroup->SetOpacity(1.5);  // clamped
  EXPECT_DOUBLE_EQ(picture->EffectiveOpacity(), 0.25);
  innerGroup->SetOpacity(0.5);
  EXPECT_DOUBLE_EQ(picture->EffectiveOpacity(), 0.125);
  // The outer group's factor drops out, leaving 0.5 * 0.5 = 0.25.
  innerGroup->SetIgnoresParentGroups(true);
  EXPECT_DOUBLE_EQ(picture->EffectiveOpacity(), 0.25);
  innerGroup->SetOpacity(0);
  EXPECT_FALSE(picture->IsSeen());
}

TEST(WidgetTest, AnimationStatesRaiseTheirEventsOnTime) {
  testing::LogCapture log;
  // Frames of 0.1 s keep the event times below easy to follow by hand.
  UiScene ui(0.1);
  SceneObject* object = ui.Scene().CreateObject("BG");
  auto* player = object->AddComponent<AnimationPlayer>();
  // A state has a name, a length in seconds, a loop flag and events, each with a time, a handler
  // name and an argument.
  player->AddState({"bj_load", 0.25, true, {{0, "Begin", "a"}, {0.15, "Middle", "b"}}});
  // The events are out of time order on purpose, and "End" lies exactly on the state's length, so
  // it must still be raised although the state stops there.
  player->AddState({"once", 0.3, false, {{0.3, "End", ""}, {0.1, "Missing", ""}}});
  std::vector<std::string> heard;
  auto* receiver = object->AddComponent<Component>();
  // "Missing" gets no handler, so raising it must log a warning instead.
  for (const char* name : {"Begin", "Middle", "End"}) {
    // The name is captured by value because the loop variable changes on each pass, while the
    // handlers run later.
    receiver->SetMessageHandler(name, [&heard, name](const std::string& argument) {
      heard.push_back(std::string(name) + argument + "@" +
                      std::to_string(Engine::Current().GetTime().frameCount));
    });
  }
  EXPECT_EQ(player->StateLength("once"), 0.3);
  EXPECT_FALSE(player->StateLength("none").has_value());
  EXPECT_FALSE(player->Play("none"));
  EXPECT_EQ(log.Count(LogType::Warning, "'none' not found"), 1u);

  ASSERT_TRUE(player->Play("bj_load"));
  ui.engine.RunFrames(6);  // 0.6 s: passes start at 0, 0.25 and 0.5
  // An event is raised in the frame whose time reaches it. Begin falls due at 0, 0.25 and 0.5 s,
  // reached in frames 1, 3 and 5; Middle at 0.15 and 0.4 s, reached in frames 2 and 4. The next
  // Middle, at 0.65 s, lies beyond the 0.6 s played.
  EXPECT_EQ(heard, (std::vector<std::string>{"Begina@1", "Middleb@2", "Begina@3", "Middleb@4",
                                             "Begina@5"}));
  // Whole passes are counted too: 0.6 s over a length of 0.25 s is 2.4.
  EXPECT_NEAR(player->NormalisedTime(), 2.4, 1e-9);
  EXPECT_TRUE(player->IsPlaying());

  heard.clear();
  player->Play("once");
  ui.engine.RunFrames(5);
  // Played after frame 6, the state reaches 0.3 s in frame 9. The two further frames raise nothing
  // more, and the player stays in the finished state with its time held at 1.
  EXPECT_EQ(heard, (std::vector<std::string>{"End@9"}));
  EXPECT_EQ(log.Count(LogType::Warning, "'Missing' of state 'once' on 'BG' has no receiver"), 1u);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_TRUE(player->IsInState("once"));
  EXPECT_DOUBLE_EQ(player->NormalisedTime(), 1);
}

TEST(WidgetTest, AnimationDefaultStatePlaysAtStart) {
  UiScene ui;
  auto* player = ui.Scene().CreateObject("BG")->AddComponent<AnimationPlayer>();
  player->AddState({"idle", 1, true, {}});
  player->SetDefaultState("idle");
  // Naming the default state does not start it; the first frame does.
  EXPECT_FALSE(player->IsPlaying());
  ui.engine.RunFrame();
  EXPECT_TRUE(player->IsInState("idle"));
}

std::shared_ptr<AudioAsset> HalfSecondClip() {
  DecodedAudio audio;
  audio.channels = 1;
  audio.sampleRate = 100;
  // 50 mono samples at 100 per second last 0.5 s, which is five frames of the test below.
  audio.samples.assign(50, 0.25f);
  return std::make_shared<AudioAsset>("Assets/AssetsPackage/Hall/Sound/Click.wav", std::move(audio));
}

TEST(WidgetTest, SoundSourcePlaysInUnscaledTime) {
  UiScene ui(0.1);
  auto* source = ui.Scene().CreateObject("Click")->AddComponent<SoundSource>();
  // Without a clip the call has no effect, and it is not remembered either: Play is called again
  // once the clip is set.
  source->Play();
  EXPECT_FALSE(source->IsPlaying()) << "no clip, no sound";
  source->SetClip(HalfSecondClip());
  ui.engine.SetTimeScale(0);  // sound does not stop with game time
  source->Play();
  ui.engine.RunFrames(3);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_NEAR(source->Time(), 0.3, 1e-9);
  // Pausing holds the position at 0.3 s. After resuming, two more frames reach the clip's 0.5 s,
  // where the source stops and its time returns to 0.
  source->Pause();
  ui.engine.RunFrames(3);
  EXPECT_TRUE(source->IsPaused());
  EXPECT_NEAR(source->Time(), 0.3, 1e-9);
  source->Resume();
  ui.engine.RunFrames(2);
  EXPECT_FALSE(source->IsPlaying()) << "a clip that does not loop ends";
  EXPECT_EQ(source->Time(), 0);

  source->SetLoop(true);
  source->SetMute(true);
  source->Play();
  // Seven frames are 0.7 s, so the 0.5 s clip has wrapped once and stands at 0.2 s. Muting
  // silences the sound but does not hold up its time.
  ui.engine.RunFrames(7);
  EXPECT_TRUE(source->IsPlaying());
  EXPECT_FALSE(source->IsAudible());
  EXPECT_NEAR(source->Time(), 0.2, 1e-9);
  source->SetEnabled(false);
  EXPECT_FALSE(source->IsPlaying());
  // Stopped while disabled, so enabling the source again must not bring the sound back.
  source->Stop();
  source->SetEnabled(true);
  EXPECT_FALSE(source->IsPlaying());
}

TEST(WidgetTest, SoundSourcePlaysOnStart) {
  UiScene ui;
  auto* source = ui.Scene().CreateObject("Music")->AddComponent<SoundSource>();
  source->SetClip(HalfSecondClip());
  // Set before the first frame, which is when the source starts by itself.
  source->SetPlayOnStart(true);
  ui.engine.RunFrame();
  EXPECT_TRUE(source->IsPlaying());
}

TEST(WidgetTest, DrawableCopiesItsMaterialsOnce) {
  UiScene ui;
  auto shared = std::make_shared<DrawMaterial>("Glow", "Particles/Additive", 3000);
  // The property has to be declared before its offset is set, since undeclared ones are refused.
  shared->Declare("_MainTex", PropertyKind::Texture);
  shared->SetTextureOffset("_MainTex", {0.5, 0});
  auto* a = ui.Scene().CreateObject("A")->AddComponent<Drawable>();
  auto* b = ui.Scene().CreateObject("B")->AddComponent<Drawable>();
  a->SetSharedMaterials({shared});
  b->SetSharedMaterials({shared});

  // The first call gives this drawable its own copy, taking over the values set so far, and later
  // calls return that same copy. Changes to it therefore reach neither the shared material nor the
  // other drawable.
  auto own = a->Material();
  EXPECT_NE(own, shared);
  EXPECT_EQ(a->Material(), own) << "copied once";
  EXPECT_EQ(own->TextureOffset("_MainTex"), (Vec2{0.5, 0}));
  own->SetRenderQueue(8000);
  own->SetTextureOffset("_MainTex", {0, 1});
  EXPECT_EQ(shared->RenderQueue(), 3000);
  EXPECT_EQ(shared->TextureOffset("_MainTex"), (Vec2{0.5, 0}));
  EXPECT_EQ(b->SharedMaterial(), shared);
  // Undeclared properties are refused and read as absent.
  EXPECT_FALSE(own->SetTextureOffset("_Cutout", {1, 1}));
  EXPECT_FALSE(own->TextureOffset("_Cutout").has_value());
  EXPECT_FALSE(own->SetNumber("_MainTex", 1)) << "a texture is not a number";
}

// The content is 1000 high in a viewport of 300, so it can travel 700. Its anchored y runs from 0
// at the top to 700 at the bottom, while the vertical position runs the other way, from 1 to 0.
struct ScrollScene {
  UiScene ui;
  LayoutRect* viewport;
  LayoutRect* content;
  ScrollWidget* scroll;
  std::vector<Vec2> heard;

  ScrollScene() {
    viewport = ui.ScreenRect("Scroll", {0, 0}, {200, 300});
    viewport->Object().AddComponent<PictureWidget>();
    scroll = viewport->Object().AddComponent<ScrollWidget>();
    // A list 1000 high, anchored at the top of the viewport.
    content = ui.Rect("Content", &viewport->Object(), {{0.5, 1}, {0.5, 1}, {0.5, 1}, {0, 0}, {200, 1000}});
    scroll->SetContent(content);
    scroll->SetHorizontal(false);
    // The listener captures this object's address, so a ScrollScene must stay where it was built.
    scroll->AddValueListener([this](Vec2 p) { heard.push_back(p); });
  }
};

TEST(WidgetTest, ScrollPositionIsNormalisedAndClamped) {
  ScrollScene s;
  EXPECT_NEAR(s.scroll->VerticalPosition(), 1, 1e-9) << "at the top";
  EXPECT_EQ(s.scroll->HorizontalPosition(), 0) << "nothing to scroll across";
  s.scroll->SetVerticalPosition(0);
  EXPECT_NEAR(s.content->AnchoredPosition().y, 700, 1e-9);
  // Half of the 700 pixels of travel is 350.
  s.scroll->SetVerticalPosition(0.5);
  EXPECT_NEAR(s.content->AnchoredPosition().y, 350, 1e-9);
  // Horizontal scrolling is off and the content is as wide as the viewport, so this must leave x
  // at 0.
  s.scroll->SetHorizontalPosition(1);
  EXPECT_EQ(s.content->AnchoredPosition().x, 0);
  // The position was set several times since the start, yet the listener hears one report, with
  // the value that stands at the end of the frame.
  s.ui.engine.RunFrame();
  ASSERT_EQ(s.heard.size(), 1u) << "reported once, in the late-frame phase";
  EXPECT_NEAR(s.heard[0].y, 0.5, 1e-9);
  s.ui.engine.RunFrame();
  EXPECT_EQ(s.heard.size(), 1u);
  // Moved by anyone: reported too.
  s.content->SetAnchoredPosition({0, 70});
  s.ui.engine.RunFrame();
  ASSERT_EQ(s.heard.size(), 2u);
  EXPECT_NEAR(s.heard[1].y, 0.9, 1e-9);
}

TEST(WidgetTest, ScrollFollowsDragsThenCoasts) {
  ScrollScene s;
  PointerInput input(s.ui.Scene());
  s.ui.engine.RunFrame();
  input.Press({100, 100});
  for (int i = 1; i <= 5; ++i) {
    // Five moves of 20 pixels take the pointer from 100 to 200. The first one starts the drag, at
    // 120, so the content moves by 80 and not 100.
    input.Move({100, 100.0 + 20 * i});
    s.ui.engine.RunFrame();
  }
  EXPECT_TRUE(s.scroll->IsDragging());
  // It follows the pointer from where the drag began (20 pixels, past the threshold, up).
  EXPECT_NEAR(s.content->AnchoredPosition().y, 80, 1e-9);
  input.Release({100, 200});
  EXPECT_FALSE(s.scroll->IsDragging());
  const double velocity = s.scroll->Velocity().y;
  EXPECT_GT(velocity, 0);
  // With the pointer gone, the remaining velocity still carries the content on, and it shrinks
  // from frame to frame.
  s.ui.engine.RunFrame();
  const double coasted = s.content->AnchoredPosition().y;
  EXPECT_GT(coasted, 80);
  EXPECT_LT(s.scroll->Velocity().y, velocity);
  // 600 frames are ten seconds. The velocity has to end at exactly 0, not merely close to it.
  s.ui.engine.RunFrames(600);
  EXPECT_EQ(s.scroll->Velocity().y, 0) << "comes to rest";
  const double rest = s.content->AnchoredPosition().y;
  EXPECT_GE(rest, coasted);
  EXPECT_LE(rest, 700);

  // Dragged past the end: held at the bound.
  input.Drag({100, 100}, {100, 2000}, 4);
  EXPECT_NEAR(s.content->AnchoredPosition().y, 700, 1e-9);
  s.scroll->StopMovement();
  EXPECT_EQ(s.scroll->Velocity().y, 0);
  // Without inertia nothing moves after the release.
  s.scroll->SetInertia(false);
  // This puts y at 350. The drag then goes up in two steps of 25 pixels: the first starts it and
  // the second moves the content, giving 375, which the three frames must leave unchanged.
  s.scroll->SetVerticalPosition(0.5);
  input.Drag({100, 100}, {100, 150}, 2);
  s.ui.engine.RunFrames(3);
  EXPECT_NEAR(s.content->AnchoredPosition().y, 375, 1e-9);
}

}  // namespace
}  // namespace quill::platform
