/*
 * Finds a header by walking the list in order and comparing names without regard to case.
 */
#include "platform/web/HttpHeaders.h"

#include <algorithm>
#include <cctype>

namespace quill::platform {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // above 127 can be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::optional<std::string_view> FindHeader(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    // The view points into `headers` and is valid only while that entry is unchanged.
    if (SameName(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

}  // namespace quill::platform
