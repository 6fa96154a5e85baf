/*
 * Fills indexed placeholders in one pass from left to right. ReadPlaceholder parses one,
 * FormatComposite copies the argument in, and inserted text is not scanned again, so braces inside
 * an argument survive.
 */
#include "foundation/Format.h"

#include <charconv>

namespace quill {

// Reads "{index[,align][:format]}" at `at` (which holds '{'); returns the position after it.
static size_t ReadPlaceholder(std::string_view format, size_t at, size_t& index) {
  const size_t close = format.find('}', at);
  if (close == std::string_view::npos) return std::string_view::npos;
  std::string_view body = format.substr(at + 1, close - at - 1);
  body = body.substr(0, body.find_first_of(",:"));
  const char* end = body.data() + body.size();
  auto [ptr, ec] = std::from_chars(body.data(), end, index);
  // The number must fill the whole body: "{}", "{ 0}" and "{1x}" fail here and stay in the text.
  if (body.empty() || ec != std::errc() || ptr != end) return std::string_view::npos;
  return close + 1;
}

std::string FormatComposite(std::string_view format, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(format.size());
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
      out += c;
      i += 2;
      continue;
    }
    if (c == '{') {
      size_t index = 0;
      const size_t next = ReadPlaceholder(format, i, index);
      if (next != std::string_view::npos && index < arguments.size()) {
        out += arguments[index];
        i = next;
        continue;
      }
    }
    // Moving on by one character still finds a later placeholder: "{a{0}" with "x" gives "{ax".
    out += c;
    ++i;
  }
  return out;
}

}  // namespace quill
