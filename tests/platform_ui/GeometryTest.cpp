// Screen fit factors, camera projection both ways, and screen points against rectangles seen
// straight on and through a camera.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/ui/ScreenFit.h"
#include "platform/ui/UiGeometry.h"
#include "platform/ui/ViewCamera.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

TEST(GeometryTest, ScreenFitFactor) {
  struct Case {
    ScreenSize screen;
    Vec2 reference;
    double match;
    double factor;
  };
  const Case cases[] = {
      {{1920, 1080}, {1920, 1080}, 0, 1},
      {{3840, 2160}, {1920, 1080}, 0.3, 2},
      {{1080, 2400}, {1080, 1920}, 0, 1},      // by width
      {{1080, 2400}, {1080, 1920}, 1, 1.25},   // by height
      {{3840, 1080}, {1920, 1080}, 0.5, std::sqrt(2.0)},  // halfway, geometrically
      {{3840, 1080}, {1920, 1080}, 7, 1},      // match is clamped to 1
  };
  for (const Case& c : cases) {
    UiScene ui;
    SetScreen(c.screen);
    auto* fit = ui.canvas->AddComponent<ScreenFit>();
    fit->SetReferenceResolution(c.reference);
    fit->SetMatch(c.match);
    EXPECT_NEAR(fit->ScaleFactor(), c.factor, 1e-12) << c.screen.width << "x" << c.screen.height;
  }
  UiScene ui;
  auto* fit = ui.canvas->AddComponent<ScreenFit>();
  fit->SetReferenceResolution({0, 100});  // refused
  EXPECT_EQ(fit->ReferenceResolution().x, 1920);
  fit->SetMode(FitMode::ConstantScale);
  fit->SetConstantScale(1.5);
  EXPECT_EQ(fit->ScaleFactor(), 1.5);
}

TEST(GeometryTest, CameraProjectsBothWays) {
  for (bool orthographic : {false, true}) {
    UiScene ui;
    SceneObject* object = ui.Scene().CreateObject("Camera");
    auto& placement = Placement::Ensure(*object);
    placement.SetLocalPosition({5, -3, -20});
    placement.SetLocalRotation(Rotation::FromEuler({10, 25, 0}));
    auto* camera = object->AddComponent<ViewCamera>();
    camera->SetOrthographic(orthographic);
    camera->SetFieldOfView(60);
    camera->SetOrthographicSize(5);

    const Vec3 world{7, 1, 4};
    const Vec3 screen = camera->WorldToScreenPoint(world);
    const Vec3 back = camera->ScreenToWorldPoint(screen);
    EXPECT_NEAR((back - world).Length(), 0, 1e-9) << orthographic;
    // The ray through the point's screen position passes through the point.
    const Ray ray = camera->ScreenPointToRay(screen.XY());
    const Vec3 along = ray.At(Vec3::Dot(world - ray.origin, ray.direction));
    EXPECT_NEAR((along - world).Length(), 0, 1e-9) << orthographic;
  }
  // Unrotated, at the origin: the screen centre is straight ahead, and the top edge is
  // tan(30 degrees) * distance above it.
  UiScene ui;
  auto* camera = ui.Scene().CreateObject("Camera")->AddComponent<ViewCamera>();
  const Vec3 top = camera->ScreenToWorldPoint({960, 1080, 10});
  EXPECT_NEAR(top.x, 0, 1e-9);
  EXPECT_NEAR(top.y, 10 * std::tan(std::numbers::pi / 6), 1e-9);
  EXPECT_NEAR(top.z, 10, 1e-9);
  EXPECT_NEAR(camera->WorldToScreenPoint({0, 0, 3}).z, 3, 1e-12);
}

TEST(GeometryTest, ScreenPointsOnRectangles) {
  UiScene ui;
  LayoutRect* box = ui.ScreenRect("Box", {100, 200}, {300, 100});
  // Overlay: screen pixels are world units.
  EXPECT_TRUE(RectContainsScreenPoint(*box, {100, 200}, nullptr));  // edge
  EXPECT_TRUE(RectContainsScreenPoint(*box, {399, 299}, nullptr));
  EXPECT_FALSE(RectContainsScreenPoint(*box, {401, 250}, nullptr));
  const auto local = ScreenToRectLocal(*box, {250, 250}, nullptr);
  ASSERT_TRUE(local.has_value());
  EXPECT_NEAR(local->x, 150, 1e-9);  // the pivot is the lower-left corner
  EXPECT_NEAR(local->y, 50, 1e-9);
  EXPECT_EQ(UiWorldToScreen(nullptr, {3, 4, 9}), (Vec2{3, 4}));

  // A UI flattened to a zero depth scale (as an opening dialog is) keeps a usable inverse.
  LayoutRect* flat = ui.ScreenRect("Flat", {600, 600}, {100, 100});
  flat->SetLocalScale({2, 2, 0});
  EXPECT_TRUE(RectContainsScreenPoint(*flat, {790, 790}, nullptr));
  const auto inFlat = ScreenToRectLocal(*flat, {700, 700}, nullptr);
  ASSERT_TRUE(inFlat.has_value());
  EXPECT_NEAR(inFlat->x, 50, 1e-9);
  auto& dot = Placement::Ensure(*ui.Scene().CreateObject("Dot", &flat->Object()));
  dot.SetWorldPosition({650, 660, 0});
  EXPECT_NEAR(dot.LocalPosition().x, 25, 1e-9);
  EXPECT_NEAR(dot.LocalPosition().y, 30, 1e-9);

  // The same UI through a camera: the surface stands at the plane distance and fills the view,
  // so screen points land on the same rectangles.
  SceneObject* cameraObject = ui.Scene().CreateObject("Camera");
  Placement::Ensure(*cameraObject).SetLocalPosition({0, 0, -50});
  auto* camera = cameraObject->AddComponent<ViewCamera>();
  ui.surface->SetMode(SurfaceMode::Camera);
  ui.surface->SetCamera(camera);
  ui.surface->SetPlaneDistance(100);
  EXPECT_EQ(ui.surface->EventCamera(), camera);
  EXPECT_TRUE(RectContainsScreenPoint(*box, {101, 201}, camera));
  EXPECT_FALSE(RectContainsScreenPoint(*box, {99, 250}, camera));
  const auto throughCamera = ScreenToRectLocal(*box, {250, 250}, camera);
  ASSERT_TRUE(throughCamera.has_value());
  EXPECT_NEAR(throughCamera->x, 150, 1e-6);
  EXPECT_NEAR(throughCamera->y, 50, 1e-6);
  const Vec2 corner = UiWorldToScreen(camera, box->WorldCorners()[2]);
  EXPECT_NEAR(corner.x, 400, 1e-6);
  EXPECT_NEAR(corner.y, 300, 1e-6);
  // A plane behind the camera is not hit.
  ui.surface->SetPlaneDistance(-10);
  EXPECT_FALSE(ScreenToRectPlane(*box, {250, 250}, camera).has_value());
}

}  // namespace
}  // namespace quill::platform
