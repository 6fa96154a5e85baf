#pragma once
// Pictures in and out: PNG and JPEG files decoded to 8-bit RGBA pixels (rows top to bottom), and RGBA
// pixels encoded as PNG (the image cache, screenshots) or JPEG (content tools). The codecs are libpng
// and libjpeg-turbo; every size is checked before pixels are allocated.
//
// Threads: every function is pure and may run on any thread.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::platform {

// Largest width or height accepted: the texture limit of the phones the game runs on. It also keeps
// a small damaged file from asking for gigabytes of pixels.
inline constexpr int kMaxTextureSide = 8192;

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// Only PNG and JPEG are accepted, recognised by their signatures. A file that is damaged anywhere,
// cut short, or larger than kMaxTextureSide on a side is an error; nothing partial is returned.
BundleResult<DecodedImage> DecodeImage(std::span<const uint8_t> file);

// True when the bytes start with the PNG signature.
bool IsPng(std::span<const uint8_t> file);

// `rgba` holds width * height * 4 bytes. Errors: a size of zero or past kMaxTextureSide, a pixel
// buffer of the wrong length, or the encoder failing.
BundleResult<std::vector<uint8_t>> EncodePng(int width, int height, std::span<const uint8_t> rgba);
// Alpha is dropped (JPEG has none); quality is 1..100.
BundleResult<std::vector<uint8_t>> EncodeJpeg(int width, int height, std::span<const uint8_t> rgba,
                                              int quality);

}  // namespace quill::platform
