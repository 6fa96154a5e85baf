#pragma once
// Reading the short texts that reach the channel code from outside: the channel stamp and the
// native side's callback messages.
#include <cstdint>
#include <optional>
#include <string_view>

namespace GameChannel {

// `text` without ASCII white space at either end.
std::string_view TrimSpace(std::string_view text);

// A 32-bit signed decimal integer, white space around it and one leading sign allowed; nullopt for
// anything else, a number outside the 32-bit range included.
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace GameChannel
