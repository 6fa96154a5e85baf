#pragma once
// A sound source: plays an audio clip, once or looping, muted or not. The playing state and the
// play position advance with unscaled time (sound does not slow down with the time scale), so
// everything a listener would hear can be read; when an audio output is installed (AudioOutput.h)
// the source is also heard through it. The output plays a clip to its end even when the frame
// clock runs ahead of real time; stopping, pausing, muting, a new clip and destroying the source
// reach it at once.
//
// Play starts from the beginning; without a clip nothing plays. A clip that is not looping stops
// at its end. Pause keeps the position; Resume continues from it. While its component is disabled
// or its object inactive a source reads stopped and does not advance (an output goes on with a
// voice that was already playing); enabled again, it carries on where it was.
// With `playOnStart` the source plays when it starts, unless it was played before. Component of a
// scene object; main thread only.
#include <memory>

#include "platform/Component.h"
#include "platform/ui/AudioOutput.h"

namespace quill::platform {

class AudioAsset;

class SoundSource : public Component {
 public:
  const std::shared_ptr<AudioAsset>& Clip() const { return clip_; }
  // Changing the clip stops the source.
  void SetClip(std::shared_ptr<AudioAsset> clip);
  bool Loop() const { return loop_; }
  // Takes effect at the next Play.
  void SetLoop(bool on) { loop_ = on; }
  bool Mute() const { return mute_; }
  void SetMute(bool on);
  double Volume() const { return volume_; }
  void SetVolume(double volume);
  bool PlayOnStart() const { return playOnStart_; }
  void SetPlayOnStart(bool on) { playOnStart_ = on; }
  // 0: plain 2D sound, 1: fully positional.
  double SpatialBlend() const { return spatialBlend_; }
  void SetSpatialBlend(double blend);
  // Heard from the stored file as it plays (long music) instead of decoded whole first; takes
  // effect at the next Play.
  bool Streamed() const { return streamed_; }
  void SetStreamed(bool on) { streamed_ = on; }
  // The output's voice of the current play; empty when nothing is heard.
  VoiceHandle Voice() const { return voice_; }

  void Play();
  void Stop();
  void Pause();
  void Resume();
  bool IsPlaying() const;
  bool IsPaused() const;
  // Seconds into the clip.
  double Time() const;
  // Playing, not muted, volume above 0: something can be heard.
  bool IsAudible() const;

  void OnStart() override;
  void OnFrame() override;
  void OnDestroyed() override;

 private:
  enum class Status { Stopped, Playing, Paused };
  // A disabled or inactive source counts as stopped.
  Status Current() const;
  void StartVoice();
  void StopVoice();

  std::shared_ptr<AudioAsset> clip_;
  bool loop_ = false;
  bool mute_ = false;
  double volume_ = 1;
  bool playOnStart_ = false;
  double spatialBlend_ = 0;
  bool streamed_ = false;
  VoiceHandle voice_;
  Status status_ = Status::Stopped;
  double time_ = 0;
};

}  // namespace quill::platform
