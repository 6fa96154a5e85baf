// Glyph metrics and rasterising with the default UI font, and what happens without a font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text/FontLibrary.h"
#include "platform/ui/TextWidget.h"

namespace quill::platform::text {
namespace {

// Fetches the size from the shared default library. A null result is reported with ADD_FAILURE and
// the library's own error text, because the ASSERT macros can't be used in a function that returns
// a value.
Font& DefaultFont(int size) {
  Font* font = FontLibrary::Default().Get(size);
  if (font == nullptr) ADD_FAILURE() << FontLibrary::Default().Error();
  return *font;
}

TEST(FontTest, WidthsAreTheFontsAdvancesNotAFixedPitch) {
  Font& font = DefaultFont(20);
  const double narrow = font.LineWidth("iiii");
  const double wide = font.LineWidth("MMMM");
  EXPECT_GT(narrow, 0);
  // Both strings have four letters, so a fixed pitch would make them equally wide. Asking for more
  // than double keeps rounding from deciding the result.
  EXPECT_GT(wide, 2 * narrow);
  // Advances add up along a line, and trailing spaces count.
  EXPECT_NEAR(font.LineWidth("iiiiMMMM"), narrow + wide, 2);
  EXPECT_GT(font.LineWidth("ab  "), font.LineWidth("ab"));
  // Twice the size, about twice the width (hinting rounds each glyph).
  EXPECT_NEAR(DefaultFont(40).LineWidth("MMMM"), 2 * wide, 4);
  EXPECT_GT(font.LineHeight(), 20);
  EXPECT_GT(font.Ascent() + font.Descent(), 0);
}

TEST(FontTest, BlocksMeasureTheirWidestLineAndEveryLine) {
  Font& font = DefaultFont(16);
  // A line break opens a new line even when nothing follows it: "ii\r\nMMM\n" counts as "ii",
  // "MMM" and an empty third line, and the empty string still counts as one line.
  const struct {
    std::string text;
    double width;
    int lines;
  } cases[] = {
      {"", 0, 1},
      {"MMM\nii", font.LineWidth("MMM"), 2},
      {"ii\r\nMMM\n", font.LineWidth("MMM"), 3},
      {"\n\n", 0, 3},
  };
  for (const auto& c : cases) {
    const TextSize size = font.Measure(c.text);
    // Exact equality is meant: the block's width has to be the LineWidth of its widest line, with
    // no padding added.
    EXPECT_EQ(size.width, c.width) << c.text;
    EXPECT_EQ(size.height, c.lines * font.LineHeight()) << c.text;
  }
}

TEST(FontTest, WrappingBreaksAtTheLastSpaceThatFits) {
  Font& font = DefaultFont(16);
  using Lines = std::vector<std::string_view>;
  // Limits come from the font itself, so the cases don't depend on its actual widths. A line
  // exactly as wide as the limit still fits. With room for "one tw", the break goes back to the
  // space after "one" instead of splitting "two". A width of 0 turns wrapping off.
  const struct {
    std::string text;
    double width;
    Lines lines;
  } cases[] = {
      {"one two three", font.LineWidth("one two three"), {"one two three"}},
      {"one two three", font.LineWidth("one two"), {"one two", "three"}},
      {"one two three", font.LineWidth("one tw"), {"one", "two", "three"}},
      // A word wider than the width overflows on its own line.
      {"unbreakable word", 5, {"unbreakable", "word"}},
      // The spaces at a break go; hard breaks stay.
      {"a  b\nc d", font.LineWidth("a"), {"a", "b", "c", "d"}},
      {"x y", 0, {"x y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapLines(font, c.text, c.width), c.lines) << c.text << " in " << c.width;
  }
}

TEST(FontTest, BrokenUtf8IsMeasuredWithoutReadingPastIt) {
  Font& font = DefaultFont(16);
  // A lead byte with nothing after it, a three-byte sequence lacking its last byte, and bytes that
  // never occur in UTF-8. The first and last hold no valid character, so their width has to come
  // from the bad bytes themselves.
  for (std::string text : {std::string("\xC3"), std::string("ab\xE2\x82"), std::string("\xFF\xFE\xFD")}) {
    EXPECT_GT(font.LineWidth(text), 0) << text.size();
    EXPECT_GT(font.Render(text).width, 0);
  }
  // Non-Latin text is measured with the font's own glyphs.
  EXPECT_GT(font.LineWidth("Привет"), font.LineWidth("При"));
}

TEST(FontTest, RenderGivesCoverageOfTheLine) {
  Font& font = DefaultFont(24);
  const Coverage line = font.Render("Hi");
  ASSERT_GT(line.width, 0);
  EXPECT_NEAR(line.width, font.LineWidth("Hi"), 2);
  // One coverage value per pixel, without row padding.
  EXPECT_EQ(line.alpha.size(), static_cast<size_t>(line.width) * static_cast<size_t>(line.height));
  EXPECT_EQ(*std::max_element(line.alpha.begin(), line.alpha.end()), 255);
  EXPECT_EQ(line.alpha.front(), 0);  // the top-left corner is above the glyphs
  const Coverage empty = font.Render("");
  EXPECT_EQ(empty.width, 0);
  EXPECT_TRUE(empty.alpha.empty());
}

TEST(FontTest, AFileThatIsNotAFontFailsWithItsName) {
  const auto path = std::filesystem::temp_directory_path() / "quill_not_a_font.ttf";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // library opens the file.
  std::ofstream(path) << "not a font";
  FontLibrary library(path.string());
  EXPECT_EQ(library.Get(12), nullptr);
  EXPECT_NE(library.Error().find("cannot open the font " + path.string()), std::string::npos)
      << library.Error();
  EXPECT_FALSE(library.Measure("x", 12).has_value());
  FontLibrary missing("/nonexistent/font.ttf");
  EXPECT_EQ(missing.Get(12), nullptr);
  EXPECT_NE(missing.Error().find("/nonexistent/font.ttf"), std::string::npos);
  std::filesystem::remove(path);
}

TEST(FontTest, ABadQuillFontIsRefusedNotReplaced) {
  ::setenv("QUILL_FONT", "/nonexistent/chosen.ttf", 1);
  // Must be built while the variable is set: the checks below run after it is unset and still
  // expect the bad path to be remembered.
  FontLibrary library;
  ::unsetenv("QUILL_FONT");
  EXPECT_FALSE(library.FontPath().has_value());
  EXPECT_EQ(library.Get(12), nullptr);
  EXPECT_NE(library.Error().find("QUILL_FONT names /nonexistent/chosen.ttf"), std::string::npos);
}

TEST(FontTest, TextWidgetsPreferTheirMeasuredSize) {
  TextWidget narrow;
  narrow.SetText("iiii");
  narrow.SetFontSize(30);
  TextWidget wide;
  // The longer line sets the preferred width, while the short second line still adds a full line
  // height.
  wide.SetText("MMMM\nM");
  wide.SetFontSize(30);
  Font& font = DefaultFont(30);
  EXPECT_EQ(narrow.PreferredWidth(), font.LineWidth("iiii"));
  EXPECT_EQ(wide.PreferredWidth(), font.LineWidth("MMMM"));
  EXPECT_EQ(wide.PreferredHeight(), 2 * font.LineHeight());
}

}  // namespace
}  // namespace quill::platform::text
