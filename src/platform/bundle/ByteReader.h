#pragma once
// Bounds-checked little-endian reading over a byte span. Every read either succeeds completely or
// fails without moving the cursor; nothing is read past the end of the span.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quill::platform {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t Position() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ == data_.size(); }

  bool ReadU8(uint8_t& out) { return ReadLittleEndian(out); }
  bool ReadU16(uint16_t& out) { return ReadLittleEndian(out); }
  bool ReadU32(uint32_t& out) { return ReadLittleEndian(out); }
  bool ReadU64(uint64_t& out) { return ReadLittleEndian(out); }

  // A view of the next `count` bytes; valid as long as the underlying span is.
  bool ReadBytes(size_t count, std::span<const uint8_t>& out) {
    if (count > Remaining()) return false;
    out = data_.subspan(pos_, count);
    pos_ += count;
    return true;
  }

  bool ReadText(size_t count, std::string_view& out) {
    std::span<const uint8_t> bytes;
    if (!ReadBytes(count, bytes)) return false;
    out = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }

  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    pos_ += count;
    return true;
  }

 private:
  template <class T>
  bool ReadLittleEndian(T& out) {
    if (sizeof(T) > Remaining()) return false;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      value = static_cast<T>(value | (static_cast<T>(data_[pos_ + i]) << (8 * i)));
    }
    out = value;
    pos_ += sizeof(T);
    return true;
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

// Little-endian appending, the writing side of ByteReader.

template <class Buffer, class T>
void AppendLittleEndian(Buffer& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) {
    out.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
  }
}

}  // namespace quill::platform
