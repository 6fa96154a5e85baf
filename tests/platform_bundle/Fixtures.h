#pragma once
// Test fixtures for the bundle tests: real image and WAV files made with the platform's own encoders and by
// hand, and scratch folders under QUILL_TEST_TMP.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill::testing {

std::vector<uint8_t> Bytes(std::string_view text);

// A deterministic RGBA pattern and its PNG / JPEG encodings.
std::vector<uint8_t> RgbaPattern(int width, int height);
std::vector<uint8_t> MakePng(int width, int height);
std::vector<uint8_t> MakeJpeg(int width, int height);
// A 1x1 PNG whose header claims the given size, with a valid header checksum so that only the size
// is wrong; decoders read the header before any pixel data.
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height);

struct WavSpec {
  uint16_t formatTag = 1;  // 1 PCM, 3 float
  uint16_t channels = 1;
  uint32_t sampleRate = 8000;
  uint16_t bits = 16;
  bool extensible = false;          // wrap the tag in an extensible format header
  std::vector<uint8_t> data;        // the raw sample bytes
  std::vector<uint8_t> extraChunk;  // a chunk placed before "fmt " when not empty (id "LIST")
  int16_t blockAlignDelta = 0;      // to damage the block size
};
std::vector<uint8_t> MakeWav(const WavSpec& spec);

// An empty folder QUILL_TEST_TMP/<name> (removed first if it exists).
std::filesystem::path FreshDir(const std::string& name);

void WriteFile(const std::filesystem::path& path, std::span<const uint8_t> bytes);
void WriteFile(const std::filesystem::path& path, std::string_view text);
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);

}  // namespace quill::testing
