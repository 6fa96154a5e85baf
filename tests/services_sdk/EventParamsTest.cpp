// The shared conversion of script tables into event parameters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>

#include "services/EventParams.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using testing::LogCapture;

// Checks how the texts of a script table become parameters, either as plain text or as typed
// values. Each row of the number table goes through both conversions as a single entry, so the two
// cannot drift apart in what they take for a number or an overflow. The separate tests cover what
// a single entry cannot show: absent values, order, stopping at a failure and repeated keys.
// LogCapture records the line written for each entry, which tells how far a conversion got.
struct NumberCase {
  const char* input;
  const char* text;  // the attribution value; nullptr: overflow
  // Whole numbers that fit are int64_t, other numbers double, and anything else a string. Ignored
  // when text is null.
  TypedValue typed;  // the event-analytics value
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NumberCase. Failures then name the input instead of dumping the bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << '"' << c.input << '"'; }

// One entry "k" = input through both conversions.
class ConversionTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConversionTable, TextAndTypedValues) {
  const NumberCase& c = GetParam();
  LogCapture log;
  const TableEntries entries{{"k", std::string(c.input)}};
  ServiceResult<std::vector<TextParameter>> text = ConvertToTextParameters(entries);
  ServiceResult<std::vector<TypedParameter>> typed = ConvertToTypedParameters(entries);
  // A row marked as overflow must fail in both conversions, and the return keeps the test from
  // reading a value that does not exist.
  if (c.text == nullptr) {
    ASSERT_FALSE(text.Ok());
    ASSERT_FALSE(typed.Ok());
    EXPECT_NE(text.Error().message.find("overflow"), std::string::npos);
    return;
  }
  ASSERT_TRUE(text.Ok());
  ASSERT_TRUE(typed.Ok());
  ASSERT_EQ(text.Value().size(), 1u);
  EXPECT_EQ(text.Value()[0].second, std::string(c.text));
  EXPECT_EQ(typed.Value(), (std::vector<TypedParameter>{{"k", c.typed}}));
  ASSERT_FALSE(log.entries.empty());
  // The first log line belongs to the text conversion, which ran first. It shows the input as
  // given, so "007" is logged as 007 although it converts to 7.
  EXPECT_EQ(log.entries[0].condition, std::string("k = \"k\", v = \"") + c.input + "\"");
}

// Numbers are rounded to 15 significant digits before their type is chosen. 123456789012345678
// becomes 123456789012346000 and still fits int64_t, but 9223372036854775807 rounds up to
// 9223372036854780000, which is beyond int64_t and so stays a double. A fraction that rounds to
// zero, such as 1e-30, turns into the integer 0. Surrounding blanks, a plus sign and commas
// between digits are accepted, while a trailing comma makes the input a text.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ConversionTable,
    ::testing::Values(
        NumberCase{"1.23456789012345678", "1.23456789012346", 1.23456789012346},
        NumberCase{"1e-30", "0", int64_t{0}}, NumberCase{"-1e-30", "0", int64_t{0}},
        NumberCase{"123456789012345678", "123456789012346000", int64_t{123456789012346000}},
        NumberCase{"3.0", "3", int64_t{3}}, NumberCase{"1e20", "100000000000000000000", 1e20},
        NumberCase{"2.50", "2.5", 2.5}, NumberCase{"007", "7", int64_t{7}},
        NumberCase{"12", "12", int64_t{12}}, NumberCase{"0.50", "0.5", 0.5},
        NumberCase{"1e3", "1000", int64_t{1000}}, NumberCase{" -4.25 ", "-4.25", -4.25},
        NumberCase{"+1,234", "1234", int64_t{1234}}, NumberCase{"0.1", "0.1", 0.1},
        NumberCase{"1e+20", "100000000000000000000", 1e20},  // how Lua writes 1e20
        NumberCase{"9223372036854775807", "9223372036854780000", 9223372036854780000.0},
        NumberCase{"1.5e-20", "0.000000000000000000015", 1.5e-20},
        // 28 decimal places at most: 10^-28 survives, half of it rounds up to it.
        NumberCase{"1e-28", "0.0000000000000000000000000001", 1e-28},
        NumberCase{"5e-29", "0.0000000000000000000000000001", 1e-28},
        NumberCase{"1e-400", "0", int64_t{0}},
        NumberCase{"7.9e28", "79000000000000000000000000000", 7.9e28},
        // Beyond the decimal range, or not finite: an overflow.
        NumberCase{"1e29", nullptr, {}}, NumberCase{"-8e28", nullptr, {}},
        NumberCase{"1e400", nullptr, {}}, NumberCase{"inf", nullptr, {}},
        NumberCase{"-inf", nullptr, {}}, NumberCase{"-nan", nullptr, {}},
        NumberCase{"Infinity", nullptr, {}},
        // Texts that are no number stay as they are; "true" and "false" become "yes" and "no".
        NumberCase{"true", "yes", std::string("yes")}, NumberCase{"false", "no", std::string("no")},
        NumberCase{"True", "True", std::string("True")},
        NumberCase{"abc", "abc", std::string("abc")}, NumberCase{"", "", std::string("")},
        NumberCase{"1e", "1e", std::string("1e")},
        NumberCase{"1.2.3", "1.2.3", std::string("1.2.3")},
        NumberCase{"0x10", "0x10", std::string("0x10")}, NumberCase{".", ".", std::string(".")},
        NumberCase{"1,", "1,", std::string("1,")}, NumberCase{"--1", "--1", std::string("--1")},
        NumberCase{"12abc", "12abc", std::string("12abc")}));

TEST(EventParams, AbsentValuesPassThroughAndOrderIsKept) {
  LogCapture log;
  // The keys are deliberately not in alphabetical order, so a conversion that sorted them would
  // fail. The entry without a value becomes nullopt as text and monostate when typed, and is not
  // left out.
  const TableEntries entries{
      {"level", "12"}, {"vip", "true"}, {"ratio", "0.50"}, {"name", "abc"}, {"flag", std::nullopt}};
  ServiceResult<std::vector<TextParameter>> text = ConvertToTextParameters(entries);
  ASSERT_TRUE(text.Ok());
  EXPECT_EQ(text.Value(), (std::vector<TextParameter>{{"level", "12"},
                                                      {"vip", "yes"},
                                                      {"ratio", "0.5"},
                                                      {"name", "abc"},
                                                      {"flag", std::nullopt}}));
  ServiceResult<std::vector<TypedParameter>> typed = ConvertToTypedParameters(entries);
  ASSERT_TRUE(typed.Ok());
  EXPECT_EQ(typed.Value(), (std::vector<TypedParameter>{{"level", int64_t{12}},
                                                        {"vip", std::string("yes")},
                                                        {"ratio", 0.5},
                                                        {"name", std::string("abc")},
                                                        {"flag", std::monostate{}}}));
  // The last line comes from the typed conversion. In the log an absent value looks the same as an
  // empty text.
  EXPECT_EQ(log.entries.back().condition, "k = \"flag\", v = \"\"");
}

TEST(EventParams, OverflowStopsTheConversionAtTheEntry) {
  LogCapture log;
  // 1e30 lies outside the decimal range, and the valid entries around it do not save the result:
  // the conversion fails as a whole.
  const TableEntries entries{{"a", "1"}, {"big", "1e30"}, {"after", "2"}};
  EXPECT_FALSE(ConvertToTextParameters(entries).Ok());
  // Two lines, because an entry is logged before it is converted, so the one that fails appears as
  // well.
  ASSERT_EQ(log.entries.size(), 2u);  // "after" is never reached
  EXPECT_EQ(log.entries[1].condition, "k = \"big\", v = \"1e30\"");
}

TEST(EventParams, DicKeepsTheLastEntryOfAKeyAndListKeepsValuesInOrder) {
  LogCapture log;
  const TableEntries entries{{"a", "1"}, {"b", "x"}, {"a", "2.5"}};
  ServiceResult<std::map<std::string, TypedValue>> dic = ConvertToDic(entries);
  ASSERT_TRUE(dic.Ok());
  // "a" is first 1 and then overwritten by 2.5. Inserting without overwriting would have kept the
  // 1.
  EXPECT_EQ(dic.Value(), (std::map<std::string, TypedValue>{{"a", 2.5}, {"b", std::string("x")}}));
  // Drops the lines of ConvertToDic, so the three counted below belong to the list alone.
  log.entries.clear();
  // The list ignores keys, so both values of "a" remain. It hands back the vector directly, with
  // no error to check.
  EXPECT_EQ(ConvertToList(entries), (std::vector<std::optional<std::string>>{"1", "x", "2.5"}));
  ASSERT_EQ(log.entries.size(), 3u);
  // This log line has neither key nor quotes, unlike that of the keyed conversions.
  EXPECT_EQ(log.entries[0].condition, "v = 1");
}

}  // namespace
}  // namespace quill
