#include "platform/ui/TextWidget.h"

#include <algorithm>
#include <optional>

#include "platform/Log.h"
#include "platform/text/Font.h"
#include "platform/ui/LayoutRect.h"
#include "platform/text/FontLibrary.h"

namespace quill::platform {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

text::TextSize Estimate(const std::string& text, int fontSize) {
  size_t widest = 0;
  for (std::string_view line : text::SplitLines(text)) {
    // Skipping continuation bytes counts code points: "né" is three bytes but two points, so at
    // size 20 it is 2 * 20 * 0.5 = 20 wide.
    const auto points = std::count_if(line.begin(), line.end(), [](char c) { return !IsContinuationByte(c); });
    widest = std::max(widest, static_cast<size_t>(points));
  }
  const auto lines = text::SplitLines(text).size();
  return {static_cast<double>(widest) * fontSize * 0.5, static_cast<double>(lines) * fontSize * 1.2};
}

text::TextSize Measure(const std::string& text, int fontSize) {
  text::FontLibrary& fonts = text::FontLibrary::Default();
  if (auto size = fonts.Measure(text, fontSize)) return *size;
  // One flag serves all labels, so later failures are estimated without another log entry, even if
  // their reason differs.
  static bool reported = false;
  if (!reported) {
    reported = true;
    LogError("TextWidget: " + fonts.Error() + "; text sizes are estimated");
  }
  return Estimate(text, fontSize);
}

}  // namespace

double TextWidget::PreferredWidth() const { return Measure(text_, fontSize_).width; }

double TextWidget::PreferredHeight() const {
  const LayoutRect* rect = wrap_ ? Rect() : nullptr;
  text::Font* font = rect != nullptr ? text::FontLibrary::Default().Get(fontSize_) : nullptr;
  if (font == nullptr) return Measure(text_, fontSize_).height;
  const auto lines = text::WrapLines(*font, text_, rect->GetRect().width);
  return static_cast<double>(lines.size()) * font->LineHeight();
}

}  // namespace quill::platform
