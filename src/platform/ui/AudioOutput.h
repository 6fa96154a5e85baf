#pragma once
// Where sound sources are heard: the seam between the UI model's sound sources and a real mixer
// (src/platform/audio). With nothing installed the sources keep their state and are silent.
//
// A voice is one playing clip. Handles carry a serial, so a handle whose voice ended or was taken
// over by a newer one is harmless: every call on it does nothing and IsSounding is false.
//
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

namespace quill::platform {

class AudioAsset;

struct VoiceHandle {
  int slot = -1;
  uint64_t serial = 0;

  explicit operator bool() const { return serial != 0; }
};

struct VoiceRequest {
  std::shared_ptr<AudioAsset> clip;
  bool loop = false;
  bool mute = false;
  double volume = 1;
  // Played from the stored file as it goes (long music) rather than decoded whole first.
  bool streamed = false;
};

class AudioOutput {
 public:
  AudioOutput() = default;
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  virtual ~AudioOutput() = default;

  // Starts the clip from its beginning. An empty handle when it cannot be played (the reason is
  // logged with the clip's name).
  virtual VoiceHandle Start(const VoiceRequest& request) = 0;
  virtual void Stop(VoiceHandle voice) = 0;
  virtual void SetPaused(VoiceHandle voice, bool paused) = 0;
  virtual void SetLevel(VoiceHandle voice, bool mute, double volume) = 0;
  // True while the voice is still heard (or would be, unmuted and unpaused).
  virtual bool IsSounding(VoiceHandle voice) const = 0;
  // The application went to the background (true) or came back: everything falls silent and then
  // resumes where it was; voices paused on their own stay paused.
  virtual void SetApplicationPaused(bool paused) = 0;

  // The installed output, or null.
  static AudioOutput* Current();
  // Replaces the process's output (stopping what the old one played); nullptr removes it.
  static void Install(std::unique_ptr<AudioOutput> output);
};

}  // namespace quill::platform
