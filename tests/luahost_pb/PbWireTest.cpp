// The wire codec on its own: known encodings, and malformed input refused without reading past
// the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "extras/PbWire.h"

namespace quill::pb {
namespace {

// Writes each byte as two digits with a space between bytes. The loop variable is unsigned because
// a negative char would give a negative index into the digits.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(PbWireTest, VarintsHaveTheirKnownEncodingsAndReadBack) {
  // Each byte carries seven bits, lowest group first. 300 is 2 * 128 + 44, so it becomes 44 + 128
  // = ac and then 02. The largest uint64 needs ten bytes: nine hold 63 bits and the last holds
  // one.
  const struct {
    uint64_t value;
    const char* hex;
  } cases[] = {
      {0, "00"},
      {1, "01"},
      {127, "7f"},
      {150, "96 01"},
      {300, "ac 02"},
      {std::numeric_limits<uint32_t>::max(), "ff ff ff ff 0f"},
      {std::numeric_limits<uint64_t>::max(), "ff ff ff ff ff ff ff ff ff 01"},
  };
  for (const auto& c : cases) {
    WireWriter writer;
    writer.Varint(c.value);
    EXPECT_EQ(Hex(writer.Bytes()), c.hex);
    WireReader reader(writer.Bytes());
    uint64_t back = 0;
    ASSERT_TRUE(reader.Varint(back));
    EXPECT_EQ(back, c.value);
    // The reader must use up exactly the bytes that were written.
    EXPECT_TRUE(reader.AtEnd());
  }
}

TEST(PbWireTest, ZigZagAndFixedValues) {
  EXPECT_EQ(ZigZagEncode32(0), 0u);
  EXPECT_EQ(ZigZagEncode32(-1), 1u);
  EXPECT_EQ(ZigZagEncode32(1), 2u);
  // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3, so the smallest int32 lands on the largest uint32.
  EXPECT_EQ(ZigZagEncode32(std::numeric_limits<int32_t>::min()), 0xffffffffu);
  EXPECT_EQ(ZigZagEncode64(std::numeric_limits<int64_t>::min()), ~uint64_t{0});
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{123456789012}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    EXPECT_EQ(ZigZagDecode64(ZigZagEncode64(v)), v);
  }
  WireWriter writer;
  // The fixed values are written lowest byte first.
  writer.Fixed32(0x01020304);
  writer.Fixed64(0x0102030405060708);
  writer.Tag(3, WireType::LengthDelimited);
  writer.LengthDelimited("ab");
  EXPECT_EQ(Hex(writer.Bytes()), "04 03 02 01 08 07 06 05 04 03 02 01 1a 02 61 62");
}

TEST(PbWireTest, MalformedInputIsRefusedInPlace) {
  // The bytes are std::string because one row holds a zero byte. In the third row the tenth byte
  // is 02, but just one bit is left for it after nine groups of seven.
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {"\x80", "truncated varint"},
      {std::string(10, '\xff') + "\x01", "varint longer than 64 bits"},
      {std::string(9, '\xff') + "\x02", "varint longer than 64 bits"},
      {"\x0a\x05" "abc", "length runs past the end"},
      {"\x0a\xff\xff\xff\xff\x0f", "length runs past the end"},
      {std::string("\x00", 1), "field number out of range"},
      {"\x0b", "groups are not supported"},
      {"\x0e", "invalid wire type"},
      {"\x0d\x01\x02", "truncated fixed32"},
      {"\x09\x01", "truncated fixed64"},
  };
  for (const auto& c : cases) {
    WireReader reader(c.bytes);
    uint32_t number = 0;
    WireType type = WireType::Varint;
    // Some rows fail in the tag and others in the value, so Skip runs only after a good tag.
    const bool ok = reader.Tag(number, type) && reader.Skip(type);
    EXPECT_FALSE(ok) << Hex(c.bytes);
    EXPECT_STREQ(reader.Error(), c.error) << Hex(c.bytes);
    EXPECT_LE(reader.Offset(), c.bytes.size());
  }
}

}  // namespace
}  // namespace quill::pb
