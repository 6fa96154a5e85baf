// Reference pictures of what the shell's layering and text effects change on screen: sorting
// orders and stacked dialogs over scene order, and a text gradient that scrolls.
#include <gtest/gtest.h>

#include <string>

#include "platform/bundle/Texture.h"
#include "platform/ui/DrawMaterial.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/TextWidget.h"
#include "platform_render/RenderFixture.h"
#include "platform_ui/UiFixture.h"
#include "ui/TextGradientColor.h"
#include "ui/UIDepth.h"

namespace quill {
namespace {

using platform::Colour;
using platform::Vec2;
using testing::UiScene;

platform::PictureWidget* Fill(UiScene& ui, const std::string& name, Vec2 corner, Vec2 size, Colour colour) {
  auto* picture = ui.ScreenRect(name, corner, size)->Object().AddComponent<platform::PictureWidget>();
  picture->SetColour(colour);
  return picture;
}

// Four overlapping squares in scene order green, blue, yellow, red. Their depths put blue
// (content background, 100) below green (content, 200); of the two dialogs, red opens first
// (1001) and yellow above it (1002), although yellow comes first in the scene.
TEST(UiPictures, DepthsAndDialogsDecideWhatIsOnTop) {
  UiScene ui;
  platform::SetScreen({96, 96});
  auto depth = [](platform::PictureWidget* picture, int order, bool dialog) {
    auto* d = picture->Object().AddComponent<UIDepth>();
    d->isUI = true;
    d->order = order;
    d->isDialog = dialog;
  };
  platform::PictureWidget* green = Fill(ui, "Content", {24, 24}, {40, 40}, {0.2, 0.7, 0.3, 1});
  platform::PictureWidget* blue = Fill(ui, "ContentBg", {8, 8}, {40, 40}, {0.2, 0.3, 0.8, 1});
  platform::PictureWidget* yellow = Fill(ui, "DialogB", {48, 48}, {40, 40}, {0.9, 0.8, 0.2, 1});
  platform::PictureWidget* red = Fill(ui, "DialogA", {36, 36}, {40, 40}, {0.8, 0.2, 0.2, 1});
  depth(green, DepthOrder::ORDER_CONTENT, false);
  depth(blue, DepthOrder::ORDER_CONTENT_BG, false);
  depth(red, 0, true);
  depth(yellow, 0, true);
  ui.engine.RunFrame();
  ASSERT_EQ(UIDepth::Dump(), "(1001,1002,1002)");
  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "depth-order");
  ui.engine.Destroy(&red->Object());
  ui.engine.Destroy(&yellow->Object());
  ui.engine.RunFrame();
}

// A 16-texel gradient red to yellow to blue across a text's rectangle, scrolled by the text
// effect at half the rectangle's width per second: at the start and half a second later.
TEST(UiPictures, ATextGradientScrollsAcrossTheLetters) {
  for (const double seconds : {0.0, 0.5}) {
    SCOPED_TRACE(seconds);
    UiScene ui(0.05);
    platform::SetScreen({160, 48});
    platform::DecodedImage image{16, 1, std::vector<uint8_t>(64)};
    for (int x = 0; x < 16; ++x) {
      const uint8_t colours[3][3] = {{240, 40, 40}, {250, 220, 40}, {60, 90, 250}};
      const uint8_t* c = colours[x * 3 / 16];
      std::copy(c, c + 3, &image.rgba[static_cast<size_t>(x * 4)]);
      image.rgba[static_cast<size_t>(x * 4 + 3)] = 255;
    }
    auto material = std::make_shared<platform::DrawMaterial>("Shine", "UI/Gradient", 3000);
    material->Declare(platform::render::kDetailTexture, platform::PropertyKind::Texture);
    material->SetTexture(platform::render::kDetailTexture,
                         std::make_shared<platform::TextureAsset>("gradient", std::move(image)));
    auto* text = ui.ScreenRect("Title", {0, 0}, {160, 48})->Object().AddComponent<platform::TextWidget>();
    text->SetText("GRADIENT");
    text->SetFontSize(30);
    text->SetMaterial(material);
    text->Object().AddComponent<TextGradientColor>()->speed = {1, 0};
    while (ui.engine.GetTime().time + 1e-9 < seconds) ui.engine.RunFrame();
    testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()),
                                    seconds == 0 ? "text-gradient-start" : "text-gradient-scrolled", 24);
  }
}

}  // namespace
}  // namespace quill
