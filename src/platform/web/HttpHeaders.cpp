/*
 * Compares header names without regard to case and builds a header list from response lines fed in
 * one at a time, in arrival order, since a continuation line extends whichever entry was added
 * last.
 */
#include "platform/web/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace quill::platform {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<std::string_view> FindHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The view points into the list's own string, so it is valid only until that list is changed
    // or destroyed.
    if (SameName(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

bool TakeHeaderLine(HttpHeaders& headers, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    headers.clear();
    return true;
  }
  // Tested before the colon search, so a continuation such as " a:b" extends the last value
  // instead of adding a header.
  if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    const std::string_view more = Trim(line);
    if (!headers.empty() && !more.empty()) {
      std::string& value = headers.back().second;
      if (!value.empty()) value += ' ';
      value += more;
    }
    return false;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  // Only the first colon splits: "Host: a:80" gives "Host" and "a:80".
  headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                       std::string(Trim(line.substr(colon + 1))));
  return false;
}

}  // namespace quill::platform
