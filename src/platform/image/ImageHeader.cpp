// The sizes pictures declare, read from their headers without a decoder, and the budget they are
// held to.
#include <cstring>

#include "platform/image/ImageCodec.h"

namespace quill::platform {

namespace {

constexpr uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13,
                                 'I',  'H', 'D', 'R'};

uint32_t BigEndian32(const uint8_t* at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

uint16_t BigEndian16(const uint8_t* at) { return static_cast<uint16_t>((at[0] << 8) | at[1]); }

std::optional<ImageSize> PngSize(std::span<const uint8_t> file) {
  // Signature, then the IHDR chunk: length 13, type, width, height.
  if (file.size() < sizeof kPngStart + 8 || std::memcmp(file.data(), kPngStart, sizeof kPngStart) != 0) {
    return std::nullopt;
  }
  return ImageSize{BigEndian32(file.data() + 16), BigEndian32(file.data() + 20)};
}

// Start-of-frame markers: 0xC0 to 0xCF except DHT (C4), JPG (C8) and DAC (CC).
bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageSize> JpegSize(std::span<const uint8_t> file) {
  if (file.size() < 3 || file[0] != 0xFF || file[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  while (at + 1 < file.size()) {
    if (file[at] != 0xFF) return std::nullopt;  // segments follow one another; anything else is damage
    const uint8_t marker = file[at + 1];
    at += 2;
    if (marker == 0xFF) {  // fill byte
      --at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;          // no frame before the data
    if (at + 2 > file.size()) return std::nullopt;
    const uint16_t length = BigEndian16(file.data() + at);
    if (length < 2) return std::nullopt;
    if (IsStartOfFrame(marker)) {
      // Precision, then height and width.
      if (length < 7 || at + 7 > file.size()) return std::nullopt;
      return ImageSize{BigEndian16(file.data() + at + 5), BigEndian16(file.data() + at + 3)};
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ImageSize> DeclaredImageSize(std::span<const uint8_t> file) {
  if (auto png = PngSize(file)) return png;
  return JpegSize(file);
}

bool FitsImageBudget(ImageSize size) {
  return size.width <= static_cast<uint32_t>(kMaxTextureSide) &&
         size.height <= static_cast<uint32_t>(kMaxTextureSide) &&
         int64_t{size.width} * int64_t{size.height} <= kMaxImagePixels;
}

std::string TooLargeText(ImageSize size) {
  return "too large: " + std::to_string(size.width) + "\u00d7" + std::to_string(size.height) +
         " (a picture may have " + std::to_string(kMaxImagePixels) + " pixels, at most " +
         std::to_string(kMaxTextureSide) + " on a side)";
}

}  // namespace quill::platform
