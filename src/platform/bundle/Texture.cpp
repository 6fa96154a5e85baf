#include "platform/bundle/Texture.h"

#include <climits>
#include <cstring>
#include <string>

// The image decoder is compiled into this file only, with internal linkage, so another part of the
// program that also uses the stb headers cannot clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

namespace quill::platform {

namespace {
constexpr uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};

template <size_t N>
bool StartsWith(std::span<const uint8_t> data, const uint8_t (&prefix)[N]) {
  return data.size() >= N && std::memcmp(data.data(), prefix, N) == 0;
}

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Every chunk (length, type, data, CRC) must lie inside the file, up to IEND. The PNG decoder
// sizes its data buffer from the declared chunk lengths before reading them, so without this a
// few damaged bytes could make it reserve gigabytes.
bool PngChunksFit(std::span<const uint8_t> file) {
  size_t at = sizeof kPngSignature;
  while (file.size() - at >= 12) {
    const uint64_t length = BigEndian32(file.data() + at);
    if (length > file.size() - at - 12) return false;
    const bool end = std::memcmp(file.data() + at + 4, "IEND", 4) == 0;
    at += 12 + static_cast<size_t>(length);
    if (end) return true;
  }
  return false;
}

struct StbDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
}  // namespace

BundleResult<DecodedImage> DecodeImage(std::span<const uint8_t> file) {
  if (!StartsWith(file, kPngSignature) && !StartsWith(file, kJpegSignature)) {
    return MakeBundleError(BundleErrorKind::BadFormat, "image is neither PNG nor JPEG");
  }
  if (file.size() > static_cast<size_t>(INT_MAX)) {
    return MakeBundleError(BundleErrorKind::LimitExceeded, "image file too large");
  }
  if (StartsWith(file, kPngSignature) && !PngChunksFit(file)) {
    return MakeBundleError(BundleErrorKind::Corrupt, "PNG chunk runs past the end of the file");
  }
  const int length = static_cast<int>(file.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(file.data(), length, &width, &height, &channels) == 0) {
    return MakeBundleError(BundleErrorKind::Corrupt,
                           std::string("image header: ") + stbi_failure_reason());
  }
  if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    return MakeBundleError(BundleErrorKind::LimitExceeded,
                           "image of " + std::to_string(width) + "x" + std::to_string(height));
  }
  std::unique_ptr<stbi_uc, StbDeleter> pixels(
      stbi_load_from_memory(file.data(), length, &width, &height, &channels, 4));
  if (!pixels) {
    return MakeBundleError(BundleErrorKind::Corrupt,
                           std::string("image data: ") + stbi_failure_reason());
  }
  DecodedImage image;
  image.width = width;
  image.height = height;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  image.rgba.assign(pixels.get(), pixels.get() + size);
  return image;
}

}  // namespace quill::platform
