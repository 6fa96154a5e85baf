#pragma once
// The sound of one `quill run`: the mixer is installed as the audio output before the engine exists
// and removed after it is gone (the last sources stop on the way out), which also finishes the
// `--audio-out` WAV file.
#include <filesystem>
#include <optional>
#include <string>

namespace quill::app {

class AudioSession {
 public:
  // With `captureFile`, everything mixed goes there instead of to a sound device.
  explicit AudioSession(const std::optional<std::string>& captureFile);
  ~AudioSession();
  AudioSession(const AudioSession&) = delete;
  AudioSession& operator=(const AudioSession&) = delete;
};

}  // namespace quill::app
