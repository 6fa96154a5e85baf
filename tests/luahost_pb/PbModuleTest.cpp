// The "pb" module as scripts use it: schemas from Lua tables, encode and decode of the battle
// messages, and malformed bytes answered with nil and the fault.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "luahost/LuaPb.h"
#include "platform/lua/Lua.h"
#include "support/LogCapture.h"

namespace quill::pb {
namespace {

// The battle protocol's frame notification and its nested messages.
constexpr const char* kBattleSchema = R"(
  pb = require("pb")
  pb.register("battle.one_cmd", {
    { name = "cmd_id", number = 1, type = "int32" },
    { name = "UID", number = 2, type = "uint32" },
    { name = "cmd_data", number = 3, type = "bytes" },
  })
  pb.register("battle.ntf_battle_frame_data", {
    { name = "time", number = 1, type = "int32" },
    { name = "slot_list", number = 3, type = "battle.ntf_battle_frame_data.one_slot", repeated = true },
    { name = "server_from_slot", number = 5, type = "int32" },
    { name = "server_to_slot", number = 6, type = "int32" },
    { name = "server_curr_frame", number = 7, type = "int32" },
    { name = "is_check_frame", number = 8, type = "int32" },
  })
  pb.register("battle.ntf_battle_frame_data.one_slot", {
    { name = "slot", number = 1, type = "int32" },
    { name = "cmd_list", number = 3, type = "battle.ntf_battle_frame_data.cmd_with_frame", repeated = true },
  })
  pb.register("battle.ntf_battle_frame_data.cmd_with_frame", {
    { name = "server_frame", number = 1, type = "int32" },
    { name = "cmd", number = 2, type = "battle.one_cmd" },
  })

  function hex(s)
    return (s:gsub(".", function(c) return string.format("%02x ", c:byte()) end):gsub(" $", ""))
  end
  function unhex(h) return (h:gsub("%s", ""):gsub("..", function(x) return string.char(tonumber(x, 16)) end)) end
  function same(a, b)
    if type(a) ~= "table" or type(b) ~= "table" then return a == b and math.type(a) == math.type(b) end
    for k, v in pairs(a) do if not same(v, b[k]) then return false end end
    for k in pairs(b) do if a[k] == nil then return false end end
    return true
  end
)";

// Each test gets a fresh Lua state with the battle schemas and the hex, unhex and same helpers
// loaded, so messages registered by one test are unknown to the next.
class PbModuleTest : public ::testing::Test {
 protected:
  // The module is registered first because the schema script begins with require("pb").
  PbModuleTest() : state(platform::lua::State::Create()) {
    RegisterModule(state->Raw());
    // The schemas name nested messages before those are registered, for example one_slot inside
    // the frame message. This works because type names are looked up when a message is used and
    // not when it is registered.
    Run(kBattleSchema);
  }
  // The assertion needs a void function and leaves only this one when it fails, so the calling
  // test goes on. The "=" in the chunk name makes Lua show "test" in its messages as it stands.
  void Run(const std::string& code) {
    auto result = state->DoString(code, "=test");
    ASSERT_TRUE(result.Ok()) << result.Error().message;
  }
  // The result comes back as text, so numbers, booleans and nil can be compared with plain
  // strings. A compile or run error is returned as "error: ..." and then appears in the failed
  // comparison. tostring uses its first argument, so further results of the expression are
  // dropped.
  std::string Eval(const std::string& expression) {
    auto chunk = state->Load("return tostring(" + expression + ")", "=test");
    if (!chunk) return "error: " + chunk.Error().message;
    auto result = chunk.Value().Call<std::string>();
    return result ? result.Value() : "error: " + result.Error().message;
  }

  // Declared before the state, so it is created first and destroyed last, and lines logged while
  // the state closes are still captured.
  quill::testing::LogCapture log;
  std::unique_ptr<platform::lua::State> state;
};

TEST_F(PbModuleTest, MessagesEncodeToTheWireFormatOfTheProtocol) {
  // A tag is the field number times 8 plus the wire type: slot_list is field 3 with type 2, giving
  // 1a. The length after it is 0a because the slot takes ten bytes. The time 150 becomes 96 01,
  // its low seven bits with the continuation bit and then the rest. A negative int32 is extended
  // to 64 bits, so -1 takes ten bytes.
  const struct {
    const char* message;
    const char* table;
    const char* hex;
  } cases[] = {
      {"battle.one_cmd", "{ cmd_id = 1, UID = 2, cmd_data = 'ab' }", "08 01 10 02 1a 02 61 62"},
      {"battle.one_cmd", "{ cmd_id = -1 }", "08 ff ff ff ff ff ff ff ff ff 01"},
      {"battle.one_cmd", "{ UID = 4294967295 }", "10 ff ff ff ff 0f"},
      {"battle.one_cmd", "{}", ""},
      {"battle.ntf_battle_frame_data",
       "{ time = 150, slot_list = { { slot = 1, cmd_list = { { server_frame = 7, cmd = { cmd_id = 3 } } } } } }",
       "08 96 01 1a 0a 08 01 1a 06 08 07 12 02 08 03"},
  };
  for (const auto& c : cases) {
    // Fields that are absent from the table are not written, so an empty table encodes to no bytes
    // and hex gives an empty string.
    EXPECT_EQ(Eval(std::string("hex(pb.encode('") + c.message + "', " + c.table + "))"), c.hex)
        << c.table;
  }
}

TEST_F(PbModuleTest, AFrameRoundTripsWithDefaultsForAbsentFields) {
  // The escapes in cmd_data are Lua's, so the data contains a real zero byte. The second slot has
  // an empty cmd_list, which writes nothing and must still come back as an empty list.
  Run(R"(
    frame = { time = 12, server_from_slot = 1, server_to_slot = 2, server_curr_frame = 300, is_check_frame = 1,
      slot_list = {
        { slot = 1, cmd_list = { { server_frame = 299, cmd = { cmd_id = 5, UID = 77, cmd_data = "\0\1\2" } },
                                 { server_frame = 300, cmd = { cmd_id = -2, UID = 78, cmd_data = "" } } } },
        { slot = 2, cmd_list = {} },
      } }
    back = assert(pb.decode("battle.ntf_battle_frame_data", pb.encode("battle.ntf_battle_frame_data", frame)))
    empty = assert(pb.decode("battle.ntf_battle_frame_data.cmd_with_frame", ""))
  )");
  // The helper compares keys in both directions and also the number subtype, so a missing field,
  // an extra field or an integer returned as a float would fail.
  EXPECT_EQ(Eval("same(frame, back)"), "true");
  // Scalars read as their defaults; an absent message field stays nil.
  EXPECT_EQ(Eval("same(empty, { server_frame = 0 })"), "true");
  // With no bytes at all, each scalar of the message reads as its default: 0 for the integers and
  // an empty string for the bytes field.
  EXPECT_EQ(Eval("same(pb.decode('battle.one_cmd', ''), { cmd_id = 0, UID = 0, cmd_data = '' })"),
            "true");
}

TEST_F(PbModuleTest, ReadingFollowsTheWireRules) {
  // In the first row the tags 20, 29, 32 and 3d are fields 4 to 7 with wire types 0, 1, 2 and 5,
  // none of them declared. In the second row 0a is field 1 sent as a length-delimited value. In
  // the third row UID's varint is 16 shifted left by 28, which is 2^32, and its low 32 bits are 0.
  const struct {
    const char* message;
    const char* hex;
    const char* expected;  // a Lua table the decoded message must equal
  } cases[] = {
      // Unknown fields of every wire type are skipped.
      {"battle.one_cmd", "08 05 20 07 29 01 02 03 04 05 06 07 08 32 01 61 3d 01 02 03 04",
       "{ cmd_id = 5, UID = 0, cmd_data = '' }"},
      // A field of another wire type than its declaration is skipped as unknown.
      {"battle.one_cmd", "0a 01 61 08 04", "{ cmd_id = 4, UID = 0, cmd_data = '' }"},
      // The last of a repeated singular scalar wins; int32 truncates a 64-bit varint.
      {"battle.one_cmd", "08 01 08 02 10 80 80 80 80 10", "{ cmd_id = 2, UID = 0, cmd_data = '' }"},
      // A singular message seen twice merges.
      {"battle.ntf_battle_frame_data.cmd_with_frame", "12 02 08 01 12 02 10 09",
       "{ server_frame = 0, cmd = { cmd_id = 1, UID = 9, cmd_data = '' } }"},
  };
  for (const auto& c : cases) {
    // The comparison is done in Lua because the expected value is a table. The hex text is shown
    // on failure, since the result itself says only true or false.
    EXPECT_EQ(Eval(std::string("same(pb.decode('") + c.message + "', unhex('" + c.hex + "')), " +
                   c.expected + ")"),
              "true")
        << c.hex;
  }
}

TEST_F(PbModuleTest, EveryScalarTypeRoundTripsAndPackedListsAreReadEitherWay) {
  // The values sit at the ends of their ranges. Lua integers are signed 64-bit, so -1 stands for
  // the largest uint64 and fixed64 with the same bits. The float is 0.5 because it is exact in 32
  // bits; a value such as 0.1 would come back rounded.
  Run(R"(
    pb.register("test.all", {
      { name = "i32", number = 1, type = "int32" }, { name = "i64", number = 2, type = "int64" },
      { name = "u32", number = 3, type = "uint32" }, { name = "u64", number = 4, type = "uint64" },
      { name = "s32", number = 5, type = "sint32" }, { name = "s64", number = 6, type = "sint64" },
      { name = "b", number = 7, type = "bool" }, { name = "e", number = 8, type = "enum" },
      { name = "f32", number = 9, type = "fixed32" }, { name = "sf32", number = 10, type = "sfixed32" },
      { name = "f64", number = 11, type = "fixed64" }, { name = "sf64", number = 12, type = "sfixed64" },
      { name = "fl", number = 13, type = "float" }, { name = "d", number = 14, type = "double" },
      { name = "s", number = 15, type = "string" }, { name = "by", number = 16, type = "bytes" },
      { name = "packed", number = 17, type = "sint32", repeated = true, packed = true },
      { name = "plain", number = 18, type = "sint32", repeated = true },
    })
    all = { i32 = -2147483648, i64 = math.mininteger, u32 = 4294967295, u64 = -1, s32 = -5,
            s64 = math.maxinteger, b = true, e = 3, f32 = 4294967295, sf32 = -7, f64 = -1,
            sf64 = math.mininteger, fl = 0.5, d = -1e300, s = "text", by = "\0\255",
            packed = { -1, 0, 1, 300 }, plain = { 2, -3 } }
    bytes = pb.encode("test.all", all)
  )");
  EXPECT_EQ(Eval("same(pb.decode('test.all', bytes), all)"), "true");
  // Field 17 is written packed; a packed run for field 18 and single values for 17 read as well.
  EXPECT_EQ(Eval("hex(pb.encode('test.all', { packed = { 1, -1 } }))"), "8a 01 02 02 01");
  // 92 01 is field 18 as a packed run although it is declared unpacked. The single value of field
  // 17 behind it shows that reading goes on after the run.
  EXPECT_EQ(Eval("same(pb.decode('test.all', unhex('92 01 02 02 01 88 01 04')).plain, { 1, -1 })"),
            "true");
  // 88 01 is field 17 with wire type 0, so each value has its own tag. Zigzag 4 and 6 read as 2
  // and 3, appended in the order they arrive.
  EXPECT_EQ(Eval("same(pb.decode('test.all', unhex('88 01 04 88 01 06')).packed, { 2, 3 })"),
            "true");
}

TEST_F(PbModuleTest, MalformedBytesGiveNilAndTheFault) {
  // The message type refers to itself, which gives input that can nest to any depth.
  Run(R"(pb.register("test.node", {
    { name = "value", number = 1, type = "int32" },
    { name = "child", number = 2, type = "test.node" } }))");
  // 65 nested levels, each "12 <length>" around the next.
  Run(R"(
    local function length(n) return n < 128 and string.char(n) or string.char(n % 128 + 128, n // 128) end
    deep, levels = "", {}
    for i = 1, 65 do deep = "\18" .. length(#deep) .. deep levels[i] = deep end)");
  // Offsets count from the start of the whole input, also inside nested messages: in the fourth
  // row byte 5 is the length 05 of the innermost cmd. List positions in the path count from 1, as
  // in Lua. The doubled backslashes leave escapes for Lua to read, so '\\8' is the single byte 08,
  // a tag with no value after it.
  const struct {
    const char* message;
    const char* bytes;  // a Lua expression
    const char* fault;
  } cases[] = {
      {"battle.one_cmd", "'\\8'", "pb.decode(battle.one_cmd): cmd_id: truncated varint at byte 1"},
      {"battle.one_cmd", "'\\26\\5ab'", "pb.decode(battle.one_cmd): cmd_data: length runs past the end at byte 1"},
      {"battle.one_cmd", "'\\11'", "pb.decode(battle.one_cmd): groups are not supported at byte 0"},
      {"battle.ntf_battle_frame_data", "unhex('1a 04 1a 02 12 05')",
       "pb.decode(battle.ntf_battle_frame_data): slot_list[1].cmd_list[1].cmd: length runs past the "
       "end at byte 5"},
      {"test.node", "deep", "nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    // Both results are assigned to globals, because Eval can return just one value at a time.
    Run(std::string("result, fault = pb.decode('") + c.message + "', " + c.bytes + ")");
    EXPECT_EQ(Eval("result"), "nil") << c.bytes;
    EXPECT_NE(Eval("fault").find(c.fault), std::string::npos) << Eval("fault");
  }
  // levels[63] holds 63 children inside the outermost message, 64 messages in all, which is the
  // deepest accepted nesting.
  EXPECT_EQ(Eval("pb.decode('test.node', levels[63]) ~= nil"), "true");  // 64 levels are fine
}

TEST_F(PbModuleTest, MisuseRaisesLuaErrors) {
  // These are errors in the calling script, so they are raised and not returned as nil like
  // malformed bytes. In the second row 2^31 is 2147483648, one above the largest int32. In the
  // last row the table contains itself, and the depth limit is what ends the recursion.
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"pb.encode('battle.one_cmd', { cmd_id = 'x' })",
       "pb.encode(battle.one_cmd): cmd_id: integer expected, got string"},
      {"pb.encode('battle.one_cmd', { cmd_id = 2^31 })", "cmd_id: int32 expected, got number"},
      {"pb.encode('battle.one_cmd', { UID = -1 })", "UID: uint32 expected, got number -1"},
      {"pb.encode('battle.one_cmd', { cmd_data = 5 })", "cmd_data: string expected, got number 5"},
      {"pb.encode('battle.ntf_battle_frame_data', { slot_list = { { cmd_list = { { cmd = 1 } } } } })",
       "slot_list[1].cmd_list[1].cmd: table expected, got number 1"},
      {"pb.encode('battle.ntf_battle_frame_data', { slot_list = 3 })", "slot_list: list expected"},
      {"pb.encode('nope', {})", "pb.encode: unknown message type 'nope'"},
      {"pb.decode('battle.one_cmd', 5)",
       "bad argument #2 to 'pb.decode' (string expected, got number 5)"},
      {"pb.register('t', { { name = 'a', number = 1, type = 'int32' }, { name = 'b', number = 1, type = 'bool' } })",
       "pb.register: t.b: field number 1 used twice"},
      {"pb.register('t', { { name = 'a', number = 0, type = 'int32' } })", "field number out of range"},
      {"pb.register('t', { { name = 'a', number = 1, type = 'string', repeated = true, packed = true } })",
       "only repeated numeric fields can be packed"},
      {"pb.register('t', { { name = 'a', number = 1, type = 'missing.type' } }) pb.encode('t', {})",
       "t.a: unknown message type 'missing.type'"},
      {"pb.register('loop', { { name = 'self', number = 1, type = 'loop' } }) "
       "local t = {} t.self = t pb.encode('loop', t)",
       "nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    // DoString is called directly because Run would treat the expected error as a failure of the
    // test.
    auto result = state->DoString(c.code, "=test");
    ASSERT_FALSE(result.Ok()) << c.code;
    EXPECT_NE(result.Error().message.find(c.error), std::string::npos) << result.Error().message;
  }
}

TEST_F(PbModuleTest, LooseFieldListsEncodeAndDecode) {
  // Each entry carries its own number, type and value, so no registered message is needed. Field 1
  // appears twice with different types, and both entries are written in the given order.
  Run(R"(
    bytes = pb.encodefields({ { 1, "sint32", -2 }, { 2, "string", "hi" }, { 3, "fixed32", 1 },
                              { 4, "double", 0.25 }, { 1, "uint64", 150 } })
    fields = assert(pb.decodefields(bytes))
  )");
  // The sint32 -2 is zigzagged to 3, and 0.25 is the eight bytes of its double with the lowest
  // byte first.
  EXPECT_EQ(Eval("hex(bytes)"), "08 03 12 02 68 69 1d 01 00 00 00 21 00 00 00 00 00 00 d0 3f 08 96 01");
  // Without a schema the reader knows just the wire type, so it returns raw values: 3 and not -2
  // for the sint32, and the bit pattern 3fd0000000000000 as an integer for 0.25. Repeated numbers
  // stay separate entries.
  EXPECT_EQ(Eval("same(fields, { { number = 1, wire = 0, value = 3 }, { number = 2, wire = 2, value = 'hi' },"
                 " { number = 3, wire = 5, value = 1 }, { number = 4, wire = 1, value = 4598175219545276416 },"
                 " { number = 1, wire = 0, value = 150 } })"),
            "true");
  // 150 is a byte with the continuation bit set and nothing after it, so the varint that starts at
  // byte 1 is cut off. select picks the second result, the fault.
  EXPECT_EQ(Eval("select(2, pb.decodefields('\\8\\150'))"),
            "pb.decodefields: truncated varint at byte 1");
  EXPECT_NE(Eval("select(2, pcall(pb.encodefields, { { 1, 'int32', 'x' } }))")
                .find("entry 1: integer expected, got string"),
            std::string::npos);
}

}  // namespace
}  // namespace quill::pb
