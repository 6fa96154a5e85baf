/*
 * Compares two dotted version strings by their first three numbers. CheckIsNewVersion splits both
 * texts, turns six fields into integers, then compares them pairwise from the left. Nothing is
 * kept between calls. A false result covers equal, older, too short and unreadable versions alike,
 * so a caller cannot tell these apart from the result.
 */
#include "startup/BuildUtils.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <vector>

#include "foundation/Logger.h"

namespace quill {

namespace {

// The views point into the text behind `version`, which must outlive them. Empty parts are kept:
// "1..2" gives "1", "" and "2", and an empty text gives one empty field.
std::vector<std::string_view> Fields(std::string_view version) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t dot = version.find('.'); dot != std::string_view::npos;
       dot = version.find('.', start)) {
    fields.push_back(version.substr(start, dot - start));
    start = dot + 1;
  }
  fields.push_back(version.substr(start));
  return fields;
}

// A signed 32-bit decimal with optional surrounding white space and one leading sign. On failure
// `why` says what is wrong.
std::optional<int32_t> ParseField(std::string_view text, std::string& why) {
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // One sign is already gone, so "+-5" or a lone "-" stops here.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    why = "the field '" + std::string(text) + "' is not a decimal integer";
    return std::nullopt;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  const int64_t signedValue = negative ? -value : value;
  // Parsing into 64 bits lets -2147483648 through, whose digits alone exceed INT32_MAX. Digits too
  // long even for 64 bits leave `value` at 0, so `error` has to be tested as well.
  if (error != std::errc() || signedValue < INT32_MIN || signedValue > INT32_MAX) {
    why = "the field '" + std::string(text) + "' is outside the 32-bit range";
    return std::nullopt;
  }
  return static_cast<int32_t>(signedValue);
}

}  // namespace

bool BuildUtils::CheckIsNewVersion(std::string_view sourceVersion, std::string_view targetVersion) {
  // 1-2. Three fields at least on both sides.
  const auto source = Fields(sourceVersion);
  const auto target = Fields(targetVersion);
  if (source.size() < 3 || target.size() < 3) return false;
  // 3. Source fields, then target fields, as integers.
  int32_t numbers[2][3];
  for (int side = 0; side < 2; ++side) {
    const auto& fields = side == 0 ? source : target;
    for (int i = 0; i < 3; ++i) {
      std::string why;
      const auto value = ParseField(fields[static_cast<size_t>(i)], why);
      // All six fields must parse before any is compared: "1.0.0" against "2.0.x" gives false
      // although the first field would have decided.
      if (!value) {
        Logger::LogError("parse version error. clientversion: {0} serverversion: {1}\n {2}\n{3}",
                         std::string(sourceVersion), std::string(targetVersion), why, "");
        return false;
      }
      numbers[side][i] = *value;
    }
  }
  // 4. First fields first.
  for (int i = 0; i < 3; ++i) {
    // The first differing field decides: from "1.9.5" to "1.10.0" the 10 beats the 9, and the last
    // field is not looked at.
    if (numbers[1][i] != numbers[0][i]) return numbers[1][i] > numbers[0][i];
  }
  return false;
}

}  // namespace quill
