// A short text carried inside a PNG: one chunk of a private ancillary type, placed right after the
// header. Readers that do not know the type skip it (its first letter is lower case), so the file
// stays an ordinary PNG; and picture and note travel in one file, written and replaced at once.
#include <zlib.h>

#include <cstring>

#include "platform/image/ImageCodec.h"

namespace quill::platform {

namespace {

// Ancillary (o), private (r), reserved bit clear (I), safe to copy (g).
constexpr uint8_t kNoteType[] = {'o', 'r', 'I', 'g'};
constexpr size_t kSignatureSize = 8;
// Signature, then the header chunk: length, type, 13 bytes of data, checksum.
constexpr size_t kAfterHeader = kSignatureSize + 4 + 4 + 13 + 4;

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t BigEndian32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

bool HasHeader(std::span<const uint8_t> png) {
  return IsPng(png) && png.size() >= kAfterHeader && BigEndian32(png.data() + kSignatureSize) == 13 &&
         std::memcmp(png.data() + kSignatureSize + 4, "IHDR", 4) == 0;
}

}  // namespace

std::optional<std::vector<uint8_t>> WithPngNote(std::span<const uint8_t> png, std::string_view note) {
  if (!HasHeader(png)) return std::nullopt;
  std::vector<uint8_t> out(png.begin(), png.begin() + kAfterHeader);
  out.reserve(png.size() + note.size() + 12);
  PutBigEndian32(out, static_cast<uint32_t>(note.size()));
  const size_t typeAt = out.size();
  out.insert(out.end(), std::begin(kNoteType), std::end(kNoteType));
  out.insert(out.end(), note.begin(), note.end());
  PutBigEndian32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(4 + note.size()))));
  out.insert(out.end(), png.begin() + kAfterHeader, png.end());
  return out;
}

std::optional<std::string> PngNote(std::span<const uint8_t> png) {
  if (!HasHeader(png)) return std::nullopt;
  // The chunks before the image data; every length is checked against what is left.
  size_t at = kAfterHeader;
  while (png.size() - at >= 12) {
    const uint32_t length = BigEndian32(png.data() + at);
    const uint8_t* type = png.data() + at + 4;
    if (length > png.size() - at - 12) return std::nullopt;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return std::nullopt;
    if (std::memcmp(type, kNoteType, 4) == 0) {
      const uint8_t* data = type + 4;
      if (crc32(0, type, 4 + length) != BigEndian32(data + length)) return std::nullopt;
      return std::string(reinterpret_cast<const char*>(data), length);
    }
    at += size_t{12} + length;
  }
  return std::nullopt;
}

}  // namespace quill::platform
