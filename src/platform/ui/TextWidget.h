#pragma once
// A text label drawn inside its object's rectangle.
//
// Its preferred size is measured with the real glyph metrics of the default UI font
// (text::FontLibrary) at its font size in pixels: the widest line's advance width, and the number
// of lines times the font's line height. Without a font file the reason is logged once and a
// fixed-pitch estimate stands in (every UTF-8 code point half the font size wide, every line 1.2
// font sizes high), so layout goes on. Component of a scene object; main thread only.
#include <string>

#include "platform/ui/Visual.h"

namespace quill::platform {

class TextWidget : public Visual {
 public:
  const std::string& Text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }
  int FontSize() const { return fontSize_; }
  // Sizes below 1 are raised to 1.
  void SetFontSize(int size) { fontSize_ = size < 1 ? 1 : size; }

  double PreferredWidth() const;
  double PreferredHeight() const;

 private:
  std::string text_;
  int fontSize_ = 14;
};

}  // namespace quill::platform
