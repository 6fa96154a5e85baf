#pragma once
// Sound content for the sound tests: clips synthesised here, encoded as WAV (ours) and Ogg Vorbis
// (libvorbisenc), and a Hall module built by quill-pack around them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bundle/Audio.h"

namespace quill::testing {

// `seconds` of a cosine at `hertz` with peak `amplitude`, the same on every channel.
platform::DecodedAudio Tone(double seconds, double hertz, float amplitude, int channels = 1,
                            int sampleRate = 44100);
std::vector<uint8_t> MakeOgg(const platform::DecodedAudio& audio);
std::vector<uint8_t> MakeWav16(const platform::DecodedAudio& audio);

// Hall, packed into <root>/package:
//   Hall/Sound/click.wav     0.25 s mono 44.1 kHz tone at half scale
//   Hall/Sound/theme.ogg     0.5 s stereo Ogg Vorbis
//   Hall/Sound/notes.txt     not a sound
//   Hall/Burst/fx00.wav ...  kBurstClips short clips, for many plays at once
inline constexpr int kBurstClips = 40;
inline constexpr double kClickSeconds = 0.25;
struct SoundContent {
  std::filesystem::path packagedRoot;
  std::filesystem::path persistentRoot;
};
SoundContent PackSoundContent(const std::string& name);

}  // namespace quill::testing
