#include "services/EventParams.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Log.h"

namespace quill {

namespace {

// Digits a decimal value keeps after its point, and its largest magnitude.
constexpr int kMaxScale = 28;
// Kept as text because DecimalText compares digits, not numbers: for equal lengths, text order is
// numeric order.
constexpr std::string_view kDecimalMax = "79228162514264337593543950335";  // 29 digits
// A decimal of up to 15 significant digits survives the trip through a double, so "0.1" comes back
// as "0.1" without binary noise.
constexpr int kSignificantDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the caller's text and must not outlive it. A text of blanks alone
// becomes empty, which SplitNumber then refuses.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only a is folded to lower case, so b must be given in lower case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char c = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != b[i]) return false;
  }
  return true;
}

// A number text taken apart: the form from_chars reads (sign "-" or none, no separators).
struct NumberText {
  bool nonFinite = false;
  std::string plain;
  // Decimal exponent of the first non-zero digit, when there is one (for telling an overflow
  // from an underflow when the text is beyond the range of a double).
  std::optional<int> leadingExponent;
};

// Needs at least one digit after the optional sign, so "1e" and "1e+" are no numbers.
std::optional<int> ParseExponent(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  long value = 0;
  for (char c : s) {
    if (!IsDigit(c)) return std::nullopt;
    // Growth stops at nine digits, so the result fits an int: "99999999999" ends as 999999999.
    // Later characters are still checked to be digits.
    if (value < 100000000) value = value * 10 + (c - '0');  // saturates far beyond any range
  }
  return static_cast<int>(negative ? -value : value);
}

// Example: "+1,234.5e3" gives the digits "1234" and "5", exponent 3, leadingExponent 4 - 0 - 1 + 3
// = 6 and plain "1234.5e3".
std::optional<NumberText> SplitNumber(std::string_view s) {
  s = Trim(s);
  NumberText number;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (EqualsIgnoringCase(s, "inf") || EqualsIgnoringCase(s, "infinity") ||
      EqualsIgnoringCase(s, "nan")) {
    // The sign is dropped here, which is harmless: both infinities and nan end as an overflow in
    // ReadDecimal.
    number.nonFinite = true;
    return number;
  }
  std::string integer, fraction;
  size_t i = 0;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      integer += s[i];
    } else if (s[i] == ',' && !integer.empty() && i + 1 < s.size() && IsDigit(s[i + 1])) {
      // A comma counts only with a digit on both sides, and group sizes are not checked: "1,2"
      // reads as 12, while "1,,2" and "1," are no numbers.
      continue;
    } else {
      break;
    }
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && IsDigit(s[i]); ++i) fraction += s[i];
  }
  // One side of the point may be empty, so ".5" and "5." pass, but "." and an empty text do not.
  if (integer.empty() && fraction.empty()) return std::nullopt;
  int exponent = 0;
  if (i < s.size()) {
    // Whatever follows the digits must be an exponent; this is what keeps "12abc" and "0x10" as
    // text.
    if (s[i] != 'e' && s[i] != 'E') return std::nullopt;
    std::optional<int> parsed = ParseExponent(s.substr(i + 1));
    if (!parsed) return std::nullopt;
    exponent = *parsed;
  }
  if (size_t first = integer.find_first_not_of('0'); first != std::string::npos) {
    number.leadingExponent = static_cast<int>(integer.size() - first) - 1 + exponent;
  } else if (size_t firstF = fraction.find_first_not_of('0'); firstF != std::string::npos) {
    // For "0.005" the first non-zero digit is at index 2 of the fraction, which gives -3. A number
    // of zeros alone leaves leadingExponent unset.
    number.leadingExponent = -static_cast<int>(firstF) - 1 + exponent;
  }
  number.plain = (negative ? "-" : "") + (integer.empty() ? "0" : integer) + "." +
                 (fraction.empty() ? "0" : fraction) + "e" + std::to_string(exponent);
  return number;
}

// The double a number text stands for; an infinity when it is beyond the range of doubles.
double ToDouble(const NumberText& number) {
  if (number.nonFinite) return std::nan("");
  double value = 0;
  const char* begin = number.plain.data();
  const char* end = begin + number.plain.size();
  const auto [ptr, error] = std::from_chars(begin, end, value);
  // from_chars reports too large and too small alike and leaves value untouched, so the leading
  // exponent decides: "1e400" becomes an infinity and later an overflow, "1e-400" becomes zero.
  if (error == std::errc::result_out_of_range) {
    const bool negative = number.plain[0] == '-';
    if (number.leadingExponent.value_or(0) >= 0) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
  }
  return value;
}

// Digits and the exponent of the first of them, from printf's "%.Ne" form of |x|.
struct Scientific {
  std::string digits;
  int exponent = 0;
};

// The magnitude must be finite: "inf" and "nan" contain no 'e', and the loop below would run past
// the end of the text. DecimalText checks this first.
Scientific Printed(double magnitude, int significant) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, magnitude);
  Scientific s;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    // Taking digits only also drops the decimal point, whichever character the C locale uses for
    // it.
    if (IsDigit(*p)) s.digits += *p;
  }
  s.exponent = std::atoi(p + 1);
  return s;
}

// Plain decimal text of 0.d1d2d3... * 10^(exponent + 1), trailing fraction zeros dropped.
std::string Plain(const Scientific& s) {
  std::string integer, fraction;
  if (s.exponent >= 0) {
    // Digits "12345" with exponent 3 split after 4 digits into "1234.5". With exponent -3, the
    // digit "5" gets two zeros in front and becomes "0.005".
    const size_t whole = static_cast<size_t>(s.exponent) + 1;
    integer = s.digits.substr(0, std::min(whole, s.digits.size()));
    // Large numbers have more integer places than printed digits: exponent 17 with 15 digits
    // appends three zeros.
    if (whole > s.digits.size()) integer.append(whole - s.digits.size(), '0');
    if (whole < s.digits.size()) fraction = s.digits.substr(whole);
  } else {
    integer = "0";
    fraction = std::string(static_cast<size_t>(-s.exponent - 1), '0') + s.digits;
  }
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? integer : integer + "." + fraction;
}

// The canonical decimal text of a finite double, or nothing when it is beyond the decimal range.
std::optional<std::string> DecimalText(double x) {
  if (!std::isfinite(x)) return std::nullopt;
  const double magnitude = std::fabs(x);
  // Covers negative zero too, so no "-0" is produced.
  if (magnitude == 0) return "0";
  Scientific s = Printed(magnitude, kSignificantDigits);
  // 15 significant digits, but never more than 28 decimal places.
  const int fitting = kMaxScale + s.exponent + 1;
  // fitting is the number of significant digits that end at the 28th decimal place. For an
  // exponent of -20 it is 28 - 20 + 1 = 9, so the value is printed again with 9 digits, from the
  // double itself so that it is not rounded twice.
  if (fitting < kSignificantDigits) {
    if (fitting <= 0) {
      // Below 10^-28: what is left after rounding to 28 places is 0 or 10^-28.
      if (fitting < 0 || magnitude < 5e-29) return "0";
      // Reached with an exponent of -29 and a magnitude of at least half of 10^-28: 7e-29 rounds
      // up to 10^-28.
      s = {"1", -kMaxScale};
    } else {
      s = Printed(magnitude, fitting);
    }
  }
  std::string text = Plain(s);
  if (text == "0") return text;
  const size_t integerDigits = text.find('.') == std::string::npos ? text.size() : text.find('.');
  // More than 29 integer digits are too many; with exactly 29 the digits decide. "7.9e28" passes,
  // "8e28" does not.
  if (integerDigits > kDecimalMax.size() ||
      (integerDigits == kDecimalMax.size() && text.compare(0, integerDigits, kDecimalMax) > 0)) {
    return std::nullopt;
  }
  return x < 0 ? "-" + text : text;
}

void LogEntry(const TableEntry& entry) {
  platform::Log("k = \"" + entry.key + "\", v = \"" + entry.value.value_or("") + "\"");
}

ServiceError Overflow(const std::string& key, const std::string& value) {
  return {"overflow: the value \"" + value + "\" of \"" + key +
          "\" is beyond the range of a decimal value"};
}

// The whole text must be consumed, so "2.5" is refused, and so is an integer beyond 64 bits such
// as "10000000000000000000". The typed conversion then falls back to a double.
std::optional<int64_t> ParseInt64(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Expects the canonical text from ReadDecimal: the outcome of from_chars is not checked, and
// unreadable text would give 0.
double ParseDouble(const std::string& text) {
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

DecimalReading ReadDecimal(std::string_view value) {
  std::optional<NumberText> number = SplitNumber(value);
  if (!number) return {};
  std::optional<std::string> text = DecimalText(ToDouble(*number));
  if (!text) return {DecimalReading::Kind::Overflow, ""};
  return {DecimalReading::Kind::Number, std::move(*text)};
}

// An empty optional equals neither text, so it passes through.
std::optional<std::string> YesNo(std::optional<std::string> value) {
  if (value == "true") return "yes";
  if (value == "false") return "no";
  return value;
}

ServiceResult<std::vector<TextParameter>> ConvertToTextParameters(const TableEntries& entries) {
  std::vector<TextParameter> parameters;
  for (const TableEntry& entry : entries) {
    LogEntry(entry);
    std::optional<std::string> value = entry.value;
    if (value) {
      DecimalReading number = ReadDecimal(*value);
      // value still holds the script's own text here, so the error message shows what the script
      // passed.
      if (number.kind == DecimalReading::Kind::Overflow) return Overflow(entry.key, *value);
      if (number.kind == DecimalReading::Kind::Number) value = std::move(number.text);
    }
    parameters.emplace_back(entry.key, YesNo(std::move(value)));
  }
  return parameters;
}

ServiceResult<std::vector<TypedParameter>> ConvertToTypedParameters(const TableEntries& entries) {
  std::vector<TypedParameter> parameters;
  for (const TableEntry& entry : entries) {
    LogEntry(entry);
    // Absent values leave the loop body here; the dereferences of entry.value below rely on it.
    if (!entry.value) {
      parameters.push_back({entry.key, std::monostate{}});
      continue;
    }
    DecimalReading number = ReadDecimal(*entry.value);
    switch (number.kind) {
      case DecimalReading::Kind::Overflow: return Overflow(entry.key, *entry.value);
      case DecimalReading::Kind::Number:
        // Tried on the canonical text, so "3.0" has already become "3" and is sent as an integer,
        // while "2.5" becomes a double.
        if (std::optional<int64_t> integer = ParseInt64(number.text)) {
          parameters.push_back({entry.key, *integer});
        } else {
          parameters.push_back({entry.key, ParseDouble(number.text)});
        }
        break;
      case DecimalReading::Kind::NotANumber:
        parameters.push_back({entry.key, *YesNo(entry.value)});
        break;
    }
  }
  return parameters;
}

// The result is ordered by key, so the visiting order is lost. An overflow in one entry fails the
// whole map.
ServiceResult<std::map<std::string, TypedValue>> ConvertToDic(const TableEntries& entries) {
  ServiceResult<std::vector<TypedParameter>> typed = ConvertToTypedParameters(entries);
  if (!typed.Ok()) return typed.Error();
  std::map<std::string, TypedValue> dic;
  for (TypedParameter& parameter : typed.Value()) {
    dic.insert_or_assign(std::move(parameter.key), std::move(parameter.value));
  }
  return dic;
}

// Values stay exactly as read: "2.50" and "true" are not rewritten, and no overflow can occur.
std::vector<std::optional<std::string>> ConvertToList(const TableEntries& entries) {
  std::vector<std::optional<std::string>> values;
  for (const TableEntry& entry : entries) {
    platform::Log("v = " + entry.value.value_or(""));
    values.push_back(entry.value);
  }
  return values;
}

}  // namespace quill
