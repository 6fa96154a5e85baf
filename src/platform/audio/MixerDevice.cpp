#include "platform/audio/MixerDevice.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/Log.h"
#include "platform/audio/WavCapture.h"

namespace quill::platform::audio {

namespace {

// Frames of a buffer on the silent driver (under 3 ms).
constexpr int kSilentBufferFrames = 128;

// Whether a sound device is worth asking for. Probing a machine without one makes the sound
// libraries print pages of complaints, so a headless machine goes to the silent driver directly.
bool SoundDeviceLikely() {
  if (std::getenv("SDL_AUDIODRIVER") != nullptr || std::getenv("PULSE_SERVER") != nullptr) return true;
  std::error_code error;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
    const std::filesystem::path dir(runtime);
    if (std::filesystem::exists(dir / "pulse" / "native", error) ||
        std::filesystem::exists(dir / "pipewire-0", error)) {
      return true;
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error)) {
    if (entry.path().filename().string().starts_with("pcm")) return true;
  }
  return false;
}

// SDL announces the disk driver on stderr as a critical message; the log stream says it instead.
class QuietAudioLog {
 public:
  QuietAudioLog() : saved_(SDL_LogGetPriority(SDL_LOG_CATEGORY_AUDIO)) {
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
  }
  ~QuietAudioLog() { SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, saved_); }
  QuietAudioLog(const QuietAudioLog&) = delete;
  QuietAudioLog& operator=(const QuietAudioLog&) = delete;

 private:
  SDL_LogPriority saved_;
};

bool OpenOn(const char* driver, const MixerOptions& options, const char* device, std::string& why) {
  if (driver != nullptr) {
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  } else {
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  QuietAudioLog quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why = SDL_GetError();
    return false;
  }
  // Exactly the format asked for: SDL converts for the device, so a capture has a known layout.
  // The silent driver's thread sleeps a whole buffer at a time, and closing waits for it to sleep
  // two more (the drain): short buffers there, so that quitting is not held up (nobody hears their
  // latency).
  const bool silent = driver != nullptr && std::string_view(driver) == "dummy";
  const int frames = silent ? std::min(options.bufferFrames, kSilentBufferFrames) : options.bufferFrames;
  if (Mix_OpenAudioDevice(options.sampleRate, AUDIO_S16LSB, options.speakers, frames, device, 0) != 0) {
    why = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

}  // namespace

std::optional<OpenedMixer> OpenMixer(const MixerOptions& options) {
  OpenedMixer opened;
  std::string why;
  bool ok = false;
  if (!options.captureFile.empty()) {
    opened.rawCapture = options.captureFile.string() + ".part";
    ok = OpenOn("disk", options, opened.rawCapture.c_str(), why);
    if (!ok) LogError("audio: cannot mix into " + options.captureFile.string() + ": " + why);
  } else {
    if (SoundDeviceLikely()) {
      ok = OpenOn(nullptr, options, nullptr, why);
      if (!ok) Log("audio: no sound device (" + why + "); mixing on the silent dummy driver");
    }
    if (!ok) {
      ok = OpenOn("dummy", options, nullptr, why);
      if (!ok) LogError("audio: cannot start the mixer: " + why);
    }
  }
  if (!ok) return std::nullopt;
  Mix_Init(MIX_INIT_OGG);
  Mix_AllocateChannels(options.channels);
  opened.driver = SDL_GetCurrentAudioDriver() != nullptr ? SDL_GetCurrentAudioDriver() : "";
  opened.sampleRate = options.sampleRate;
  opened.speakers = options.speakers;
  return opened;
}

void CloseMixer(const OpenedMixer& mixer, const MixerOptions& options) {
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  Mix_CloseAudio();
  Mix_Quit();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (mixer.rawCapture.empty()) return;
  const std::string failed =
      FinishWavCapture(mixer.rawCapture, options.captureFile, mixer.sampleRate, mixer.speakers);
  if (!failed.empty()) LogError("audio: " + failed);
}

}  // namespace quill::platform::audio
