/*
 * Reads WAV headers and samples, writes float WAV files, and wraps stored files as audio assets.
 * ParseWav checks the file and yields its format with a view of the sample bytes; ReadAudioInfo
 * derives the clip's shape from that and DecodeWav converts the samples. Files starting with the
 * Ogg mark go to the Vorbis functions instead. A clip made in memory is encoded to a WAV file
 * first, so both kinds of asset hold file bytes.
 */
#include "platform/bundle/Audio.h"

#include <cstring>
#include <optional>

#include "platform/bundle/ByteReader.h"

namespace quill::platform {

namespace {
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr int kMaxChannels = 16;
constexpr uint32_t kMaxSampleRate = 768000;

struct WavFormat {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
};

BundleError WavError(BundleErrorKind kind, const char* message) {
  return MakeBundleError(kind, std::string("wav: ") + message);
}

// The caller must pass at least 4 bytes; the length is not checked here.
bool IdIs(std::span<const uint8_t> id, const char* text) { return std::memcmp(id.data(), text, 4) == 0; }

// Accepts only formats that SampleAt can convert, so the code after it needs no checks of its own.
BundleResult<WavFormat> ReadFormat(std::span<const uint8_t> chunk) {
  ByteReader in(chunk);
  WavFormat f;
  uint32_t byteRate = 0;
  if (!in.ReadU16(f.tag) || !in.ReadU16(f.channels) || !in.ReadU32(f.sampleRate) ||
      !in.ReadU32(byteRate) || !in.ReadU16(f.blockAlign) || !in.ReadU16(f.bits)) {
    return WavError(BundleErrorKind::Truncated, "format chunk too short");
  }
  if (f.tag == kFormatExtensible) {
    // cbSize, valid bits, channel mask, then the sub-format GUID whose first two bytes are the tag.
    uint16_t extraSize = 0, validBits = 0, subTag = 0;
    uint32_t channelMask = 0;
    // The 22 bytes are 2 for valid bits, 4 for the channel mask and 16 for the GUID.
    if (!in.ReadU16(extraSize) || extraSize < 22 || !in.ReadU16(validBits) ||
        !in.ReadU32(channelMask) || !in.ReadU16(subTag)) {
      return WavError(BundleErrorKind::Truncated, "extensible format chunk too short");
    }
    // From here on an extensible file is treated like a plain one with the same tag.
    f.tag = subTag;
  }
  if (f.tag != kFormatPcm && f.tag != kFormatFloat) {
    return WavError(BundleErrorKind::BadFormat, "only PCM and float samples are supported");
  }
  const bool bitsOk = f.tag == kFormatFloat ? f.bits == 32
                                            : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  if (!bitsOk) return WavError(BundleErrorKind::BadFormat, "unsupported sample size");
  if (f.channels == 0 || f.channels > kMaxChannels) {
    return WavError(BundleErrorKind::BadFormat, "unsupported channel count");
  }
  if (f.sampleRate == 0 || f.sampleRate > kMaxSampleRate) {
    return WavError(BundleErrorKind::BadFormat, "unsupported sample rate");
  }
  // Stereo 24-bit must give 2 * 3 = 6. As channels and bits were checked above, the block size is
  // also never 0, and ParseWav and ReadAudioInfo can divide by it.
  if (f.blockAlign != f.channels * (f.bits / 8)) {
    return WavError(BundleErrorKind::BadFormat, "block size does not match channels and sample size");
  }
  return f;
}

// Converts one little-endian sample to float, dividing integers by half their range so that the
// lowest value becomes exactly -1 and the highest stays just below 1.
float SampleAt(const uint8_t* p, const WavFormat& f) {
  switch (f.bits) {
    // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1 and 192 gives 0.5.
    case 8: return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    case 16: {
      // The cast to a signed type restores the sign: bytes 00 C0 form 0xC000, which is -16384 and
      // gives -0.5.
      auto v = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      return static_cast<float>(v) / 32768.0f;
    }
    case 24: {
      uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16);
      // Copies the sign bit into the empty top byte: 0x800000 becomes 0xFF800000, which is
      // -8388608 and gives -1.
      if (u & 0x800000u) u |= 0xFF000000u;
      return static_cast<float>(static_cast<int32_t>(u)) / 8388608.0f;
    }
    // Only 32-bit samples get here, since ReadFormat refuses other sizes.
    default: {
      uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                   (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
      if (f.tag == kFormatFloat) {
        float value;
        // The bits already are a float, so they are copied unchanged; such values are not clamped
        // to -1..1.
        std::memcpy(&value, &u, sizeof value);
        return value;
      }
      return static_cast<float>(static_cast<int32_t>(u)) / 2147483648.0f;
    }
  }
}
struct WavData {
  WavFormat format;
  std::span<const uint8_t> data;
};

// Walks the chunks in file order up to the first data chunk, skipping those it does not know. The
// returned data is a view into the file, so the file's bytes must outlive it.
BundleResult<WavData> ParseWav(std::span<const uint8_t> file) {
  ByteReader in(file);
  std::span<const uint8_t> riff, wave;
  uint32_t riffSize = 0;
  if (!in.ReadBytes(4, riff) || !in.ReadU32(riffSize) || !in.ReadBytes(4, wave)) {
    return WavError(BundleErrorKind::Truncated, "file too short");
  }
  if (!IdIs(riff, "RIFF") || !IdIs(wave, "WAVE")) {
    return WavError(BundleErrorKind::BadFormat, "not a RIFF/WAVE file");
  }
  std::optional<WavFormat> format;
  while (!in.AtEnd()) {
    std::span<const uint8_t> id, body;
    uint32_t size = 0;
    if (!in.ReadBytes(4, id) || !in.ReadU32(size)) {
      return WavError(BundleErrorKind::Truncated, "chunk header cut off");
    }
    if (!in.ReadBytes(size, body)) return WavError(BundleErrorKind::Truncated, "chunk cut off");
    if (IdIs(id, "fmt ")) {
      auto parsed = ReadFormat(body);
      if (!parsed) return parsed.Error();
      format = *parsed;
    } else if (IdIs(id, "data")) {
      // The format has to come first, because the frame size is needed to check the data.
      if (!format) return WavError(BundleErrorKind::BadFormat, "data chunk before format chunk");
      if (body.size() % format->blockAlign != 0) {
        return WavError(BundleErrorKind::Corrupt, "data is not a whole number of frames");
      }
      return WavData{*format, body};
    }
    // A 5-byte chunk takes up 6 bytes. A missing pad byte at the very end of the file is
    // tolerated.
    if ((size & 1u) != 0 && !in.AtEnd()) in.Skip(1);  // chunks are padded to even sizes
  }
  return WavError(BundleErrorKind::BadFormat, "no data chunk");
}

// The length test comes first so that a shorter file is not read past its end.
bool IsOgg(std::span<const uint8_t> file) { return file.size() >= 4 && IdIs(file.first(4), "OggS"); }

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  PutU16(out, v & 0xFFFFu);
  PutU16(out, v >> 16);
}
void PutId(std::vector<uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(id[i]));
}
}  // namespace

BundleResult<DecodedAudio> DecodeWav(std::span<const uint8_t> file) {
  auto wav = ParseWav(file);
  if (!wav) return wav.Error();
  DecodedAudio audio;
  audio.channels = wav->format.channels;
  audio.sampleRate = static_cast<int>(wav->format.sampleRate);
  // The width is in bytes and at least 1. For stereo 16-bit, 400 data bytes give 200 interleaved
  // samples, which is 100 frames.
  const size_t width = wav->format.bits / 8;
  audio.samples.resize(wav->data.size() / width);
  for (size_t i = 0; i < audio.samples.size(); ++i) {
    audio.samples[i] = SampleAt(wav->data.data() + i * width, wav->format);
  }
  return audio;
}

BundleResult<AudioInfo> ReadAudioInfo(std::span<const uint8_t> file) {
  if (IsOgg(file)) return ReadOggVorbisInfo(file);
  auto wav = ParseWav(file);
  if (!wav) return wav.Error();
  // Frames are data bytes over block size, so the length is known without converting a sample: 400
  // bytes of stereo 16-bit make 100.
  return AudioInfo{AudioCodec::Wav, wav->format.channels, static_cast<int>(wav->format.sampleRate),
                   wav->data.size() / wav->format.blockAlign};
}

BundleResult<DecodedAudio> DecodeAudio(std::span<const uint8_t> file) {
  // Whatever is not Ogg is tried as WAV, and ParseWav returns the error for unknown files.
  return IsOgg(file) ? DecodeOggVorbis(file) : DecodeWav(file);
}

// Writes a 44-byte header and then the samples bit for bit, so decoding returns the same values.
// 100 stereo frames make 200 samples and 800 data bytes, with a RIFF size of 836 and a file of 844
// bytes.
std::vector<uint8_t> EncodeWavFloat(const DecodedAudio& audio) {
  const auto channels = static_cast<uint32_t>(audio.channels);
  const auto dataSize = static_cast<uint32_t>(audio.samples.size() * sizeof(float));
  std::vector<uint8_t> out;
  out.reserve(44 + dataSize);
  PutId(out, "RIFF");
  PutU32(out, 36 + dataSize);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  PutU32(out, 16);
  PutU16(out, kFormatFloat);
  PutU16(out, channels);
  PutU32(out, static_cast<uint32_t>(audio.sampleRate));
  PutU32(out, static_cast<uint32_t>(audio.sampleRate) * channels * 4);
  PutU16(out, channels * 4);
  PutU16(out, 32);
  PutId(out, "data");
  PutU32(out, dataSize);
  for (float sample : audio.samples) {
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    PutU32(out, bits);
  }
  return out;
}

AudioAsset::AudioAsset(std::string name, const DecodedAudio& audio)
    : Asset(std::move(name), kType),
      info_{AudioCodec::Wav, audio.channels, audio.sampleRate, audio.FrameCount()} {
  auto file = std::make_shared<const std::vector<uint8_t>>(EncodeWavFloat(audio));
  // The view is taken before the pointer is moved away. It stays valid because moving the shared
  // pointer leaves the vector where it is.
  file_ = *file;
  owner_ = std::move(file);
}

// Only the headers are checked here; a file they rule out gives the error and no asset.
BundleResult<std::shared_ptr<AudioAsset>> AudioAsset::FromFile(std::string name,
                                                               std::shared_ptr<const void> owner,
                                                               std::span<const uint8_t> file) {
  auto info = ReadAudioInfo(file);
  if (!info) return info.Error();
  return std::make_shared<AudioAsset>(std::move(name), *info, std::move(owner), file);
}

}  // namespace quill::platform
