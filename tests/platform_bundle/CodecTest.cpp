// Image and WAV decoding: real files in, exact pixels and samples out, damaged files rejected.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bundle/Audio.h"
#include "platform/bundle/ByteReader.h"
#include "platform/bundle/Texture.h"
#include "platform_bundle/Fixtures.h"

namespace quill::platform {
namespace {

using testing::MakeJpeg;
using testing::MakePng;
using testing::MakeWav;
using testing::PngClaiming;
using testing::RgbaPattern;
using testing::WavSpec;

TEST(ImageDecode, PngGivesExactPixelsAndJpegTheRightSize) {
  auto png = DecodeImage(MakePng(7, 5));
  ASSERT_TRUE(png) << png.Error().ToString();
  EXPECT_EQ(png->width, 7);
  EXPECT_EQ(png->height, 5);
  // PNG keeps pixels exactly, alpha included, so the whole buffer can be compared; for the JPEG
  // only the size and the alpha value are fixed.
  EXPECT_EQ(png->rgba, RgbaPattern(7, 5));

  auto jpeg = DecodeImage(MakeJpeg(16, 8));
  ASSERT_TRUE(jpeg) << jpeg.Error().ToString();
  EXPECT_EQ(jpeg->width, 16);
  EXPECT_EQ(jpeg->height, 8);
  ASSERT_EQ(jpeg->rgba.size(), 16u * 8 * 4);
  EXPECT_EQ(jpeg->rgba[3], 255);  // JPEG has no alpha: opaque
}

// A real JPEG whose start-of-frame segment claims the given size.
std::vector<uint8_t> JpegClaiming(uint16_t width, uint16_t height) {
  std::vector<uint8_t> jpeg = MakeJpeg(8, 8);
  const uint8_t sof[] = {0xFF, 0xC0};
  // Finds the baseline start-of-frame marker, which the fixture's encoder must have written; at is
  // the offset of its first byte.
  auto at = static_cast<size_t>(std::search(jpeg.begin(), jpeg.end(), std::begin(sof), std::end(sof)) - jpeg.begin());
  // Marker (2), length (2), precision (1), then height and width.
  jpeg[at + 5] = static_cast<uint8_t>(height >> 8);
  // Both sizes are big-endian: 30000 is 0x7530, stored as 0x75 and then 0x30. The compressed data
  // still describes 8x8 pixels, so only the claim is large.
  jpeg[at + 6] = static_cast<uint8_t>(height);
  jpeg[at + 7] = static_cast<uint8_t>(width >> 8);
  jpeg[at + 8] = static_cast<uint8_t>(width);
  return jpeg;
}

// A JPEG whose Huffman table declares more codes than a table holds: decoders without the bound
// write past their table.
std::vector<uint8_t> JpegWithOversizedHuffmanTable() {
  const char* hex = "ffd8ffc400130011111111111111111111111111111111";
  std::vector<uint8_t> out;
  // Takes two digits at a time and tests only the first for the end, so the string needs an even
  // number of digits.
  for (size_t i = 0; hex[i] != 0; i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  return out;
}

// A PNG whose image data chunk claims far more bytes than the file holds.
std::vector<uint8_t> PngWithHugeDataChunk() {
  std::vector<uint8_t> png = MakePng(2, 2);
  const uint8_t idat[] = {'I', 'D', 'A', 'T'};
  // A PNG chunk is a 4-byte length, a 4-byte type, the data and a checksum. Stepping back 4 from
  // the type gives the start of the length.
  auto at = std::search(png.begin(), png.end(), std::begin(idat), std::end(idat)) - png.begin() - 4;
  // The length is big-endian, so setting its top two bytes makes it at least 0x7FFF0000, close to
  // 2 GiB, yet still within the 31 bits PNG allows. The chunk is wrong only because the file ends
  // long before.
  png[at] = 0x7F;
  png[at + 1] = 0xFF;
  return png;
}

TEST(ImageDecode, RejectsOtherFormatsDamageAndOversizedImages) {
  std::vector<uint8_t> png = MakePng(4, 4);
  std::vector<uint8_t> cut(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  std::vector<uint8_t> jpeg = MakeJpeg(32, 32);
  const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
  // The kind matters as much as the refusal: an unknown signature is BadFormat, a known format
  // with broken content is Corrupt, and a well-formed header asking for too much is LimitExceeded.
  // The size cases include narrow ones: 4097x4096 is 16781312 pixels, just 4096 more than a square
  // of 4096.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    BundleErrorKind kind;
    // Left empty where the wording doesn't matter: searching for an empty string succeeds at
    // position 0, so the message check then passes.
    const char* says = "";  // part of the message
  } cases[] = {
      {"empty", {}, BundleErrorKind::BadFormat},
      {"gif", std::vector<uint8_t>(std::begin(gif), std::end(gif)), BundleErrorKind::BadFormat},
      {"half a png", cut, BundleErrorKind::Corrupt},
      {"png signature only", std::vector<uint8_t>(png.begin(), png.begin() + 8), BundleErrorKind::Corrupt},
      {"data chunk longer than the file", PngWithHugeDataChunk(), BundleErrorKind::Corrupt},
      {"wider than the limit", PngClaiming(kMaxTextureSide + 1, 1), BundleErrorKind::LimitExceeded},
      {"both sides over the limit", PngClaiming(9000, 9000), BundleErrorKind::LimitExceeded},
      // Past the pixel budget, refused by the declared size before anything is allocated.
      {"png declaring 8192x8192", PngClaiming(8192, 8192), BundleErrorKind::LimitExceeded,
       "too large: 8192\u00d78192"},
      {"png declaring 4097x4096", PngClaiming(4097, 4096), BundleErrorKind::LimitExceeded,
       "too large: 4097\u00d74096"},
      {"png past the decoder's own limit", PngClaiming(0x7FFFFFFF, 1), BundleErrorKind::LimitExceeded,
       "too large: 2147483647\u00d71"},
      {"jpeg declaring 30000x30000", JpegClaiming(30000, 30000), BundleErrorKind::LimitExceeded,
       "too large: 30000\u00d730000"},
      {"jpeg declaring 4096x4097", JpegClaiming(4096, 4097), BundleErrorKind::LimitExceeded,
       "too large: 4096\u00d74097"},
      {"jpeg with an oversized huffman table", JpegWithOversizedHuffmanTable(), BundleErrorKind::Corrupt},
      {"half a jpeg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), BundleErrorKind::Corrupt},
  };
  for (const Case& c : cases) {
    auto result = DecodeImage(c.file);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.Error().kind, c.kind) << c.what << ": " << result.Error().ToString();
    // The message must show the declared size, which proves that it was read from the header and
    // not from decoded pixels.
    EXPECT_NE(result.Error().message.find(c.says), std::string::npos) << c.what << ": " << result.Error().ToString();
  }
  // A long thin picture within the budget decodes.
  EXPECT_TRUE(DecodeImage(MakePng(kMaxTextureSide, 2)));
}

TEST(ImageNote, ANoteTravelsInsideAPngThatStillDecodes) {
  const std::vector<uint8_t> png = MakePng(3, 2);
  // The note has bytes outside ASCII, so it must come back byte for byte and not through a text
  // conversion.
  const std::string note = "https://cdn.example.com/avatar/\xe5\xa4\xb4.png";
  auto noted = WithPngNote(png, note);
  ASSERT_TRUE(noted);
  EXPECT_EQ(PngNote(*noted), note);
  // A decoder that doesn't know the added chunk has to skip it, and the picture must be unchanged.
  auto decoded = DecodeImage(*noted);
  ASSERT_TRUE(decoded) << decoded.Error().ToString();
  EXPECT_EQ(decoded->rgba, RgbaPattern(3, 2));

  std::vector<uint8_t> damaged = *noted;
  // The signature takes 8 bytes and the IHDR chunk 25 (4 length, 4 type, 13 data, 4 checksum), so
  // the note's chunk starts at 33 and its data at 41. The chunk's checksum is left as it was and
  // no longer fits.
  damaged[8 + 25 + 8] ^= 0x20;  // a byte of the note
  // Keeps 43 bytes, which ends the file two bytes into the note's data.
  std::vector<uint8_t> cut(noted->begin(), noted->begin() + 8 + 25 + 10);
  // A PNG without a note, a damaged or cut one, a JPEG and an empty file all answer with no note
  // rather than an error.
  for (const auto& file : {png, damaged, cut, MakeJpeg(4, 4), std::vector<uint8_t>()}) {
    EXPECT_FALSE(PngNote(file).has_value());
  }
  EXPECT_FALSE(WithPngNote(MakeJpeg(4, 4), note).has_value());
}

TEST(ImageEncode, PngAndJpegRoundTripAndBadSizesAreRefused) {
  const std::vector<uint8_t> pixels = RgbaPattern(9, 3);
  auto png = EncodePng(9, 3, pixels);
  ASSERT_TRUE(png) << png.Error().ToString();
  EXPECT_TRUE(IsPng(*png));
  // The pattern's alpha differs from column to column, so a lost alpha channel would show here.
  EXPECT_EQ(DecodeImage(*png)->rgba, pixels);

  auto jpeg = EncodeJpeg(9, 3, pixels, 90);
  ASSERT_TRUE(jpeg) << jpeg.Error().ToString();
  EXPECT_EQ(DecodeImage(*jpeg)->width, 9);

  EXPECT_FALSE(EncodePng(0, 3, {}));
  // The buffer must hold width x height x 4 bytes, here 108; 8 bytes would make the encoder read
  // past the end.
  EXPECT_FALSE(EncodePng(9, 3, std::span(pixels).first(8)));
  EXPECT_FALSE(EncodePng(kMaxTextureSide + 1, 1, pixels));
  EXPECT_FALSE(EncodeJpeg(9, 3, pixels, 0));
}

// The cast to unsigned keeps the bit pattern: -32768 becomes 0x8000 and is stored as 0x00, 0x80.
std::vector<uint8_t> Le16(std::initializer_list<int16_t> values) {
  std::vector<uint8_t> out;
  for (int16_t v : values) AppendLittleEndian(out, static_cast<uint16_t>(v));
  return out;
}

TEST(WavDecode, SampleFormatsConvertToFloat) {
  float half = 0.5f;
  std::vector<uint8_t> floatData(sizeof half);
  // Copies the float in the host's byte order, which matches the little-endian WAV layout only on
  // a little-endian host.
  std::memcpy(floatData.data(), &half, sizeof half);
  // Integers are divided by half their range. 8-bit samples are unsigned with 128 as silence, so
  // 255 gives 127/128; wider ones are signed, so the 24-bit value 0xC00000 is -4194304 / 8388608 =
  // -0.5. These results are exact in a float, which allows comparing with ==.
  struct Case {
    const char* what;
    // The rows fill it in the order format tag, channels, sample rate, bits, extensible, data,
    // extra chunk and block align delta. The last row's extra chunk has three bytes, so the reader
    // must step over a padding byte to find fmt.
    WavSpec spec;
    int channels;
    std::vector<float> samples;
  } cases[] = {
      {"pcm8", {1, 1, 8000, 8, false, {0, 128, 255}, {}, 0}, 1, {-1.0f, 0.0f, 127.0f / 128}},
      {"pcm16 stereo", {1, 2, 44100, 16, false, Le16({-32768, 16384}), {}, 0}, 2, {-1.0f, 0.5f}},
      {"pcm24", {1, 1, 8000, 24, false, {0x00, 0x00, 0xC0}, {}, 0}, 1, {-0.5f}},
      {"pcm32", {1, 1, 8000, 32, false, {0, 0, 0, 0x40}, {}, 0}, 1, {0.5f}},
      {"float32", {3, 1, 8000, 32, false, floatData, {}, 0}, 1, {0.5f}},
      {"extensible pcm16", {1, 1, 8000, 16, true, Le16({16384}), {}, 0}, 1, {0.5f}},
      {"odd chunk before fmt", {1, 1, 8000, 16, false, Le16({16384}), {'a', 'b', 'c'}, 0}, 1, {0.5f}},
  };
  for (const Case& c : cases) {
    auto audio = DecodeWav(MakeWav(c.spec));
    ASSERT_TRUE(audio) << c.what << ": " << audio.Error().ToString();
    EXPECT_EQ(audio->channels, c.channels) << c.what;
    EXPECT_EQ(audio->sampleRate, static_cast<int>(c.spec.sampleRate)) << c.what;
    EXPECT_EQ(audio->samples, c.samples) << c.what;
  }
}

TEST(WavDecode, RejectsMalformedFiles) {
  std::vector<uint8_t> good = MakeWav({1, 1, 8000, 16, false, Le16({1, 2}), {}, 0});
  std::vector<uint8_t> longData = good;
  // RIFF and WAVE take 12 bytes and the fmt chunk 24, so data starts at 36 with its size at 40.
  // The size goes from 4 to 255 in a file of 48 bytes.
  longData[40] = 0xFF;  // data chunk size now runs past the file
  std::vector<uint8_t> notRiff = good;
  notRiff[0] = 'X';
  // Three kinds are told apart: BadFormat for a missing chunk or unsupported header values,
  // Truncated where a size or field runs past the end, and Corrupt where the samples don't fill
  // whole frames. The partial frame has 3 bytes where two 16-bit channels need 4.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    BundleErrorKind kind;
    const char* says = "";  // part of the message
  } cases[] = {
      {"not RIFF", notRiff, BundleErrorKind::BadFormat},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), BundleErrorKind::BadFormat},
      {"data size past the end", longData, BundleErrorKind::Truncated},
      {"cut inside fmt", std::vector<uint8_t>(good.begin(), good.begin() + 20), BundleErrorKind::Truncated},
      {"12-bit samples", MakeWav({1, 1, 8000, 12, false, {1, 2}, {}, 0}), BundleErrorKind::BadFormat},
      {"no channels", MakeWav({1, 0, 8000, 16, false, {}, {}, 0}), BundleErrorKind::BadFormat},
      {"compressed format", MakeWav({2, 1, 8000, 16, false, {1, 2}, {}, 0}), BundleErrorKind::BadFormat},
      {"block size lies", MakeWav({1, 2, 8000, 16, false, Le16({1, 2}), {}, 2}), BundleErrorKind::BadFormat},
      {"partial frame", MakeWav({1, 2, 8000, 16, false, {1, 2, 3}, {}, 0}), BundleErrorKind::Corrupt},
  };
  for (const Case& c : cases) {
    auto result = DecodeWav(c.file);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.Error().kind, c.kind) << c.what << ": " << result.Error().ToString();
  }
}

}  // namespace
}  // namespace quill::platform
