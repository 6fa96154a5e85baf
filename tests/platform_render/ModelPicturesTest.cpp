// One small reference picture for each thing the UI model draws: a picture tinted, faded, scaled
// and rotated; texts in each alignment; buttons at rest and pressed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/bundle/Texture.h"
#include "platform/text/FontLibrary.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/PointerInput.h"
#include "platform/ui/TextWidget.h"
#include "platform_render/RenderFixture.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

PictureWidget* Fill(UiScene& ui, const std::string& name, Vec2 corner, Vec2 size, Colour colour,
                    SceneObject* parent = nullptr) {
  auto* picture = ui.ScreenRect(name, corner, size, parent)->Object().AddComponent<PictureWidget>();
  picture->SetColour(colour);
  return picture;
}

// An 8 x 8 sprite: red, green, blue and white quadrants (top-left, top-right, bottom-left,
// bottom-right) with a black pixel in the top-left corner, so a turn or a flip shows.
std::shared_ptr<TextureAsset> Quadrants() {
  DecodedImage image{8, 8, std::vector<uint8_t>(256)};
  const uint8_t colours[4][3] = {{230, 40, 40}, {40, 200, 60}, {50, 80, 230}, {255, 255, 255}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = &image.rgba[static_cast<size_t>((y * 8 + x) * 4)];
      const uint8_t* c = colours[(y / 4) * 2 + x / 4];
      const bool corner = x == 0 && y == 0;
      for (int i = 0; i < 3; ++i) p[i] = corner ? 0 : c[i];
      p[3] = 255;
    }
  }
  return std::make_shared<TextureAsset>("quadrants", std::move(image));
}

// A 64 x 64 screen with a grey left half and a dark right half, and the sprite in a 32 x 32
// rectangle centred on it, changed by each case.
TEST(ModelPictures, APictureTintedFadedScaledAndRotated) {
  const struct {
    const char* reference;
    std::function<void(PictureWidget&)> change;
  } cases[] = {
      {"picture-tint", [](PictureWidget& p) { p.SetColour({1, 0.8, 0.2, 1}); }},
      {"picture-alpha", [](PictureWidget& p) { p.SetColour({1, 1, 1, 0.4}); }},
      {"picture-scale", [](PictureWidget& p) { p.Rect()->SetLocalScale({1.75, 0.5, 1}); }},
      {"picture-rotation", [](PictureWidget& p) { p.Rect()->SetLocalRotation(Rotation::FromEuler({0, 0, 45})); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    UiScene ui;
    SetScreen({64, 64});
    Fill(ui, "Left", {0, 0}, {32, 64}, {0.6, 0.6, 0.6, 1});
    Fill(ui, "Right", {32, 0}, {32, 64}, {0.1, 0.1, 0.15, 1});
    PictureWidget* picture = Fill(ui, "Sprite", {0, 0}, {32, 32}, {1, 1, 1, 1});
    picture->SetSprite(Quadrants());
    picture->Rect()->SetPivot({0.5, 0.5});
    picture->Rect()->SetAnchoredPosition({32, 32});
    c.change(*picture);
    testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), c.reference);
  }
}

// Nine boxes in three rows (top, middle, bottom) and three columns (left, centre, right), each
// with a two-line text aligned that way.
TEST(ModelPictures, TextsInEachAlignment) {
  UiScene ui;
  SetScreen({192, 144});
  const HorizontalAlignment columns[] = {HorizontalAlignment::Left, HorizontalAlignment::Centre,
                                         HorizontalAlignment::Right};
  const VerticalAlignment rows[] = {VerticalAlignment::Top, VerticalAlignment::Middle, VerticalAlignment::Bottom};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const Vec2 corner{4.0 + 64 * column, 100.0 - 48 * row};
      const std::string name = "Box" + std::to_string(row) + std::to_string(column);
      Fill(ui, name, corner, {56, 40}, {0.2, 0.2, 0.3, 1});
      auto* text = ui.ScreenRect(name + "Text", corner, {56, 40})->Object().AddComponent<TextWidget>();
      text->SetText("Ab\nxyz");
      text->SetFontSize(13);
      text->SetHorizontal(columns[column]);
      text->SetVertical(rows[row]);
    }
  }
  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "text-alignments", 24);
}

// A sentence wider than its box, wrapped to the box's width, left-aligned and centred; below, the
// same sentence unwrapped overflows its box on both sides.
TEST(ModelPictures, TextsWrappedToTheirWidth) {
  UiScene ui;
  SetScreen({192, 112});
  const std::string sentence = "a quick fox jumps over the dog";
  const struct {
    Vec2 corner;
    Vec2 size;
    HorizontalAlignment horizontal;
    bool wrap;
  } boxes[] = {{{4, 52}, {88, 56}, HorizontalAlignment::Left, true},
               {{100, 52}, {88, 56}, HorizontalAlignment::Centre, true},
               {{52, 8}, {88, 36}, HorizontalAlignment::Centre, false}};
  for (const auto& box : boxes) {
    Fill(ui, "Box", box.corner, box.size, {0.2, 0.2, 0.3, 1});
    auto* text = ui.ScreenRect("Text", box.corner, box.size)->Object().AddComponent<TextWidget>();
    text->SetText(sentence);
    text->SetFontSize(13);
    text->SetHorizontal(box.horizontal);
    text->SetVertical(VerticalAlignment::Top);
    text->SetWrap(box.wrap);
    if (box.wrap) {
      text::Font* font = text::FontLibrary::Default().Get(13);
      ASSERT_NE(font, nullptr);
      EXPECT_EQ(text->PreferredHeight(), 3 * font->LineHeight());
    }
  }
  testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), "text-wrap", 24);
}

// A tint button and a scale button with labels, 96 x 48 pixels; pressed, the first darkens and
// the second shrinks.
TEST(ModelPictures, ButtonsAtRestAndPressed) {
  for (const bool pressed : {false, true}) {
    SCOPED_TRACE(pressed);
    UiScene ui;
    SetScreen({96, 48});
    PictureWidget* tint = Fill(ui, "Tint", {4, 8}, {40, 32}, {0.2, 0.6, 0.3, 1});
    PictureWidget* scale = Fill(ui, "Scale", {52, 8}, {40, 32}, {0.6, 0.2, 0.2, 1});
    scale->Rect()->SetPivot({0.5, 0.5});
    scale->Rect()->SetAnchoredPosition({72, 24});
    for (PictureWidget* plate : {tint, scale}) {
      auto* button = plate->Object().AddComponent<ButtonWidget>();
      if (plate == scale) button->SetTransition(ButtonTransition::Scale), button->SetPressedScale(0.75);
      auto* label = ui.Rect("Label", &plate->Object(), {{0, 0}, {1, 1}, {0.5, 0.5}, {}, {}})
                        ->Object().AddComponent<TextWidget>();
      label->SetText("OK");
      label->SetFontSize(14);
    }
    PointerInput input(ui.Scene());
    if (pressed) {
      input.Press({24, 24}, 0);
      input.Press({72, 24}, 1);
      ASSERT_EQ(tint->Object().GetComponent<ButtonWidget>()->State(), ButtonState::Pressed);
      ASSERT_EQ(scale->Object().GetComponent<ButtonWidget>()->State(), ButtonState::Pressed);
    }
    testing::ExpectMatchesReference(testing::DrawScene(ui.Scene()), pressed ? "button-pressed" : "button-rest", 24);
  }
}

}  // namespace
}  // namespace quill::platform
