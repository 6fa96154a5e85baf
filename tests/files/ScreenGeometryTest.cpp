// The screen-geometry helpers: projections through known cameras, rectangle tests and conversions,
// ray casts with layers, and fitting a text to its measured width.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "foundation/GameUtility.h"
#include "platform/physics/Shapes.h"
#include "platform/text/FontLibrary.h"
#include "platform/ui/TextWidget.h"
#include "platform/ui/ViewCamera.h"
#include "platform_ui/UiFixture.h"

namespace quill {
namespace {

using platform::Vec2;
using platform::Vec3;

// These tests place cameras, rectangles, colliders and text in a small UI scene and compare the
// GameUtility geometry helpers with values worked out by hand. Projections run from world to
// screen and back, rectangle tests cover the overlay and a camera surface, and ray casts vary
// distance and layer. Results that pass through a projection are compared within a small
// tolerance, whereas the overlay's local points are compared exactly. Null arguments are checked
// as well, and give zero results, false or no effect.
void ExpectNear(Vec3 actual, Vec3 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-6) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-6) << what;
}

// The scene is declared before the camera pointer and is ready when the constructor body creates
// the camera in it.
struct CameraScene {
  CameraScene() {
    camera = ui.Scene().CreateObject("Camera")->AddComponent<platform::ViewCamera>();
  }
  testing::UiScene ui;  // 1920 x 1080
  platform::ViewCamera* camera;
};

TEST(ScreenGeometryTest, KnownProjectionsRoundTrip) {
  // With a 60 degree view, half the screen's height (540 px) covers tan(30) x distance.
  const double unitsAt10 = 10 * std::tan(std::numbers::pi / 6);
  // At distance 10 half the height is 10 x tan(30), about 5.77 units, and half the width is 5.77 x
  // 1920 / 1080, about 10.26. The third screen value is the distance from the camera, so a camera
  // at z = -10 sees z = 10 at 20. In the orthographic row 5 units cover 540 px whatever the
  // distance.
  const struct {
    const char* name;
    bool orthographic;
    Vec3 cameraAt;
    Vec3 world;
    Vec3 screen;
  } cases[] = {
      {"centre", false, {}, {0, 0, 10}, {960, 540, 10}},
      {"top right", false, {}, {unitsAt10 * 1920 / 1080, unitsAt10, 10}, {1920, 1080, 10}},
      {"moved camera", false, {5, 0, -10}, {5, 0, 10}, {960, 540, 20}},
      {"orthographic", true, {}, {5, -5, 3}, {960 + 540, 0, 3}},
  };
  for (const auto& c : cases) {
    // A new scene per case keeps the camera's mode and position from carrying over.
    CameraScene s;
    s.camera->SetOrthographic(c.orthographic);
    platform::Placement::Ensure(s.camera->Object()).SetLocalPosition(c.cameraAt);
    ExpectNear(GameUtility::WorldToScreenPoint3D(s.camera, c.world), c.screen, c.name);
    ExpectNear(GameUtility::WorldToScreenPoint(s.camera, c.world), {c.screen.x, c.screen.y, 0}, c.name);
    // The way back needs the depth in screen.z, since a pixel alone fixes just a line of points.
    ExpectNear(GameUtility::ScreenToWorldPoint3D(s.camera, c.screen), c.world, c.name);
    const platform::Ray ray = GameUtility::ScreenPointToRay(s.camera, c.screen);
    // The ray must head for the original world point, measured from wherever the ray begins.
    const Vec3 towards = (c.world - ray.origin).Normalised();
    if (!c.orthographic) ExpectNear(ray.direction, towards, c.name);
  }
  // Overlay UI (no camera): world units are pixels.
  ExpectNear(GameUtility::WorldToScreenPoint(nullptr, {100, 200, 7}), {100, 200, 0}, "overlay");
  // Without a camera the 3D variant gives zero, while the flat one above passes x and y through.
  ExpectNear(GameUtility::WorldToScreenPoint3D(nullptr, {1, 2, 3}), {}, "no camera");
}

TEST(ScreenGeometryTest, RectangleTestsAndConversions) {
  testing::UiScene ui;
  // Lower-left corner and size: the panel reaches from (100, 100) to (500, 300), so its
  // upper-right corner is the edge case below.
  platform::LayoutRect* panel = ui.ScreenRect("Panel", {100, 100}, {400, 200});
  platform::LayoutRect* badge = ui.ScreenRect("Badge", {450, 250}, {20, 20});
  platform::LayoutRect* inner = ui.Rect("Inner", &panel->Object(), {.pivot = {0, 0}, .sizeDelta = {50, 50}});

  EXPECT_TRUE(GameUtility::RectangleContainsScreenPoint(panel, {300, 200}, nullptr));
  EXPECT_TRUE(GameUtility::RectangleContainsScreenPoint(panel, {500, 300}, nullptr));  // edge
  EXPECT_FALSE(GameUtility::RectangleContainsScreenPoint(panel, {501, 300}, nullptr));
  EXPECT_FALSE(GameUtility::RectangleContainsScreenPoint(nullptr, {300, 200}, nullptr));

  // The panel's pivot is its lower-left corner.
  EXPECT_EQ(GameUtility::ScreenPointToLocalPointInRectangle(nullptr, panel, {150, 130}), Vec2(50, 30));
  EXPECT_EQ(GameUtility::ScreenPointToLocalPointInRectangle(nullptr, nullptr, {150, 130}), Vec2(0, 0));
  ExpectNear(GameUtility::ScreenPointToWorld(panel, {150, 130}, nullptr),
             {150, 130, 0}, "world point on the canvas");
  ExpectNear(GameUtility::ScreenPointToWorld(nullptr, {150, 130}, nullptr), {}, "no rect");

  // The badge's centre (460, 260) from the panel's centre (300, 200).
  EXPECT_EQ(GameUtility::SwitchToRectTransform(nullptr, badge, panel), Vec2(160, 60));
  // The inner rectangle's lower-left corner sits at the panel's centre, so its own centre is half
  // of 50 away in both directions.
  EXPECT_EQ(GameUtility::SwitchToRectTransform(nullptr, inner, panel), Vec2(25, 25));
  EXPECT_EQ(GameUtility::SwitchToRectTransform(nullptr, nullptr, panel), Vec2(0, 0));
}

TEST(ScreenGeometryTest, ACameraSurfaceProjectsThroughItsCamera) {
  CameraScene s;
  s.ui.surface->SetMode(platform::SurfaceMode::Camera);
  s.ui.surface->SetCamera(s.camera);
  // The panel covers the lower-left quarter of the screen: (480, 270) is its centre, and (1400,
  // 800) lies beyond its upper-right corner.
  platform::LayoutRect* panel = s.ui.ScreenRect("Panel", {0, 0}, {960, 540});
  EXPECT_TRUE(GameUtility::RectangleContainsScreenPoint(panel, {480, 270}, s.camera));
  EXPECT_FALSE(GameUtility::RectangleContainsScreenPoint(panel, {1400, 800}, s.camera));
  const Vec2 local = GameUtility::ScreenPointToLocalPointInRectangle(s.camera, panel, {480, 270});
  EXPECT_NEAR(local.x, 480, 1e-6);
  EXPECT_NEAR(local.y, 270, 1e-6);
}

TEST(ScreenGeometryTest, RaycastFindsTheNearestColliderOnTheLayer) {
  testing::UiScene ui;
  // Builds a cube with sides of 2, so its faces lie 1 unit from the given position.
  const auto box = [&](const char* name, Vec3 at, int layer) {
    platform::SceneObject* o = ui.Scene().CreateObject(name);
    platform::Placement::Ensure(*o).SetLocalPosition(at);
    auto* collider = o->AddComponent<platform::BoxCollider>();
    collider->size = {2, 2, 2};
    collider->layer = layer;
    return collider;
  };
  auto* near = box("Near", {0, 0, 10}, 0);
  auto* far = box("Far", {0, 0, 50}, 5);
  // This box is the closest one on the forward ray, so the default cast finds "Near" only by
  // skipping its layer.
  auto* ignored = box("Ignored", {0, 0, 5}, platform::kIgnoreRaycastLayer);
  platform::SceneObject* ball = ui.Scene().CreateObject("Ball");
  platform::Placement::Ensure(*ball).SetLocalPosition({10, 0, 0});
  platform::Placement::Ensure(*ball).SetLocalScale({3, 3, 3});
  ball->AddComponent<platform::SphereCollider>()->radius = 1;
  platform::SceneObject* card = ui.Scene().CreateObject("Card");
  platform::Placement::Ensure(*card).SetLocalPosition({0, 10, 4});
  card->AddComponent<platform::BoxCollider2D>()->size = {4, 4};

  const platform::Ray forward{{0, 0, 0}, {0, 0, 1}};
  const auto hit = GameUtility::Raycast(forward);  // the default layers skip "Ignored"
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->collider.Get(), near);
  // The near face is at 10 - 1 = 9, and its normal points back towards the ray's origin.
  EXPECT_DOUBLE_EQ(hit->distance, 9);
  ExpectNear(hit->point, {0, 0, 9}, "box face");
  ExpectNear(hit->normal, {0, 0, -1}, "box normal");

  // The front face of "Far" is at 50 - 1 = 49, within a range of 100 but not of 40. Layer numbers
  // wrap modulo 32, so -30 becomes 2.
  const struct {
    double maxDistance;
    int layer;
    const platform::Collider* expected;
  } layers[] = {
      {100, 5, far},       // only layer 5 (mask 32)
      {100, 37, far},      // 37 mod 32 = 5
      {40, 5, nullptr},    // too far
      {100, 2, ignored},   // asked for by number
      {100, -30, ignored}, // wraps like a shift count: layer 2
      {100, 7, nullptr},
  };
  for (const auto& c : layers) {
    const auto h = GameUtility::Raycast(forward, c.maxDistance, c.layer);
    // A miss becomes a null pointer, so hits and misses go through the same comparison.
    EXPECT_EQ(h ? h->collider.Get() : nullptr, c.expected) << c.layer << " " << c.maxDistance;
  }

  const auto sphere = GameUtility::Raycast({{0, 0, 0}, {1, 0, 0}});
  ASSERT_TRUE(sphere.has_value());
  // The centre is at x = 10 and the scaled radius is 3, which puts the surface at 7.
  EXPECT_NEAR(sphere->distance, 7, 1e-9);  // radius 1 scaled by 3
  // The card spans 2 units each way from (0, 10), so (1, 11) falls inside it, and the flat shape
  // is met at its plane, z = 4.
  const auto flat = GameUtility::Raycast({{1, 11, 0}, {0, 0, 1}});
  ASSERT_TRUE(flat.has_value());
  EXPECT_EQ(flat->Object(), card);
  EXPECT_NEAR(flat->distance, 4, 1e-9);

  // Inside a box, sideways past everything, or not a ray at all: no hit.
  EXPECT_FALSE(GameUtility::Raycast({{0, 0, 10}, {0, 0, 1}}, 30, 0).has_value());
  EXPECT_FALSE(GameUtility::Raycast({{0, 0, 0}, {0, -1, 0}}).has_value());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so such a ray could slip past range checks that look for
  // values outside the limits.
  EXPECT_FALSE(GameUtility::Raycast({{nan, 0, 0}, {0, 0, 1}}).has_value());
  EXPECT_FALSE(GameUtility::Raycast({{0, 0, 0}, {0, 0, 0}}).has_value());
}

TEST(ScreenGeometryTest, ResizeTextWidthFitsTheMeasuredText) {
  testing::UiScene ui;
  platform::LayoutRect* rect = ui.Rect("Label", nullptr, {.sizeDelta = {10, 40}});
  auto* text = rect->Object().AddComponent<platform::TextWidget>();
  text->SetText("Quill Shell");
  text->SetFontSize(24);
  GameUtility::ResizeTextWidth(text);
  platform::text::Font* font = platform::text::FontLibrary::Default().Get(24);
  ASSERT_NE(font, nullptr);
  // The width comes from the font at the widget's own size, 24, and the height of 40 stays as it
  // was.
  EXPECT_EQ(rect->Size(), Vec2(font->LineWidth("Quill Shell"), 40));
  // A null widget must be accepted quietly; reaching the end of the test is the check.
  GameUtility::ResizeTextWidth(nullptr);
}

}  // namespace
}  // namespace quill
