/*
 * Builds the image and sound files that tests feed to the decoders and the bundle writer, and
 * handles files on disk. Images come from one fixed pixel pattern sent through the platform
 * encoders, so a test can build the pattern again and compare. WAV files are assembled chunk by
 * chunk instead, which lets a test ask for headers that are wrong. Encoding and file failures are
 * thrown rather than returned.
 */
#include "platform_bundle/Fixtures.h"

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/bundle/ByteReader.h"
#include "platform/image/ImageCodec.h"

namespace quill::testing {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> RgbaPattern(int width, int height) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red runs from 0 to 255 across the width: 0, 127, 255 for three columns. A width of 1
      // divides by 1 instead of 0.
      pixels.push_back(static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1)));
      pixels.push_back(static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1)));
      pixels.push_back(static_cast<uint8_t>((x + y) % 2 == 0 ? 40 : 200));
      pixels.push_back(static_cast<uint8_t>(255 - x));
    }
  }
  return pixels;
}

std::vector<uint8_t> MakePng(int width, int height) {
  auto png = platform::EncodePng(width, height, RgbaPattern(width, height));
  if (!png) throw std::runtime_error(png.Error().ToString());
  return *png;
}

std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = MakePng(1, 1);
  auto put = [&](size_t at, uint32_t v) {
    // PNG numbers are big-endian, so the top byte goes first: 4097 becomes 00 00 10 01.
    for (int i = 0; i < 4; ++i) png[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);  // IHDR data starts after signature (8), length (4) and type (4)
  put(20, height);
  // Must come after both sizes are written, since the checksum covers them; with a stale one the
  // file would be refused as damaged instead of too large.
  put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));  // over type and 13 data bytes
  return png;
}

std::vector<uint8_t> MakeJpeg(int width, int height) {
  auto jpeg = platform::EncodeJpeg(width, height, RgbaPattern(width, height), 95);
  if (!jpeg) throw std::runtime_error(jpeg.Error().ToString());
  return *jpeg;
}

static void Chunk(std::vector<uint8_t>& out, const char* id, std::span<const uint8_t> body) {
  out.insert(out.end(), id, id + 4);
  // The size leaves out the padding byte added below, which RIFF requires after an odd body.
  platform::AppendLittleEndian(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

std::vector<uint8_t> MakeWav(const WavSpec& spec) {
  std::vector<uint8_t> fmt;
  using platform::AppendLittleEndian;
  // The delta makes the header lie: two 16-bit channels give 4, and a delta of 2 turns that into
  // 6.
  const uint16_t blockAlign = static_cast<uint16_t>(spec.channels * spec.bits / 8 + spec.blockAlignDelta);
  AppendLittleEndian(fmt, spec.extensible ? uint16_t{0xFFFE} : spec.formatTag);
  AppendLittleEndian(fmt, spec.channels);
  AppendLittleEndian(fmt, spec.sampleRate);
  AppendLittleEndian(fmt, static_cast<uint32_t>(spec.sampleRate * blockAlign));
  AppendLittleEndian(fmt, blockAlign);
  AppendLittleEndian(fmt, spec.bits);
  if (spec.extensible) {
    // Size of the extension: 2 bytes of valid bits, 4 of channel mask and 16 of GUID.
    AppendLittleEndian(fmt, uint16_t{22});
    AppendLittleEndian(fmt, spec.bits);
    AppendLittleEndian(fmt, uint32_t{0});
    AppendLittleEndian(fmt, spec.formatTag);  // first two bytes of the sub-format GUID
    const uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                              0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), rest, rest + 14);
  }
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
  if (!spec.extraChunk.empty()) Chunk(body, "LIST", spec.extraChunk);
  Chunk(body, "fmt ", fmt);
  Chunk(body, "data", spec.data);
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  // Counts WAVE and the chunks but not the 8 bytes of RIFF header.
  AppendLittleEndian(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

fs::path FreshDir(const std::string& name) {
  const char* root = std::getenv("QUILL_TEST_TMP");
  fs::path dir = fs::path(root != nullptr ? root : fs::temp_directory_path().string()) / name;
  // Wipes what an earlier run left, so tests running at the same time need different names.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Also catches a file that couldn't be opened, as the write then fails.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const fs::path& path, std::string_view text) {
  WriteFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace quill::testing
