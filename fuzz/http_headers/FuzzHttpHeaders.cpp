// Fuzz target: arbitrary bytes as the header lines of a response, split where a transfer hands
// them over (after each line feed), and taken into the header list a request's callers read. A
// name never holds the colon that ends it, neither part keeps surrounding blanks, and each header
// taken is found again by its name.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/web/HttpHeaders.h"

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool Trimmed(std::string_view text) {
  return text.empty() || (!Blank(text.front()) && !Blank(text.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quill::platform;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  HttpHeaders headers;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const size_t length = end == std::string_view::npos ? rest.size() : end + 1;
    (void)TakeHeaderLine(headers, rest.substr(0, length));
    rest.remove_prefix(length);
  }
  for (const auto& [name, value] : headers) {
    if (name.find(':') != std::string::npos || !Trimmed(name) || !Trimmed(value)) __builtin_trap();
    if (!FindHeader(headers, name)) __builtin_trap();
  }
  return 0;
}
