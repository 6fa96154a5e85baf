#pragma once
// Audio clips: WAV files (PCM 8/16/24/32-bit or 32-bit float, plain or extensible format header)
// and Ogg Vorbis files.
//
// A clip keeps the file as it was stored, so that long music can be streamed from it and nothing is
// decoded that is never played; loading checks the headers and reads the clip's shape (channels,
// rate, length). Decode gives the whole clip as interleaved float samples in -1..1.
//
// Threads: the free functions are pure and may run on any thread.
#include <cstdint>
#include <memory>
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

enum class AudioCodec { Wav, OggVorbis };

// The shape of a clip, read from its headers.
struct AudioInfo {
  AudioCodec codec = AudioCodec::Wav;
  int channels = 0;
  int sampleRate = 0;
  uint64_t frames = 0;
};

// Tells the codec by the file's magic ("RIFF" or "OggS") and checks the headers.
BundleResult<AudioInfo> ReadAudioInfo(std::span<const uint8_t> file);
// Decodes every sample of a clip of either codec.
BundleResult<DecodedAudio> DecodeAudio(std::span<const uint8_t> file);
BundleResult<DecodedAudio> DecodeWav(std::span<const uint8_t> file);
BundleResult<DecodedAudio> DecodeOggVorbis(std::span<const uint8_t> file);
BundleResult<AudioInfo> ReadOggVorbisInfo(std::span<const uint8_t> file);

// A 32-bit float WAV file holding `audio`.
std::vector<uint8_t> EncodeWavFloat(const DecodedAudio& audio);

class AudioAsset final : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Audio;

  // A clip over a stored file whose headers ReadAudioInfo accepted; `file` must stay valid while
  // `owner` is alive.
  AudioAsset(std::string name, AudioInfo info, std::shared_ptr<const void> owner,
             std::span<const uint8_t> file)
      : Asset(std::move(name), kType), info_(info), owner_(std::move(owner)), file_(file) {}
  // A clip made in memory, kept as a float WAV file.
  AudioAsset(std::string name, const DecodedAudio& audio);

  // Reads the headers of `file` (which `owner` keeps alive) and wraps it.
  static BundleResult<std::shared_ptr<AudioAsset>> FromFile(std::string name,
                                                            std::shared_ptr<const void> owner,
                                                            std::span<const uint8_t> file);

  AudioCodec Codec() const { return info_.codec; }
  int Channels() const { return IsDestroyed() ? 0 : info_.channels; }
  int SampleRate() const { return IsDestroyed() ? 0 : info_.sampleRate; }
  uint64_t FrameCount() const { return IsDestroyed() ? 0 : info_.frames; }
  double LengthSeconds() const {
    return SampleRate() > 0 ? static_cast<double>(FrameCount()) / SampleRate() : 0.0;
  }
  // The stored file; empty once destroyed.
  std::span<const uint8_t> File() const { return file_; }
  // What keeps File() alive: a player holding it may go on reading the bytes after the asset is
  // destroyed.
  std::shared_ptr<const void> FileOwner() const { return owner_; }
  BundleResult<DecodedAudio> Decode() const { return DecodeAudio(file_); }

 private:
  void ReleaseContent() override {
    file_ = {};
    owner_.reset();
  }

  AudioInfo info_;
  std::shared_ptr<const void> owner_;
  std::span<const uint8_t> file_;
};

}  // namespace quill::platform
