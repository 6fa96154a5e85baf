#pragma once
// Opening and closing the mixer on an SDL audio driver.
//
// The driver is chosen so that a run never fails for want of sound: with a capture file the `disk`
// driver writes everything mixed there; otherwise the system's sound device is used when there is
// one, and SDL's silent `dummy` driver when there is none or it cannot be opened (said once on the
// log stream). SDL_AUDIODRIVER in the environment still picks a driver by hand.
//
// Main thread only; one mixer per process.
#include <filesystem>
#include <optional>
#include <string>

namespace quill::platform::audio {

struct MixerOptions {
  // Non-empty: mix onto the disk driver and leave a WAV file here when the mixer closes.
  std::filesystem::path captureFile;
  int sampleRate = 44100;
  int speakers = 2;
  // Mixer channels: effects playing at once (the music stream is not one of them).
  int channels = 32;
  int bufferFrames = 1024;
};

struct OpenedMixer {
  std::string driver;  // "disk", "dummy", "alsa", ...
  int sampleRate = 0;
  int speakers = 0;
  std::filesystem::path rawCapture;  // where the disk driver writes, when capturing
};

// Opens SDL's audio and the mixer. Nothing is open when it fails (the reason is logged).
std::optional<OpenedMixer> OpenMixer(const MixerOptions& options);
// Closes what OpenMixer opened and turns a capture into its WAV file.
void CloseMixer(const OpenedMixer& mixer, const MixerOptions& options);

}  // namespace quill::platform::audio
