/*
 * Encodes values by appending bytes to a string and decodes them by moving an offset over a
 * borrowed view. Tags and length prefixes are themselves varints, so both directions build on
 * Varint. A message is read as Tag, then the read matching its wire type, or Skip. Outputs are
 * written only once a read has succeeded.
 */
#include "extras/PbWire.h"

namespace quill::pb {

// Seven bits per byte, lowest group first, with the high bit set on each byte but the last: 300
// becomes 0xAC 0x02, and 0 is a single zero byte.
void WireWriter::Varint(uint64_t value) {
  while (value >= 0x80) {
    out_.push_back(static_cast<char>((value & 0x7f) | 0x80));
    value >>= 7;
  }
  out_.push_back(static_cast<char>(value));
}

void WireWriter::Fixed32(uint32_t value) {
  // Shifting puts the lowest byte first whatever the host's byte order.
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void WireWriter::Fixed64(uint64_t value) {
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void WireWriter::Tag(uint32_t number, WireType type) {
  // The low three bits hold the wire type: field 1, LengthDelimited gives 0x0A. The number is not
  // range-checked here.
  Varint((static_cast<uint64_t>(number) << 3) | static_cast<uint64_t>(type));
}

void WireWriter::LengthDelimited(std::string_view bytes) {
  Varint(bytes.size());
  out_.append(bytes);
}

bool WireReader::Varint(uint64_t& value) {
  uint64_t result = 0;
  // Works on a copy of the offset, so a failure midway consumes nothing.
  size_t at = offset_;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at == data_.size()) return Fail("truncated varint");
    const auto byte = static_cast<uint8_t>(data_[at++]);
    // The tenth byte may carry only the top bit of a 64-bit value.
    if (shift == 63 && byte > 1) return Fail("varint longer than 64 bits");
    result |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) {
      value = result;
      offset_ = at;
      return true;
    }
  }
  return Fail("varint longer than 64 bits");
}

bool WireReader::Fixed32(uint32_t& value) {
  // offset_ never passes the size, so this subtraction cannot wrap.
  if (data_.size() - offset_ < 4) return Fail("truncated fixed32");
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    result |= static_cast<uint32_t>(static_cast<uint8_t>(data_[offset_ + i])) << (8 * i);
  }
  value = result;
  offset_ += 4;
  return true;
}

bool WireReader::Fixed64(uint64_t& value) {
  if (data_.size() - offset_ < 8) return Fail("truncated fixed64");
  uint64_t result = 0;
  for (int i = 0; i < 8; ++i) {
    result |= static_cast<uint64_t>(static_cast<uint8_t>(data_[offset_ + i])) << (8 * i);
  }
  value = result;
  offset_ += 8;
  return true;
}

bool WireReader::LengthDelimited(std::string_view& bytes) {
  const size_t start = offset_;
  uint64_t length = 0;
  if (!Varint(length)) return false;
  // Compared in 64 bits before narrowing to size_t; adding it to offset_ instead could overflow.
  if (length > data_.size() - offset_) {
    // Varint has already consumed the prefix, so step back over it.
    offset_ = start;
    return Fail("length runs past the end");
  }
  bytes = data_.substr(offset_, static_cast<size_t>(length));
  offset_ += static_cast<size_t>(length);
  return true;
}

bool WireReader::Tag(uint32_t& number, WireType& type) {
  const size_t start = offset_;
  uint64_t tag = 0;
  if (!Varint(tag)) return false;
  const uint64_t field = tag >> 3;
  const auto wire = static_cast<uint8_t>(tag & 7);
  if (field == 0 || field > kMaxFieldNumber) {
    offset_ = start;
    return Fail("field number out of range");
  }
  if (wire != 0 && wire != 1 && wire != 2 && wire != 5) {
    offset_ = start;
    return Fail(wire == 3 || wire == 4 ? "groups are not supported" : "invalid wire type");
  }
  number = static_cast<uint32_t>(field);
  type = static_cast<WireType>(wire);
  return true;
}

bool WireReader::Skip(WireType type) {
  uint64_t v64 = 0;
  uint32_t v32 = 0;
  std::string_view bytes;
  switch (type) {
    case WireType::Varint:
      return Varint(v64);
    case WireType::Fixed64:
      return Fixed64(v64);
    case WireType::LengthDelimited:
      return LengthDelimited(bytes);
    case WireType::Fixed32:
      return Fixed32(v32);
    default:
      return Fail("groups are not supported");
  }
}

}  // namespace quill::pb
