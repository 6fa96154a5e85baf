#pragma once
// Event parameters made from a script's table: the one conversion that attribution events and
// event analytics share.
//
// The table arrives as TableEntries (LuaEventParams.h reads it): only entries with text keys, in
// the order the binding visited them, each value as text — a string as it is, a number in Lua's
// own number format — or as nothing for any other value (boolean, table, function).
//
// Each entry is logged as `k = "<key>", v = "<value>"` (an absent value as empty text) before it
// is converted. A value that reads as a number becomes its canonical decimal text: rounded to 15
// significant digits (and to at most 28 decimal places), trailing fraction zeros dropped, no
// exponent — "2.50" gives "2.5", "1e3" "1000", "007" "7", "1e-30" "0", "123456789012345678"
// "123456789012346000". A number that is not finite, or whose magnitude reaches beyond the largest
// decimal value (79228162514264337593543950335), is an overflow: the conversion stops with a
// ServiceError and produces nothing. The exact texts "true" and "false" become "yes" and "no".
//
// A value reads as a number when, after surrounding blanks, it is an optional sign and either
// decimal digits (with "," allowed between digits of the integer part as a group separator), an
// optional "." fraction and an optional exponent, or one of "inf", "infinity", "nan" in any case —
// the texts Lua writes for numbers that are not finite. The decimal point is always ".".
//
// Pure functions apart from the log lines; any thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "services/ServiceError.h"

namespace quill {

struct TableEntry {
  std::string key;
  std::optional<std::string> value;
};
using TableEntries = std::vector<TableEntry>;

// What a value text turned out to be as a number.
struct DecimalReading {
  enum class Kind { NotANumber, Number, Overflow };
  Kind kind = Kind::NotANumber;
  std::string text;  // Number: the canonical decimal text
};
DecimalReading ReadDecimal(std::string_view value);

// "true" -> "yes", "false" -> "no", anything else (and nothing) unchanged.
std::optional<std::string> YesNo(std::optional<std::string> value);

// Attribution: (key, value text) pairs; a value that was nothing stays nothing.
using TextParameter = std::pair<std::string, std::optional<std::string>>;
ServiceResult<std::vector<TextParameter>> ConvertToTextParameters(const TableEntries& entries);

// Event analytics: each value a 64-bit integer when its canonical text is one, else a double of
// that text; a text that is no number stays text (with "yes"/"no"); nothing stays nothing.
using TypedValue = std::variant<std::monostate, int64_t, double, std::string>;
struct TypedParameter {
  std::string key;
  TypedValue value;
  friend bool operator==(const TypedParameter&, const TypedParameter&) = default;
};
ServiceResult<std::vector<TypedParameter>> ConvertToTypedParameters(const TableEntries& entries);

// The typed conversion folded into a map (a later entry of a key replaces an earlier one).
ServiceResult<std::map<std::string, TypedValue>> ConvertToDic(const TableEntries& entries);
// The value texts in visiting order, keys dropped; logs "v = <value>" for each.
std::vector<std::optional<std::string>> ConvertToList(const TableEntries& entries);

}  // namespace quill
