/*
 * Writes pixels to disk as PNG, reads pictures back, and measures how far two of them differ. The
 * functions share no state: a loaded Picture can go into ComparePictures, and the difference
 * picture that yields has the layout SavePng takes.
 */
#include "platform/render/Screenshot.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/image/ImageCodec.h"

namespace quill::platform::render {

std::optional<std::string> SavePng(const std::filesystem::path& path, int width, int height,
                                   std::span<const uint8_t> rgba) {
  auto encoded = EncodePng(width, height, rgba);
  if (!encoded) return "cannot encode the picture: " + encoded.Error().message;
  // A bare file name has no parent path, so the current folder is checked instead.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (!std::filesystem::is_directory(folder)) return "the folder " + folder.string() + " does not exist";
  std::filesystem::path temporary = path;
  temporary += ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(encoded->data()), static_cast<std::streamsize>(encoded->size()));
    // Closing writes out what is still buffered, so a full disk may show in the stream's state
    // only afterwards. A file that could not be opened fails the same check.
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return "cannot write " + temporary.string();
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return "cannot write " + path.string() + ": " + error.message();
  }
  return std::nullopt;
}

std::optional<Picture> LoadPicture(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path.string();
    return std::nullopt;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto decoded = DecodeImage(bytes);
  if (!decoded) {
    error = path.string() + ": " + decoded.Error().message;
    return std::nullopt;
  }
  return Picture{decoded->width, decoded->height, std::move(decoded->rgba)};
}

Comparison ComparePictures(const Picture& actual, const Picture& expected, int tolerance) {
  Comparison result;
  // The buffer lengths count as well, because the loop below reads both pictures at the same
  // offsets.
  result.sameSize = actual.width == expected.width && actual.height == expected.height &&
                    actual.rgba.size() == expected.rgba.size();
  if (!result.sameSize) return result;
  result.difference = {expected.width, expected.height, std::vector<uint8_t>(expected.rgba.size())};
  for (size_t p = 0; p + 3 < expected.rgba.size(); p += 4) {
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so 10 against 250 gives -240 and then
    // 240, without wrapping.
    for (size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(actual.rgba[p + c] - expected.rgba[p + c]));
    result.largestDifference = std::max(result.largestDifference, worst);
    uint8_t* out = &result.difference.rgba[p];
    // The limit itself still passes: with a tolerance of 3, a channel off by 3 is equal and one
    // off by 4 differs.
    if (worst > tolerance) {
      ++result.differentPixels;
      out[0] = 255, out[1] = 0, out[2] = 0;
    } else {
      // A quarter of the reference's brightness, so 200 becomes 50 and the red pixels stand out.
      for (size_t c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(expected.rgba[p + c] / 4);
    }
    // Opaque whatever the inputs' alpha, so transparent areas can be seen in the difference too.
    out[3] = 255;
  }
  return result;
}

}  // namespace quill::platform::render
