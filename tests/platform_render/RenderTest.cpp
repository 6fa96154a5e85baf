// Off-screen drawing of small fixture scenes, compared with committed reference pictures: sorting
// order, opacity groups, what is hidden, textures scaled, tinted, mirrored and rotated, button
// tints, the screen fit and a surface seen through a camera.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/bundle/Texture.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/ScreenFit.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/ViewCamera.h"
#include "platform_render/RenderFixture.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

constexpr Colour kRed{1, 0, 0, 1};
constexpr Colour kGreen{0, 1, 0, 1};
constexpr Colour kBlue{0, 0, 1, 1};
constexpr Colour kYellow{1, 1, 0, 1};
// Stretched over the parent.
const testing::RectLayout kFull{{0, 0}, {1, 1}, {0.5, 0.5}, {}, {}};

// Gives back the widget rather than the rect, so that a test can go on to set a sprite, disable
// it, or reach the rect and the object through it.
PictureWidget* Picture(UiScene& ui, const std::string& name, Vec2 corner, Vec2 size, Colour colour,
                       SceneObject* parent = nullptr) {
  LayoutRect* rect = ui.ScreenRect(name, corner, size, parent);
  auto* picture = rect->Object().AddComponent<PictureWidget>();
  picture->SetColour(colour);
  return picture;
}

// Quadrants red, green, blue and half-transparent white (top-left, top-right, bottom-left,
// bottom-right), 2x2 pixels each.
std::shared_ptr<TextureAsset> Checker() {
  // 64 bytes: 4 x 4 pixels of 4 channels.
  DecodedImage image{4, 4, std::vector<uint8_t>(64)};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = &image.rgba[static_cast<size_t>((y * 4 + x) * 4)];
      // Integer division picks the quadrant: x = 3, y = 1 gives 0 * 2 + 1 = 1, green; x = 1, y = 2
      // gives 1 * 2 + 0 = 2, blue.
      const int quadrant = (y / 2) * 2 + x / 2;
      const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
      std::copy(colours[quadrant], colours[quadrant] + 4, p);
    }
  }
  return std::make_shared<TextureAsset>("checker", std::move(image));
}

// Two top-level surfaces and a nested one that overrides sorting; a faded group; three things
// that must not show.
struct LayersScene {
  UiScene ui;
  LayersScene() {
    // The screen size is shared state that DrawScene and CurrentScreen read later, so building
    // this scene also settles the size of the frame.
    SetScreen({160, 120});
    ui.surface->SetSortOrder(1);
    // The rectangles overlap on purpose, so that their order shows: Red and Blue share x 60 to
    // 100, y 30 to 70; Blue and Yellow share x 120 to 140, y 10 to 40; Green reaches into both Red
    // and Blue.
    Picture(ui, "Red", {20, 30}, {80, 60}, kRed);

    SceneObject* below = ui.Scene().CreateObject("Below");
    below->AddComponent<LayoutRect>();
    below->AddComponent<UiSurface>()->SetSortOrder(0);
    Picture(ui, "Blue", {60, 10}, {80, 60}, kBlue, below);

    SceneObject* popup = &ui.Rect("Popup", nullptr, kFull)->Object();
    auto* nested = popup->AddComponent<UiSurface>();
    // Popup asks for -1, under the 0 of Below, although it is nested in a surface of order 1.
    // Whether Yellow or Blue wins where they overlap tells whether the override counted.
    nested->SetOverrideSorting(true);
    nested->SetSortOrder(-1);
    Picture(ui, "Yellow", {120, 0}, {40, 40}, kYellow, popup);

    SceneObject* faded = &ui.Rect("Faded", nullptr, kFull)->Object();
    // Green's own colour is opaque, so any see-through in the picture comes from the group on its
    // parent.
    faded->AddComponent<OpacityGroup>()->SetOpacity(0.5);
    Picture(ui, "Green", {70, 60}, {80, 50}, kGreen, faded);

    // Each hidden picture is white and as large as the screen, so one that was drawn by mistake
    // could hardly go unnoticed. The three are hidden by different means: an inactive object, a
    // disabled widget and a disabled surface.
    Picture(ui, "Inactive", {0, 0}, {160, 120}, {1, 1, 1, 1})->Object().SetActive(false);
    Picture(ui, "Disabled", {0, 0}, {160, 120}, {1, 1, 1, 1})->SetEnabled(false);
    SceneObject* off = ui.Scene().CreateObject("OffSurface");
    off->AddComponent<LayoutRect>();
    off->AddComponent<UiSurface>()->SetEnabled(false);
    Picture(ui, "UnderDisabledSurface", {0, 0}, {160, 120}, {1, 1, 1, 1}, off);
  }
};

TEST(Render, SortingOrderOpacityAndHiddenThings) {
  LayersScene scene;
  testing::ExpectMatchesReference(testing::DrawScene(scene.ui.Scene()), "layers");
}

// What is drawn on top at a point is what a press there hits.
TEST(Render, TopmostDrawnIsWhatThePointerHits) {
  LayersScene scene;
  const ScreenSize screen = CurrentScreen();
  const auto items = render::CollectDrawList(scene.ui.Scene(), screen);
  PointerInput input(scene.ui.Scene());
  // Samples lie at 5, 15, 25 and so on, while every rectangle edge in LayersScene is a multiple of
  // 10. No sample falls on an edge, where drawing and hit testing might round differently; keep
  // that in mind when changing the layout.
  for (double x = 5; x < 160; x += 10) {
    for (double y = 5; y < 120; y += 10) {
      // Pointer coordinates count y upwards, the draw list's corners count it downwards: y = 5 on
      // a screen 120 high becomes 115.
      const Vec2 frame{x, screen.height - y};
      const SceneObject* top = nullptr;
      // Items come in drawing order, so the last one that contains the point is the one on top.
      // Null stays where nothing is drawn, and the hit test must then give null too.
      for (const auto& item : items) {
        const auto& c = item.corners;
        // Corners 0 and 2 are opposite ones, lower left and upper right. Two of them suffice only
        // because nothing in this scene is rotated or mirrored.
        if (frame.x >= c[0].x && frame.x <= c[2].x && frame.y >= c[2].y && frame.y <= c[0].y) top = item.object;
      }
      EXPECT_EQ(top, input.HitTest({x, y})) << "at " << x << "," << y;
    }
  }
}

TEST(Render, TexturesScaledTintedMirroredRotatedAndButtonTint) {
  UiScene ui;
  SetScreen({160, 120});
  const auto checker = Checker();
  Picture(ui, "Plain", {8, 64}, {48, 48}, {1, 1, 1, 1})->SetSprite(checker);
  PictureWidget* mirrored = Picture(ui, "Mirrored", {64, 64}, {48, 48}, {1, 1, 0.5, 1});
  mirrored->SetSprite(checker);
  mirrored->Rect()->SetPivot({0.5, 0.5});
  // With the pivot in the middle, the position is that of the centre: 64 + 48 / 2 = 88 on both
  // axes. The negative scale then flips the picture in place instead of throwing it to the other
  // side of its edge.
  mirrored->Rect()->SetAnchoredPosition({88, 88});
  mirrored->Rect()->SetLocalScale({-1, 1, 1});
  PictureWidget* rotated = Picture(ui, "Rotated", {0, 0}, {36, 36}, {1, 1, 1, 1});
  rotated->SetSprite(checker);
  rotated->Rect()->SetPivot({0.5, 0.5});
  rotated->Rect()->SetAnchoredPosition({128, 32});
  rotated->Rect()->SetLocalRotation(Rotation::FromEuler({0, 0, 30}));

  PictureWidget* plate = Picture(ui, "Button", {8, 8}, {48, 40}, {1, 1, 1, 1});
  plate->Object().AddComponent<ButtonWidget>();
  Picture(ui, "Idle", {64, 8}, {40, 40}, {1, 1, 1, 1})->Object().AddComponent<ButtonWidget>();
  PointerInput input(ui.Scene());
  // The point lies inside Button (x 8 to 56, y 8 to 48) and left of Idle, which starts at x = 64.
  // No release follows, so the frame shows one button pressed and one at rest.
  input.Press({30, 30});
  ASSERT_EQ(plate->Object().GetComponent<ButtonWidget>()->State(), ButtonState::Pressed);

  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "pictures");
}

TEST(Render, ScreenFitAndCameraSurface) {
  UiScene ui;
  SetScreen({160, 120});
  auto* fit = ui.canvas->AddComponent<ScreenFit>();
  fit->SetReferenceResolution({320, 240});
  // Both axes ask for the same scale, 160 / 320 = 120 / 240 = 0.5, so the match between them can't
  // tip the result.
  fit->SetMatch(0.5);
  // 320 x 240 canvas units on 160 x 120 pixels: everything at half size.
  Picture(ui, "Frame", {}, {}, {0.5, 0.5, 0.5, 1})->Rect()->SetAnchors({0, 0}, {1, 1});
  // The anchors stretch the frame over the canvas, so the size delta is taken off the parent's
  // size: 320 - 40 by 240 - 40 is 280 x 200 units, or 140 x 100 pixels.
  ui.canvas->FindChild("Frame")->GetComponent<LayoutRect>()->SetSizeDelta({-40, -40});
  PictureWidget* centre = Picture(ui, "Centre", {}, {200, 100}, kGreen);
  centre->Rect()->SetAnchors({0.5, 0.5}, {0.5, 0.5});
  centre->Rect()->SetPivot({0.5, 0.5});
  centre->Rect()->SetAnchoredPosition({0, 0});

  // A surface in front of an orthographic camera shows its lower-left corner at the screen's.
  SceneObject* eye = ui.Scene().CreateObject("Eye");
  auto* camera = eye->AddComponent<ViewCamera>();
  camera->SetOrthographic(true);
  camera->SetOrthographicSize(60);
  // This surface has no ScreenFit of its own, so the half-size scaling above doesn't apply to
  // Corner.
  SceneObject* world = ui.Scene().CreateObject("WorldCanvas");
  world->AddComponent<LayoutRect>();
  auto* seen = world->AddComponent<UiSurface>();
  seen->SetMode(SurfaceMode::Camera);
  seen->SetCamera(camera);
  seen->SetSortOrder(2);
  Picture(ui, "Corner", {0, 0}, {30, 20}, {1, 0, 1, 1}, world);

  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "fit");
}

// Puts a dark plate with the same rectangle behind each text, so that the picture shows where the
// text sits within its box.
TextWidget* Text(UiScene& ui, const std::string& name, Vec2 corner, Vec2 size, const std::string& text,
                 HorizontalAlignment horizontal, VerticalAlignment vertical) {
  Picture(ui, name + "Back", corner, size, {0.2, 0.2, 0.3, 1});
  LayoutRect* rect = ui.ScreenRect(name, corner, size);
  auto* widget = rect->Object().AddComponent<TextWidget>();
  widget->SetText(text);
  widget->SetHorizontal(horizontal);
  widget->SetVertical(vertical);
  return widget;
}

// Texts in the default UI font: alignment of lines and blocks, colour, opacity, and the font size
// following the rectangle's scale on screen.
TEST(Render, TextsAlignedColouredAndScaled) {
  UiScene ui;
  SetScreen({200, 120});
  using H = HorizontalAlignment;
  using V = VerticalAlignment;
  Text(ui, "TopLeft", {4, 64}, {92, 52}, "Top left\nline 2", H::Left, V::Top)->SetColour(kYellow);
  Text(ui, "Middle", {104, 64}, {92, 52}, "Centre", H::Centre, V::Middle);
  Text(ui, "BottomRight", {4, 4}, {92, 52}, "right\nbottom", H::Right, V::Bottom)->SetColour({1, 1, 1, 0.5});
  TextWidget* big = Text(ui, "Scaled", {104, 4}, {46, 26}, "x2", H::Centre, V::Middle);
  big->Rect()->SetPivot({0, 0});
  // Doubling 46 x 26 gives 92 x 52, the size of the other boxes. The pivot at {0, 0} keeps the
  // lower-left corner in place while the text grows. The plate is a separate object and stays at
  // 46 x 26.
  big->Rect()->SetLocalScale({2, 2, 1});
  big->SetColour({0.4, 1, 0.4, 1});
  // Text gets a tolerance of 24 per channel in place of the default 6.
  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "texts", 24);
}

}  // namespace
}  // namespace quill::platform
