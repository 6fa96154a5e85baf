#pragma once
// The audio output on SDL2_mixer: effects decoded once per clip and mixed on a fixed set of
// channels, music streamed from its stored file.
//
// One music voice streams at a time; a second music heard together with it is decoded and mixed
// on a channel like an effect, so both are heard. When every channel is busy the voice that started
// first gives way (said on the log stream at most once a second), so a burst of plays never stalls
// or grows without bound. The first play of each clip is announced on the log stream.
//
// Owns the mixer: opened by Open, closed (and a capture file finished) when destroyed. Main thread
// only.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/MixerDevice.h"
#include "platform/ui/AudioOutput.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace quill::platform::audio {

class MixerOutput final : public AudioOutput {
 public:
  // Null when not even the silent driver can be opened (logged).
  static std::unique_ptr<MixerOutput> Open(const MixerOptions& options = {});
  ~MixerOutput() override;

  VoiceHandle Start(const VoiceRequest& request) override;
  void Stop(VoiceHandle voice) override;
  void SetPaused(VoiceHandle voice, bool paused) override;
  void SetLevel(VoiceHandle voice, bool mute, double volume) override;
  bool IsSounding(VoiceHandle voice) const override;
  void SetApplicationPaused(bool paused) override;

  const std::string& Driver() const { return mixer_.driver; }
  int ChannelCount() const { return static_cast<int>(channels_.size()); }
  // Voices that had to give way to newer ones since the output opened.
  uint64_t VoicesTakenOver() const { return takenOver_; }

 private:
  static constexpr int kStreamSlot = -2;

  struct Voice {
    uint64_t serial = 0;
    uint64_t order = 0;  // start order, for giving way
    bool paused = false;
    bool mute = false;
    double volume = 1;
    std::shared_ptr<const void> keep;  // the stored file a stream reads
  };
  struct CachedChunk {
    std::weak_ptr<AudioAsset> clip;
    Mix_Chunk* chunk = nullptr;
  };

  MixerOutput(OpenedMixer mixer, MixerOptions options);
  Voice* Find(VoiceHandle voice);
  const Voice* Find(VoiceHandle voice) const;
  VoiceHandle StartStream(const VoiceRequest& request);
  VoiceHandle StartOnChannel(const VoiceRequest& request);
  Mix_Chunk* ChunkOf(const std::shared_ptr<AudioAsset>& clip);
  void DropDeadChunks();
  int FreeChannel();
  void ApplyLevel(int slot, const Voice& voice) const;
  void Announce(const AudioAsset& clip, const std::string& how);
  Voice& Begin(int slot, const VoiceRequest& request);

  OpenedMixer mixer_;
  MixerOptions options_;
  std::vector<Voice> channels_;
  Voice stream_;
  Mix_Music* music_ = nullptr;
  std::map<const AudioAsset*, CachedChunk> chunks_;
  std::set<std::string> announced_;
  uint64_t nextSerial_ = 1;
  uint64_t takenOver_ = 0;
  std::chrono::steady_clock::time_point lastTakeOverNote_{};
  bool appPaused_ = false;
};

}  // namespace quill::platform::audio
