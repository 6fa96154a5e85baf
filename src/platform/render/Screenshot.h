#pragma once
// Saving frames as PNG files, and comparing frames with reference pictures.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quill::platform::render {

// An RGBA picture, rows from the top.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// Writes the pixels as a PNG file (through a temporary file beside it, so a reader never sees half
// a picture). Returns the reason on failure, nullopt on success.
std::optional<std::string> SavePng(const std::filesystem::path& path, int width, int height,
                                   std::span<const uint8_t> rgba);

// Reads a PNG or JPEG file; nullopt with `error` set when it cannot be read.
std::optional<Picture> LoadPicture(const std::filesystem::path& path, std::string& error);

struct Comparison {
  bool sameSize = false;
  int differentPixels = 0;  // pixels with a channel further off than the tolerance
  int largestDifference = 0;
  Picture difference;       // red where pixels differ, a faint copy of the reference elsewhere
};

// Compares two pictures channel by channel; a pixel differs when any channel is more than
// `tolerance` (0..255) away.
Comparison ComparePictures(const Picture& actual, const Picture& expected, int tolerance);

}  // namespace quill::platform::render
