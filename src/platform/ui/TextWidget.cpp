#include "platform/ui/TextWidget.h"

#include <algorithm>

namespace quill::platform {

namespace {
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

double TextWidget::PreferredWidth() const {
  size_t widest = 0;
  size_t current = 0;
  for (char c : text_) {
    if (c == '\n') {
      widest = std::max(widest, current);
      current = 0;
    } else if (!IsContinuationByte(c)) {
      ++current;
    }
  }
  return static_cast<double>(std::max(widest, current)) * fontSize_ * 0.5;
}

double TextWidget::PreferredHeight() const {
  const auto lines = 1 + std::count(text_.begin(), text_.end(), '\n');
  return static_cast<double>(lines) * fontSize_ * 1.2;
}

}  // namespace quill::platform
