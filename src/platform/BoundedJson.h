#pragma once
// JSON from outside the process (answers of the update service and of the vendors' services,
// stored records, files handed in on a command line) parsed within bounds: the size is checked
// before anything is parsed, and a value nested deeper than kMaxJsonDepth is refused while it is
// parsed. A value that passes can then be copied, compared and written (whose code recurses once
// per level) without exhausting the stack.
//
//   std::string why;
//   auto list = ParseBoundedJson(body, kMaxListBytes, &why);
//   if (!list) LogWarning("the server list is refused: " + why);
//
// The reasons read "JSON larger than its limit of <n> bytes", "JSON nested deeper than 64 levels"
// and "not valid JSON". Any thread.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quill::platform {

// Levels of arrays and objects, the outermost one counted as the first. Nothing the shell reads
// comes near it: its deepest records (prefabs aside, which have their own) use five.
inline constexpr int kMaxJsonDepth = 64;

// The value of `text`, or nullopt with the reason in `*why` (when given).
std::optional<nlohmann::json> ParseBoundedJson(std::string_view text, size_t maxBytes,
                                               std::string* why = nullptr,
                                               int maxDepth = kMaxJsonDepth);

// The same for a whole file, refused by its size before it is read; a file that cannot be read
// gives "cannot read <path>".
std::optional<nlohmann::json> ReadBoundedJsonFile(const std::filesystem::path& file, size_t maxBytes,
                                                  std::string* why = nullptr,
                                                  int maxDepth = kMaxJsonDepth);

}  // namespace quill::platform
