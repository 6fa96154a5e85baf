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

// Takes one header line of a response as the transfer receives it (line end included) into
// `headers`: a status line ("HTTP/...") begins a new response (after a redirect or an interim
// answer), so the list is emptied and true returned; a line that begins with a space or tab
// continues the value of the header before it (one space between, a blank line adds nothing); "Name: value" adds a header, both parts trimmed;
// any other line (the blank one that ends the headers) is ignored.
bool TakeHeaderLine(HttpHeaders& headers, std::string_view line);

}  // namespace quill::platform
