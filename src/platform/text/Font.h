#pragma once
// A TrueType font opened at one pixel size: real glyph metrics (advance widths with kerning, line
// height, ascent, descent) and anti-aliased rasterisation of one line of UTF-8 text. The UI model
// measures texts with it and the renderers draw them with it.
//
// Font sizes are pixels (a 14-pixel font has an em of 14 screen pixels at a UI scale of 1).
// A line is measured as the font lays it out: the sum of its glyphs' advances and kerning, not
// the ink's bounding box, so trailing spaces count. Text is UTF-8; invalid sequences are measured
// as the replacement glyph, never read past their end.
//
// Owned by its creator (usually the FontLibrary). Not thread-safe: the underlying rasteriser keeps
// shared state, so every Font is used on one thread (the main thread in the shell).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quill::platform::text {

// One rendered line: coverage 0..255 per pixel, row-major from the top-left, `width` × `height`.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> alpha;
};

struct TextSize {
  double width = 0;
  double height = 0;
  friend bool operator==(TextSize, TextSize) = default;
};

class Font {
 public:
  // Opens `path` at `pixelSize` (raised to at least 1). On failure the text says why (the file is
  // missing, not a font, ...).
  static std::variant<std::unique_ptr<Font>, std::string> Open(const std::string& path,
                                                               int pixelSize);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const std::string& Path() const { return path_; }
  int PixelSize() const { return pixelSize_; }
  // Distance between the baselines of two lines.
  int LineHeight() const;
  // Above and below the baseline (descent as a positive number).
  int Ascent() const;
  int Descent() const;

  // Advance width of one line (no line breaks expected; a '\n' is measured as a glyph).
  double LineWidth(std::string_view line) const;
  // A block of lines split at "\n" (a "\r" before it is dropped): the widest line, and the
  // number of lines times LineHeight(). Empty text is one empty line: width 0, one line high.
  TextSize Measure(std::string_view text) const;
  // One line drawn in white on transparent; an empty line gives width 0.
  Coverage Render(std::string_view line) const;

 private:
  struct Handle;
  Font(std::string path, int pixelSize, std::unique_ptr<Handle> handle);

  std::string path_;
  int pixelSize_;
  std::unique_ptr<Handle> handle_;
};

// Splits at "\n", dropping a "\r" before each break; always at least one line.
std::vector<std::string_view> SplitLines(std::string_view text);

// SplitLines, then each line wider than `width` broken at spaces: every piece is as long as fits
// (the spaces at a break are dropped), and a word wider than `width` on its own overflows on a
// line of its own. A width of 0 or less breaks nothing.
std::vector<std::string_view> WrapLines(const Font& font, std::string_view text, double width);

}  // namespace quill::platform::text
