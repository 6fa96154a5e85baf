/*
 * Turns a raw sample capture into a WAV file by writing a 44-byte header and copying the samples
 * after it. The result is built beside the target and renamed once complete, and the raw file is
 * removed last, so a failure on the way leaves the raw capture in place.
 */
#include "platform/audio/WavCapture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

namespace quill::platform::audio {

namespace {

// Appends the low bytes of the value, least significant first, as WAV requires: 44100 in 4 bytes
// becomes 44 AC 00 00.
void Put(std::vector<char>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void PutId(std::vector<char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

std::vector<char> Header(uint32_t dataSize, int sampleRate, int speakers) {
  const auto channels = static_cast<uint32_t>(speakers);
  const auto rate = static_cast<uint32_t>(sampleRate);
  std::vector<char> out;
  PutId(out, "RIFF");
  // The RIFF size leaves out its own 8-byte start, so it is the 44 header bytes minus 8, plus the
  // data.
  Put(out, 36 + dataSize, 4);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, channels, 2);
  Put(out, rate, 4);
  Put(out, rate * channels * 2, 4);
  Put(out, channels * 2, 2);
  Put(out, 16, 2);
  PutId(out, "data");
  Put(out, dataSize, 4);
  return out;
}

}  // namespace

std::string FinishWavCapture(const std::filesystem::path& rawFile, const std::filesystem::path& wavFile,
                             int sampleRate, int speakers) {
  std::error_code error;
  const uintmax_t rawSize = std::filesystem::file_size(rawFile, error);
  if (error) return "cannot read " + rawFile.string() + ": " + error.message();
  const uintmax_t frameBytes = static_cast<uintmax_t>(speakers) * 2;
  // Drops an incomplete last frame: in stereo a frame is 4 bytes, so 10 raw bytes give 8. The
  // speaker count must not be 0.
  const uintmax_t dataSize = rawSize - rawSize % frameBytes;
  // Leaves room for the 36 that Header adds, which would otherwise wrap the 32-bit size.
  if (dataSize > UINT32_MAX - 36) return "the capture is too long for a WAV file";

  std::ifstream in(rawFile, std::ios::binary);
  const std::filesystem::path temporary = wavFile.string() + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  if (!in || !out) return "cannot write " + wavFile.string();
  const std::vector<char> header = Header(static_cast<uint32_t>(dataSize), sampleRate, speakers);
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  std::array<char, 64 * 1024> buffer{};
  uintmax_t left = dataSize;
  while (left > 0 && in && out) {
    const auto want = static_cast<std::streamsize>(std::min<uintmax_t>(left, buffer.size()));
    in.read(buffer.data(), want);
    out.write(buffer.data(), in.gcount());
    left -= static_cast<uintmax_t>(in.gcount());
    // The raw file ended early; left stays above 0 and the check below reports failure.
    if (in.gcount() == 0) break;
  }
  // Closing flushes the last bytes, so a write error there is seen by the check.
  out.close();
  if (left != 0 || !out) {
    std::filesystem::remove(temporary, error);
    return "cannot write " + wavFile.string();
  }
  std::filesystem::rename(temporary, wavFile, error);
  if (error) return "cannot write " + wavFile.string() + ": " + error.message();
  std::filesystem::remove(rawFile, error);
  return {};
}

}  // namespace quill::platform::audio
