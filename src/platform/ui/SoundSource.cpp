/*
 * Keeps its own playback state and clock, and mirrors them to a voice of the audio output when one
 * is installed. Play, Stop, Pause and Resume change the state before they tell the output, so the
 * source behaves the same without one. OnFrame advances the clock and decides when the clip has
 * ended.
 */
#include "platform/ui/SoundSource.h"

#include <algorithm>
#include <cmath>

#include "platform/Engine.h"
#include "platform/bundle/Audio.h"

namespace quill::platform {

void SoundSource::SetClip(std::shared_ptr<AudioAsset> clip) {
  clip_ = std::move(clip);
  Stop();
}

void SoundSource::SetMute(bool on) {
  mute_ = on;
  if (AudioOutput* out = AudioOutput::Current()) out->SetLevel(voice_, mute_, volume_);
}

void SoundSource::SetVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  if (AudioOutput* out = AudioOutput::Current()) out->SetLevel(voice_, mute_, volume_);
}

void SoundSource::StartVoice() {
  // Ends the previous voice first; its handle is about to be overwritten and could not be stopped
  // afterwards.
  StopVoice();
  if (AudioOutput* out = AudioOutput::Current()) {
    voice_ = out->Start(VoiceRequest{clip_, loop_, mute_, volume_, streamed_});
  }
}

void SoundSource::StopVoice() {
  if (!voice_) return;
  if (AudioOutput* out = AudioOutput::Current()) out->Stop(voice_);
  voice_ = {};
}

void SoundSource::SetSpatialBlend(double blend) { spatialBlend_ = std::clamp(blend, 0.0, 1.0); }

// Masks the stored status without changing it, which is how a source enabled again carries on
// where it was.
SoundSource::Status SoundSource::Current() const {
  return IsActiveAndEnabled() ? status_ : Status::Stopped;
}

void SoundSource::Play() {
  time_ = 0;
  const bool playable = clip_ != nullptr && !clip_->IsDestroyed() && clip_->LengthSeconds() > 0;
  // Play on a disabled source leaves it stopped; enabling it later does not make up for the call.
  status_ = playable && IsActiveAndEnabled() ? Status::Playing : Status::Stopped;
  if (status_ == Status::Playing) {
    StartVoice();
  } else {
    StopVoice();
  }
}

void SoundSource::Stop() {
  status_ = Status::Stopped;
  time_ = 0;
  StopVoice();
}

void SoundSource::Pause() {
  if (Current() != Status::Playing) return;
  status_ = Status::Paused;
  if (AudioOutput* out = AudioOutput::Current()) out->SetPaused(voice_, true);
}

void SoundSource::Resume() {
  if (Current() != Status::Paused) return;
  status_ = Status::Playing;
  if (AudioOutput* out = AudioOutput::Current()) out->SetPaused(voice_, false);
}

bool SoundSource::IsPlaying() const { return Current() == Status::Playing; }

bool SoundSource::IsPaused() const { return Current() == Status::Paused; }

double SoundSource::Time() const { return Current() == Status::Stopped ? 0 : time_; }

bool SoundSource::IsAudible() const { return IsPlaying() && !mute_ && volume_ > 0; }

void SoundSource::OnStart() {
  // A source played before its first frame is already playing; starting does not restart it.
  if (playOnStart_ && status_ == Status::Stopped) Play();
}

void SoundSource::OnFrame() {
  if (status_ != Status::Playing) return;
  const double length = clip_ != nullptr ? clip_->LengthSeconds() : 0;
  if (length <= 0) {
    Stop();  // the clip was destroyed under the source
    return;
  }
  time_ += GetEngine().GetTime().unscaledDeltaTime;
  if (time_ < length) return;
  if (loop_) {
    // Keeps the overshoot, even over several rounds: with a 2 s clip, 2.5 s becomes 0.5 s and 5 s
    // becomes 1 s.
    time_ = std::fmod(time_, length);
  } else {
    // The output ends the voice itself once the clip has been heard to its end, which may be later
    // when the frame clock runs ahead of real time.
    status_ = Status::Stopped;
    time_ = 0;
  }
}

void SoundSource::OnDestroyed() { StopVoice(); }

}  // namespace quill::platform
