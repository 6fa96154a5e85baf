#pragma once
// The protocol-buffer wire format: varints, zigzag, fixed 32/64-bit values, length-delimited
// fields and field tags; spoken by the scripts' "pb" module and by the battle protocol's
// serializer. Pure C++, no Lua.
//
// WireReader never trusts a length from its input: every read checks the bytes left, and a failed
// read leaves the reader where it was and names the fault in Error(). Groups (wire types 3 and 4)
// are not supported and read as malformed.
#include <cstdint>
#include <string>
#include <string_view>

namespace quill::pb {

enum class WireType : uint8_t {
  Varint = 0,
  Fixed64 = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  Fixed32 = 5,
};

inline constexpr uint32_t kMaxFieldNumber = (1u << 29) - 1;

inline uint64_t ZigZagEncode64(int64_t v) {
  return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}
inline int64_t ZigZagDecode64(uint64_t v) {
  return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}
inline uint32_t ZigZagEncode32(int32_t v) {
  return (static_cast<uint32_t>(v) << 1) ^ static_cast<uint32_t>(v >> 31);
}
inline int32_t ZigZagDecode32(uint32_t v) {
  return static_cast<int32_t>(v >> 1) ^ -static_cast<int32_t>(v & 1);
}

class WireWriter {
 public:
  void Varint(uint64_t value);
  void Fixed32(uint32_t value);
  void Fixed64(uint64_t value);
  void Tag(uint32_t number, WireType type);
  // The length as a varint, then the bytes.
  void LengthDelimited(std::string_view bytes);
  // Bytes already in the wire format (fields kept as they came in), as they are.
  void Append(std::string_view bytes) { out_.append(bytes); }
  const std::string& Bytes() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view data) : data_(data) {}

  bool AtEnd() const { return offset_ == data_.size(); }
  size_t Offset() const { return offset_; }
  // What the last failed read found wrong, e.g. "truncated varint".
  const char* Error() const { return error_; }

  bool Varint(uint64_t& value);
  bool Fixed32(uint32_t& value);
  bool Fixed64(uint64_t& value);
  // A view into the input.
  bool LengthDelimited(std::string_view& bytes);
  // A field number in 1..2^29-1 and a supported wire type.
  bool Tag(uint32_t& number, WireType& type);
  // Skips a value of the given wire type.
  bool Skip(WireType type);

 private:
  bool Fail(const char* error) {
    error_ = error;
    return false;
  }

  std::string_view data_;
  size_t offset_ = 0;
  const char* error_ = "";
};

}  // namespace quill::pb
