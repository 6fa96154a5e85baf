// The terminal rendering of the UI: what is listed, in which order, and pressing what it shows.
#include <gtest/gtest.h>

#include "platform/bundle/Texture.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/OpacityGroup.h"
#include "platform/ui/PictureWidget.h"
#include "platform/ui/ScrollWidget.h"
#include "platform/ui/SliderWidget.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TextWidget.h"
#include "platform_ui/UiFixture.h"

namespace quill::platform {
namespace {

using testing::UiScene;

// A button that answers the pointer's click itself instead of running click actions.
struct WordButton : ButtonWidget {
  // Borrowed from the test that adds the widget, so the vector has to outlive any click.
  std::vector<std::string>* words;
  explicit WordButton(std::vector<std::string>* w) : words(w) {}
  // Doesn't call the base class, so an entry in the list shows that the press arrived as a pointer
  // event, with its click count.
  void OnClick(PointerEvent& event) override { words->push_back("click" + std::to_string(event.clickCount)); }
};

// A single opaque white pixel is enough, since the text rendering prints a picture's object name,
// not its image or asset path.
std::shared_ptr<TextureAsset> Sprite() {
  return std::make_shared<TextureAsset>("Assets/AssetsPackage/Hall/UI/Common/Icon.png",
                                        DecodedImage{1, 1, {255, 255, 255, 255}});
}

// Builds a fresh scene for each test: a launch screen and a dialog over it, mixing widgets that
// should be listed with ones that should be left out. The helpers build on each other, a button
// being a picture with an optional text child.
class TextViewTest : public ::testing::Test {
 protected:
  TextWidget* Text(const std::string& name, SceneObject* parent, const std::string& text) {
    auto* widget = ui.Rect(name, parent)->Object().AddComponent<TextWidget>();
    widget->SetText(text);
    return widget;
  }
  PictureWidget* Picture(const std::string& name, SceneObject* parent) {
    auto* picture = ui.Rect(name, parent)->Object().AddComponent<PictureWidget>();
    picture->SetSprite(Sprite());
    return picture;
  }
  ButtonWidget* Button(const std::string& name, SceneObject* parent, const std::string& caption) {
    auto* button = Picture(name, parent)->Object().AddComponent<ButtonWidget>();
    // Without a caption there is no text child, and the listing falls back to the object's name,
    // as "Later" shows.
    if (!caption.empty()) Text("Text", &button->Object(), caption);
    return button;
  }

  void SetUp() override {
    // The dialog is created first but drawn over the launch screen.
    dialog = ui.Scene().CreateObject("Dialog");
    dialog->AddComponent<LayoutRect>();
    dialog->AddComponent<UiSurface>()->SetSortOrder(1000);
    Text("Title", dialog, "A new version\nis ready");
    Picture("Panel1", dialog);
    // Inactive, so it must be missing from the listing although Panel1 beside it appears.
    Picture("Panel2", dialog)->Object().SetActive(false);
    update = Button("GoBtn", dialog, "UPDATE");
    later = Button("Later", dialog, "");
    // Still listed and numbered, but marked as disabled, and Press refuses it.
    later->SetInteractable(false);

    SceneObject* launch = &ui.Rect("Launch")->Object();
    slider = ui.Rect("SliderBar", launch)->Object().AddComponent<SliderWidget>();
    slider->SetValue(0.5f);
    Picture("Fill", &slider->Object());  // part of the slider, not listed
    Text("Tip", launch, "Checking for updates");
    // This text, the empty one and the picture in a group of zero opacity are each invisible for a
    // different reason, and none may be listed.
    Text("Faded", launch, "invisible")->SetColour({1, 1, 1, 0});
    Text("Empty", launch, "");
    auto* dots = Picture("UpdateD0", launch);
    dots->Object().AddComponent<OpacityGroup>()->SetOpacity(0);
  }

  UiScene ui;
  // These pointers refer to objects that live in the scene of ui; tests use them to change the
  // scene after SetUp.
  SceneObject* dialog = nullptr;
  ButtonWidget* update = nullptr;
  ButtonWidget* later = nullptr;
  SliderWidget* slider = nullptr;
};

TEST_F(TextViewTest, ListsWhatIsShownInDrawingOrder) {
  TextView view(ui.Scene());
  // The launch screen comes first because its surface has the lower sort order. A button shows its
  // caption, "UPDATE", in place of its object name "GoBtn", and the caption isn't repeated as a
  // text line.
  EXPECT_EQ(view.Render(),
            "[#####.....] 50%\n"
            "Checking for updates\n"
            "A new version\n"
            "is ready\n"
            "<Panel1>\n"
            "[1] UPDATE\n"
            "[2] Later (disabled)\n");
  EXPECT_EQ(view.ButtonCount(), 2u);
  // Matching ignores case. The result is the number printed in brackets, which starts at 1, so 0
  // is free to mean that no button matches.
  EXPECT_EQ(view.FindButton("update"), 1);
  EXPECT_EQ(view.FindButton("Later"), 2);
  EXPECT_EQ(view.FindButton("Quit"), 0);

  dialog->SetActive(false);
  slider->SetValue(1);
  TextView wide(ui.Scene(), {20, false});
  EXPECT_EQ(wide.Render(), "[####################] 100%\nChecking for updates\n");
  EXPECT_EQ(wide.ButtonCount(), 0u);
}

TEST_F(TextViewTest, PressesAShownButton) {
  int updates = 0;
  update->AddClickAction([&] { ++updates; });
  TextView view(ui.Scene());
  // Press takes the numbers handed out by the latest Render, so rendering has to come first.
  view.Render();
  EXPECT_TRUE(view.Press(1));
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(view.Press(2)) << "not interactable";
  EXPECT_FALSE(view.Press(0));
  EXPECT_FALSE(view.Press(3));
  update->Object().SetActive(false);
  // The number is still known from the rendering, but the button's state is checked again at the
  // moment of the press.
  EXPECT_FALSE(view.Press(1)) << "hidden since the rendering";
  EXPECT_EQ(updates, 1);

  // Buttons that answer the pointer rather than click actions are pressed too.
  std::vector<std::string> words;
  ui.Rect("Custom", dialog)->Object().AddComponent<WordButton>(&words);
  // Rendering again renumbers: with the update button hidden, "Later" moves up to 1 and the new
  // button gets 2.
  EXPECT_NE(view.Render().find("[2] Custom\n"), std::string::npos);
  EXPECT_TRUE(view.Press(2));
  EXPECT_EQ(words, (std::vector<std::string>{"click1"}));
}

// A recycling list reuses its rows out of scene order: they are listed as the player reads them.
TEST_F(TextViewTest, ListsTheRowsOfAScrollViewTopToBottomAsLaidOut) {
  // Hiding both the dialog and the launch screen leaves just the list's rows in the output.
  dialog->SetActive(false);
  ui.Scene().Find("Canvas/Launch")->SetActive(false);
  LayoutRect* list = ui.Rect("List", nullptr, {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {}, {300, 200}});
  LayoutRect* content = ui.Rect("Content", &list->Object(), {{0.5, 1}, {0.5, 1}, {0.5, 1}, {0, 120}, {300, 600}});
  list->Object().AddComponent<ScrollWidget>()->SetContent(content);
  // Rows 15, 14, 13 and 12 went to the end of the scene's order after a scroll; two columns in
  // the last line.
  const std::pair<const char*, Vec2> rows[] = {{"Room 15", {-75, -320}}, {"Room 14", {-75, -270}},
                                               {"Room 13", {-75, -220}}, {"Room 12", {-75, -170}},
                                               {"Room 17", {75, -370}},  {"Room 16", {-75, -370}}};
  for (const auto& [text, at] : rows) {
    // Rows are created in the array's order but must be listed by position, higher y first and
    // then smaller x. Room 12 at -170 is created fourth and comes first; Rooms 16 and 17 share
    // -370, so x -75 goes before 75.
    Text(text, &content->Object(), text)->Object().GetComponent<LayoutRect>()->SetAnchoredPosition(at);
  }
  TextView view(ui.Scene());
  EXPECT_EQ(view.Render(), "Room 12\nRoom 13\nRoom 14\nRoom 15\nRoom 16\nRoom 17\n");
}

TEST(ProgressBarTest, CellsAndPercent) {
  struct Case {
    double value;
    int width;
    const char* text;
  };
  // Cells and percent round down, so 0.999 gives 9 cells and 99%, and a bar looks full only when
  // it is done. The float 0.7f is slightly below 0.7 and would drop to 6 cells and 69% under plain
  // truncation, so a tiny shortfall has to be tolerated. Values outside 0 to 1 are clamped.
  const Case cases[] = {{0, 10, "[..........] 0%"},     {0.5, 10, "[#####.....] 50%"},
                        {0.7f, 10, "[#######...] 70%"},  {0.999, 10, "[#########.] 99%"},
                        {1.5, 4, "[####] 100%"},          {-1, 4, "[....] 0%"}};
  for (const Case& c : cases) EXPECT_EQ(ProgressBar(c.value, c.width), c.text) << c.value;
}

}  // namespace
}  // namespace quill::platform
