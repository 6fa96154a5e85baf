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

void SoundSource::SetVolume(double volume) { volume_ = std::clamp(volume, 0.0, 1.0); }

void SoundSource::SetSpatialBlend(double blend) { spatialBlend_ = std::clamp(blend, 0.0, 1.0); }

SoundSource::Status SoundSource::Current() const {
  return IsActiveAndEnabled() ? status_ : Status::Stopped;
}

void SoundSource::Play() {
  time_ = 0;
  const bool playable = clip_ != nullptr && !clip_->IsDestroyed() && clip_->LengthSeconds() > 0;
  status_ = playable && IsActiveAndEnabled() ? Status::Playing : Status::Stopped;
}

void SoundSource::Stop() {
  status_ = Status::Stopped;
  time_ = 0;
}

void SoundSource::Pause() {
  if (Current() == Status::Playing) status_ = Status::Paused;
}

void SoundSource::Resume() {
  if (Current() == Status::Paused) status_ = Status::Playing;
}

bool SoundSource::IsPlaying() const { return Current() == Status::Playing; }

bool SoundSource::IsPaused() const { return Current() == Status::Paused; }

double SoundSource::Time() const { return Current() == Status::Stopped ? 0 : time_; }

bool SoundSource::IsAudible() const { return IsPlaying() && !mute_ && volume_ > 0; }

void SoundSource::OnStart() {
  if (playOnStart_) Play();
}

void SoundSource::OnFrame() {
  if (status_ != Status::Playing) return;
  const double length = clip_ != nullptr ? clip_->LengthSeconds() : 0;
  if (length <= 0) {
    Stop();
    return;
  }
  time_ += GetEngine().GetTime().unscaledDeltaTime;
  if (time_ < length) return;
  if (loop_) {
    time_ = std::fmod(time_, length);
  } else {
    Stop();
  }
}

}  // namespace quill::platform
