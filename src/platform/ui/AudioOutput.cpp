#include "platform/ui/AudioOutput.h"

namespace quill::platform {

namespace {

std::unique_ptr<AudioOutput>& Installed() {
  static std::unique_ptr<AudioOutput> output;
  return output;
}

}  // namespace

AudioOutput* AudioOutput::Current() { return Installed().get(); }

void AudioOutput::Install(std::unique_ptr<AudioOutput> output) {
  // The old output goes first: a mixer may own a device the new one wants to open.
  Installed().reset();
  Installed() = std::move(output);
}

}  // namespace quill::platform
