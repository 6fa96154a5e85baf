#pragma once
// Header lists of web requests: name and value pairs in the order sent or received. Names keep
// their spelling; lookups ignore ASCII case, as HTTP header names do.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::platform {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (ASCII case ignored), or nothing.
std::optional<std::string_view> FindHeader(const HttpHeaders& headers, std::string_view name);

}  // namespace quill::platform
