/*
 * Ties the installed audio output to one object's lifetime: the constructor opens and installs a
 * mixer, and the destructor installs null in its place.
 */
#include "app/AudioSession.h"

#include "platform/audio/MixerOutput.h"

namespace quill::app {

AudioSession::AudioSession(const std::optional<std::string>& captureFile) {
  platform::audio::MixerOptions options;
  if (captureFile) options.captureFile = std::filesystem::absolute(*captureFile);
  platform::AudioOutput::Install(platform::audio::MixerOutput::Open(options));
}

AudioSession::~AudioSession() { platform::AudioOutput::Install(nullptr); }

}  // namespace quill::app
