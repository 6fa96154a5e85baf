/*
 * Trims and parses short texts without copying them: TrimSpace returns a view into the caller's
 * buffer, which must outlive it.
 */
#include "channel/ChannelText.h"

#include <charconv>

namespace GameChannel {

std::string_view TrimSpace(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\v\f";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

std::optional<int32_t> ParseInt32(std::string_view text) {
  text = TrimSpace(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars accepts a minus but no plus, so the plus is dropped by hand. Without this test
    // "+-5" would pass as -5.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars reads "12a" as 12 and stops at the "a"; comparing `stop` with `end` refuses it.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace GameChannel
