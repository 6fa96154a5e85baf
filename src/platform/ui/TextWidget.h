#pragma once
// A text label drawn inside its object's rectangle.
//
// Its preferred size is measured with the real glyph metrics of the default UI font
// (text::FontLibrary) at its font size in pixels: the widest line's advance width, and the number
// of lines times the font's line height. Without a font file the reason is logged once and a
// fixed-pitch estimate stands in (every UTF-8 code point half the font size wide, every line 1.2
// font sizes high), so layout goes on.
//
// The block of lines sits in the rectangle by its alignment: horizontally each line to the left,
// centre or right, vertically the whole block to the top, middle or bottom (centre and middle by
// default). With `wrap` on, a line wider than the rectangle breaks at spaces (text::WrapLines) and
// the preferred height counts the lines so made; the preferred width stays that of the unbroken
// lines. Text that does not fit overflows the rectangle. Component of a scene object; main thread
// only.
#include <string>

#include "platform/ui/Visual.h"

namespace quill::platform {

enum class HorizontalAlignment { Left, Centre, Right };
enum class VerticalAlignment { Top, Middle, Bottom };

class TextWidget : public Visual {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  int FontSize() const { return fontSize_; }
  // Sizes below 1 are raised to 1.
  void SetFontSize(int size) { fontSize_ = size < 1 ? 1 : size; }

  HorizontalAlignment Horizontal() const { return horizontal_; }
  void SetHorizontal(HorizontalAlignment alignment) { horizontal_ = alignment; }
  VerticalAlignment Vertical() const { return vertical_; }
  void SetVertical(VerticalAlignment alignment) { vertical_ = alignment; }
  bool Wrap() const { return wrap_; }
  void SetWrap(bool on) { wrap_ = on; }

  double PreferredWidth() const;
  double PreferredHeight() const;

 private:
  std::string text_;
  int fontSize_ = 14;
  HorizontalAlignment horizontal_ = HorizontalAlignment::Centre;
  VerticalAlignment vertical_ = VerticalAlignment::Middle;
  bool wrap_ = false;
};

}  // namespace quill::platform
