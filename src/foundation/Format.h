#pragma once
// Composite formatting: "{0} of {1}" filled with arguments by index. "{{" and "}}" are literal
// braces; an index with no argument, or a malformed placeholder, is left as written. Alignment and
// format parts ("{0,5}", "{0:x}") are accepted and ignored.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quill {

std::string FormatComposite(std::string_view format, const std::vector<std::string>& arguments);

// The text of one format argument.
template <class T>
std::string FormatArgument(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "True" : "False";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(value);
  } else {
    return std::string(value);
  }
}

template <class... Args>
std::vector<std::string> FormatArguments(const Args&... args) {
  return {FormatArgument(args)...};
}

}  // namespace quill
