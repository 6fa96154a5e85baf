#pragma once
// Audio clips: WAV files (PCM 8/16/24/32-bit or 32-bit float, plain or extensible format header)
// decoded to interleaved float samples in -1..1.
//
// Threads: DecodeWav is pure and may run on any thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/bundle/Asset.h"
#include "platform/bundle/BundleResult.h"

namespace quill::platform {

struct DecodedAudio {
  int channels = 0;
  int sampleRate = 0;
  std::vector<float> samples;  // frames * channels values, interleaved

  size_t FrameCount() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

BundleResult<DecodedAudio> DecodeWav(std::span<const uint8_t> file);

class AudioAsset final : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Audio;

  AudioAsset(std::string name, DecodedAudio audio)
      : Asset(std::move(name), kType), audio_(std::move(audio)) {}

  int Channels() const { return audio_.channels; }
  int SampleRate() const { return audio_.sampleRate; }
  size_t FrameCount() const { return audio_.FrameCount(); }
  double LengthSeconds() const {
    return audio_.sampleRate > 0 ? static_cast<double>(FrameCount()) / audio_.sampleRate : 0.0;
  }
  std::span<const float> Samples() const { return audio_.samples; }

 private:
  void ReleaseContent() override { audio_ = DecodedAudio{}; }

  DecodedAudio audio_;
};

}  // namespace quill::platform
