// Values crossing the boundary in both directions, and the errors of values that do not convert.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "LuaFixture.h"

namespace quill::platform::lua::testing {
namespace {

// Lua sees plain numbers, so these values show up in scripts and in the expected texts: GooglePlay
// arrives as 2.
enum class Channel { Test = 0, Default = 1, GooglePlay = 2 };
// Carries only static functions and is not instantiated here.
struct Echo {};

class ConvertTest : public LuaTest {
 protected:
  ConvertTest() {
    // The error for a value outside the enum lists the names in this order.
    Enum<Channel>(*state, "ChannelType",
                  {{"Test", Channel::Test}, {"Default", Channel::Default},
                   {"GooglePlay", Channel::GooglePlay}});
    // Most functions return their argument unchanged, so one call converts from Lua to C++ and
    // back. View builds a new string, so its result does not depend on the borrowed argument
    // staying alive.
    Class<Echo>(*state, "Echo")
        .Static("Int32", [](int32_t v) { return v; })
        .Static("UInt32", [](uint32_t v) { return v; })
        .Static("Int64", [](int64_t v) { return v; })
        .Static("Float", [](float v) { return v; })
        .Static("Double", [](double v) { return v; })
        .Static("Bool", [](bool v) { return v; })
        .Static("String", [](const std::string& v) { return v; })
        .Static("View", [](std::string_view v) { return std::string(v) + "!"; })
        .Static("Bytes", [](std::vector<uint8_t> v) { return v; })
        .Static("ByteCount", [](const std::vector<uint8_t>& v) { return v.size(); })
        .Static("List", [](std::vector<int32_t> v) { return v; })
        .Static("Nested", [](std::vector<std::vector<std::string>> v) { return v; })
        .Static("Map", [](std::map<std::string, int32_t> v) { return v; })
        .Static("Optional", [](std::optional<int32_t> v) { return v; })
        .Static("Channel", [](Channel c) { return c; });
  }
};

TEST_F(ConvertTest, ValuesRoundTripAndMismatchesNameTheTypes) {
  // An integer parameter takes a number only if it fits exactly: 7.0 passes as int32, 7.5 does
  // not, and 2^31 is one above the largest int32. Strings and numbers are not converted into each
  // other, unlike in Lua's own arithmetic. 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, so it shows that int64 stays an integer all the way. A missing argument and nil get
  // different error texts, though an optional takes both.
  const Case cases[] = {
      {"Echo.Int32(7)", "7"},
      {"Echo.Int32(7.0)", "7"},
      {"Echo.Int32(-2147483648)", "-2147483648"},
      {"Echo.Int32(7.5)", "error: test:1: bad argument #1 to 'Echo.Int32' (int32 expected, got number 7.5)"},
      {"Echo.Int32(2^31)", "error: test:1: bad argument #1 to 'Echo.Int32' (int32 expected, got number"},
      {"Echo.Int32('7')", "error: test:1: bad argument #1 to 'Echo.Int32' (int32 expected, got string)"},
      {"Echo.Int32()", "error: test:1: bad argument #1 to 'Echo.Int32' (int32 expected, got no value)"},
      {"Echo.UInt32(4294967295)", "4294967295"},
      {"Echo.UInt32(-1)", "error: test:1: bad argument #1 to 'Echo.UInt32' (uint32 expected, got number -1)"},
      {"Echo.Int64(9007199254740993)", "9007199254740993"},
      {"Echo.Float(0.5)", "0.5"},
      {"Echo.Double(1e300)", "1e+300"},
      {"Echo.Double('1')", "error: test:1: bad argument #1 to 'Echo.Double' (number expected, got string)"},
      {"Echo.Bool(false)", "false"},
      {"Echo.Bool(nil)", "error: test:1: bad argument #1 to 'Echo.Bool' (boolean expected, got nil)"},
      {"Echo.String('a\\0b')", "\"a\\0b\""},
      {"Echo.String(5)", "error: test:1: bad argument #1 to 'Echo.String' (string expected, got number 5)"},
      {"Echo.View('hi')", "\"hi!\""},
      {"Echo.Bytes('\\0\\1\\255') == '\\0\\1\\255'", "true"},
      {"Echo.ByteCount('\\0\\1\\255')", "3"},
      {"Echo.List({1, 2, 3})", "{1=1,2=2,3=3}"},
      {"Echo.List({})", "{}"},
      {"Echo.List({1, 'x'})",
       "error: test:1: bad argument #1 to 'Echo.List' (list of int32 expected, got table with string at [2])"},
      {"Echo.Nested({{'a'}, {'b', 'c'}})", "{1={1=\"a\"},2={1=\"b\",2=\"c\"}}"},
      {"Echo.Map({a = 1, b = 2})", "{a=1,b=2}"},
      {"Echo.Map({[1] = 2})",
       "error: test:1: bad argument #1 to 'Echo.Map' (map of string to int32 expected, got table with "
       "number 1 as a key)"},
      {"Echo.Optional(nil)", "nil"},
      {"Echo.Optional()", "nil"},
      {"Echo.Optional(3)", "3"},
      {"Echo.Optional('x')",
       "error: test:1: bad argument #1 to 'Echo.Optional' (int32 or nil expected, got string)"},
      {"Echo.Channel(ChannelType.GooglePlay)", "2"},
      {"Echo.Channel(7)",
       "error: test:1: bad argument #1 to 'Echo.Channel' (ChannelType (Test=0, Default=1, GooglePlay=2) "
       "expected, got number 7)"},
  };
  for (const Case& c : cases) {
    const std::string shown = Show(c.expression);
    // Only the length of the expected text is compared, which lets the 2^31 case leave out how the
    // number is printed. A shorter result still fails, as substr then returns less than expected.
    EXPECT_EQ(shown.substr(0, std::string(c.shown).size()), c.shown) << c.expression;
  }
}

TEST_F(ConvertTest, LargeUnsignedValuesBeyondLuaIntegersPushAsFloats) {
  // UINT64_MAX is above the largest Lua integer, 2^63 - 1, and would wrap to -1 if pushed as one.
  // Max is added to the Echo class that the fixture has already registered.
  Class<Echo>(*state, "Echo").Static("Max", [] { return UINT64_MAX; });
  EXPECT_EQ(Show("math.type(Echo.Max())"), "\"float\"");
}

}  // namespace
}  // namespace quill::platform::lua::testing
