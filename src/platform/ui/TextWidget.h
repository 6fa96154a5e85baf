#pragma once
// A text label drawn inside its object's rectangle.
//
// There is no font rasteriser on this headless platform, so the preferred size is a fixed-pitch
// estimate: every character (UTF-8 code point) is half the font size wide, every line 1.2 font
// sizes high. Component of a scene object; main thread only.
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
