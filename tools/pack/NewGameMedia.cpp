/*
 * Draws a picture and synthesises a sound by arithmetic alone, with no asset files to read.
 * SampleLogoPng fills an RGBA buffer pixel by pixel and returns whatever the PNG encoder gives,
 * its failure included. SampleClickWav writes a 44-byte header followed by the samples, and has no
 * way to report failure.
 */
#include "pack/NewGameMedia.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/image/ImageCodec.h"

namespace quill::pack {

namespace {

// The radii 120 and 104 in the drawing loop are pixels chosen for this side, so change them
// together.
constexpr int kLogoSide = 256;
constexpr int kClickRate = 22050;
constexpr double kClickSeconds = 0.08;

void PutLittleEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

platform::BundleResult<std::vector<uint8_t>> SampleLogoPng() {
  std::vector<uint8_t> rgba(size_t{kLogoSide} * kLogoSide * 4, 0);
  const double centre = (kLogoSide - 1) / 2.0;
  for (int y = 0; y < kLogoSide; ++y) {
    for (int x = 0; x < kLogoSide; ++x) {
      const double distance = std::hypot(x - centre, y - centre);
      uint8_t* pixel = &rgba[(size_t{static_cast<size_t>(y)} * kLogoSide + x) * 4];
      if (distance > 120) continue;  // transparent ground
      const bool ring = distance > 104;
      const double shade = 1.0 - 0.45 * y / kLogoSide;  // lighter at the top
      pixel[0] = ring ? 235 : static_cast<uint8_t>(60 * shade);
      pixel[1] = ring ? 240 : static_cast<uint8_t>(130 * shade);
      pixel[2] = ring ? 250 : static_cast<uint8_t>(230 * shade);
      pixel[3] = 255;
    }
  }
  return platform::EncodePng(kLogoSide, kLogoSide, rgba);
}

std::vector<uint8_t> SampleClickWav() {
  // 0.08 s at 22,050 frames a second is 1,764 frames: 3,528 data bytes in a file of 3,572.
  const auto frames = static_cast<uint32_t>(kClickRate * kClickSeconds);
  const uint32_t dataBytes = frames * 2;
  std::vector<uint8_t> wav;
  wav.reserve(44 + dataBytes);
  PutTag(wav, "RIFF");
  // The RIFF size leaves out its own tag and size field: 3,572 - 8 = 3,564.
  PutLittleEndian(wav, 36 + dataBytes, 4);
  PutTag(wav, "WAVE");
  PutTag(wav, "fmt ");
  PutLittleEndian(wav, 16, 4);             // the format chunk's size
  PutLittleEndian(wav, 1, 2);              // PCM
  PutLittleEndian(wav, 1, 2);              // mono
  PutLittleEndian(wav, kClickRate, 4);     // frames a second
  PutLittleEndian(wav, kClickRate * 2, 4); // bytes a second
  PutLittleEndian(wav, 2, 2);              // bytes a frame
  PutLittleEndian(wav, 16, 2);             // bits a sample
  PutTag(wav, "data");
  PutLittleEndian(wav, dataBytes, 4);
  double phase = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kClickRate;
    const double pitch = 1200 - 5000 * t;  // falls from 1,200 Hz to 800 Hz
    // The phase is summed step by step because the pitch changes; sin(2 * pi * pitch * t) would
    // sweep twice as fast.
    phase += 2 * std::numbers::pi * pitch / kClickRate;
    const double level = 0.6 * std::exp(-t * 45) * std::sin(phase);
    const auto sample = static_cast<int16_t>(std::clamp(level, -1.0, 1.0) * 32767);
    PutLittleEndian(wav, static_cast<uint16_t>(sample), 2);
  }
  return wav;
}

}  // namespace quill::pack
