#pragma once
// Pictures in and out: PNG and JPEG files decoded to 8-bit RGBA pixels (rows top to bottom), and RGBA
// pixels encoded as PNG (the image cache, screenshots) or JPEG (content tools). The codecs are libpng
// and libjpeg-turbo; every size is checked before pixels are allocated.
//
// Threads: every function is pure and may run on any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/BundleResult.h"

namespace quill::platform {

// Largest width or height accepted: the texture limit of the phones the game runs on.
inline constexpr int kMaxTextureSide = 8192;
// Most pixels a decoded picture may have: 4096 x 4096, 64 MiB of RGBA. That is over three times a
// phone screen of 1440 x 3200, and it keeps a small file that declares a huge picture from asking
// for hundreds of megabytes and seconds of decoding: the declared size is checked first.
inline constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;

// The size a file declares in its header (PNG: IHDR; JPEG: the first start-of-frame segment).
struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};
// Nothing when the bytes are no PNG or JPEG, or end before the size.
std::optional<ImageSize> DeclaredImageSize(std::span<const uint8_t> file);
// Within kMaxTextureSide on each side and kMaxImagePixels in all.
bool FitsImageBudget(ImageSize size);
// "too large: 30000×30000 (...)", the reason a picture past the budget is refused.
std::string TooLargeText(ImageSize size);

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes
};

// Only PNG and JPEG are accepted, recognised by their signatures. A file that is damaged anywhere,
// cut short, or whose declared size is past the budget (FitsImageBudget; a LimitExceeded error
// saying TooLargeText, found before any pixel is allocated) is an error; nothing partial is
// returned.
BundleResult<DecodedImage> DecodeImage(std::span<const uint8_t> file);

// True when the bytes start with the PNG signature.
bool IsPng(std::span<const uint8_t> file);

// A short text kept in a PNG beside its picture (a private ancillary chunk right after the header,
// which every PNG reader skips): the PNG with `note` in it, or nothing when `png` is no PNG or its
// header is cut short.
std::optional<std::vector<uint8_t>> WithPngNote(std::span<const uint8_t> png, std::string_view note);
// The note WithPngNote put in; nothing when there is none or the file is no PNG.
std::optional<std::string> PngNote(std::span<const uint8_t> png);

// `rgba` holds width * height * 4 bytes. Errors: a size of zero or past kMaxTextureSide, a pixel
// buffer of the wrong length, or the encoder failing.
BundleResult<std::vector<uint8_t>> EncodePng(int width, int height, std::span<const uint8_t> rgba);
// Alpha is dropped (JPEG has none); quality is 1..100.
BundleResult<std::vector<uint8_t>> EncodeJpeg(int width, int height, std::span<const uint8_t> rgba,
                                              int quality);

}  // namespace quill::platform
