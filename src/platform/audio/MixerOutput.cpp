/*
 * Plays audio clips through SDL_mixer and hands each started voice back as a slot plus a serial
 * number. Start either streams a clip as the single music or plays its decoded chunk on a channel;
 * both paths go through Begin, which records the voice under a fresh serial. Later calls look the
 * handle up with Find, so a handle whose slot has since been reused does nothing. The application
 * pause is kept apart from each voice's own pause flag, and the two are brought together when the
 * application resumes.
 */
#include "platform/audio/MixerOutput.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cmath>
#include <cstdio>

#include "platform/Log.h"
#include "platform/bundle/Audio.h"

namespace quill::platform::audio {

namespace {

// Scales a volume to the mixer's range, rounding to nearest: 0.5 becomes 64 of 128. Mute wins
// without changing the stored volume, so unmuting can restore it.
int LevelOf(bool mute, double volume) {
  return mute ? 0 : static_cast<int>(std::lround(volume * MIX_MAX_VOLUME));
}

// The reader points into the clip's bytes and copies nothing, so those bytes must outlive whatever
// reads through it.
SDL_RWops* ReaderOf(const AudioAsset& clip) {
  const auto file = clip.File();
  return SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
}

}  // namespace

std::unique_ptr<MixerOutput> MixerOutput::Open(const MixerOptions& options) {
  auto mixer = OpenMixer(options);
  if (!mixer) return nullptr;
  Log("audio: mixing " + std::to_string(options.channels) + " channels and a music stream on the '" +
      mixer->driver + "' driver" +
      (options.captureFile.empty() ? "" : ", into " + options.captureFile.string()));
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<MixerOutput>(new MixerOutput(std::move(*mixer), options));
}

// The channel table is sized from options_, not from the moved-from parameter; this relies on
// options_ being declared before channels_.
MixerOutput::MixerOutput(OpenedMixer mixer, MixerOptions options)
    : mixer_(std::move(mixer)), options_(std::move(options)), channels_(static_cast<size_t>(options_.channels)) {}

// Music and chunks are freed while the mixer is still open, because CloseMixer shuts the library
// down. The stream's hold on its file is a member and so goes last, after the music that reads it.
MixerOutput::~MixerOutput() {
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  if (music_ != nullptr) Mix_FreeMusic(music_);
  for (auto& [key, cached] : chunks_) Mix_FreeChunk(cached.chunk);
  CloseMixer(mixer_, options_);
}

// Runs the const lookup and casts the result back, so that the matching rule stands in one place.
MixerOutput::Voice* MixerOutput::Find(VoiceHandle voice) {
  return const_cast<Voice*>(std::as_const(*this).Find(voice));
}

// The slot says where to look and the serial proves that the same voice is still there. If channel
// 3 was started as serial 5 and taken over as serial 9, the old handle finds nothing. A voice that
// ended by itself is still found until its slot is reused.
const MixerOutput::Voice* MixerOutput::Find(VoiceHandle voice) const {
  if (!voice) return nullptr;
  const Voice* found = nullptr;
  if (voice.slot == kStreamSlot) {
    found = &stream_;
  } else if (voice.slot >= 0 && voice.slot < ChannelCount()) {
    found = &channels_[static_cast<size_t>(voice.slot)];
  }
  return found != nullptr && found->serial == voice.serial ? found : nullptr;
}

VoiceHandle MixerOutput::Start(const VoiceRequest& request) {
  // A destroyed clip has no bytes left, so it gets the same empty handle as a missing one.
  if (request.clip == nullptr || request.clip->IsDestroyed() || request.clip->File().empty()) return {};
  DropDeadChunks();
  // SDL_mixer counts paused music as playing, so a paused stream keeps its place and a second
  // music goes to a channel.
  const bool streamBusy = stream_.serial != 0 && Mix_PlayingMusic() != 0;
  if (request.streamed && !streamBusy) return StartStream(request);
  return StartOnChannel(request);
}

// Overwrites the slot's record, which makes older handles to it stale. Serials start at 1, leaving
// 0 to mark a slot without a voice.
MixerOutput::Voice& MixerOutput::Begin(int slot, const VoiceRequest& request) {
  Voice& voice = slot == kStreamSlot ? stream_ : channels_[static_cast<size_t>(slot)];
  const uint64_t serial = nextSerial_++;
  voice = Voice{serial, serial, false, request.mute, request.volume, nullptr};
  return voice;
}

VoiceHandle MixerOutput::StartStream(const VoiceRequest& request) {
  const AudioAsset& clip = *request.clip;
  // Loaded before the old music is touched, so a clip that cannot be read leaves the present
  // stream state as it was. The 1 makes SDL close the reader itself.
  Mix_Music* music = Mix_LoadMUS_RW(ReaderOf(clip), 1);
  if (music == nullptr) {
    LogError("audio: " + clip.Name() + " cannot be played: " + Mix_GetError());
    return {};
  }
  if (music_ != nullptr) Mix_FreeMusic(music_);  // halts the music that ended or was stopped
  music_ = music;
  // Begin drops the previous stream's hold on its file, so the previous music has to be freed by
  // now. The new hold lets the stream read on even if the clip is destroyed meanwhile.
  Voice& voice = Begin(kStreamSlot, request);
  voice.keep = clip.FileOwner();
  Mix_VolumeMusic(appPaused_ ? 0 : LevelOf(voice.mute, voice.volume));
  if (Mix_PlayMusic(music_, request.loop ? -1 : 1) != 0) {
    LogError("audio: " + clip.Name() + " cannot be played: " + Mix_GetError());
    // Freed before stream_ is cleared, since clearing it releases the bytes the music reads.
    Mix_FreeMusic(music_);
    music_ = nullptr;
    stream_ = {};
    return {};
  }
  // Started while the application is paused: the music began at volume 0 so that nothing is heard
  // before this pause, and now gets its real level for the resume.
  if (appPaused_) {
    Mix_PauseMusic();
    ApplyLevel(kStreamSlot, voice);
  }
  Announce(clip, "streamed");
  return VoiceHandle{kStreamSlot, voice.serial};
}

VoiceHandle MixerOutput::StartOnChannel(const VoiceRequest& request) {
  const AudioAsset& clip = *request.clip;
  Mix_Chunk* chunk = ChunkOf(request.clip);
  if (chunk == nullptr) return {};
  int channel = FreeChannel();
  if (channel < 0) {
    // Every channel is busy: the voice that started first gives way.
    channel = 0;
    // Finds the lowest start order: with orders 7, 3 and 9, channel 1 gives way.
    for (int i = 1; i < ChannelCount(); ++i) {
      if (channels_[static_cast<size_t>(i)].order < channels_[static_cast<size_t>(channel)].order) channel = i;
    }
    Mix_HaltChannel(channel);
    ++takenOver_;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastTakeOverNote_ >= std::chrono::seconds(1)) {
      lastTakeOverNote_ = now;
      Log("audio: all " + std::to_string(ChannelCount()) +
          " channels are busy; the oldest sound gives way (" + std::to_string(takenOver_) + " so far)");
    }
  }
  Voice& voice = Begin(channel, request);
  // As with the stream, a start during an application pause is silent until the channel has been
  // paused.
  Mix_Volume(channel, appPaused_ ? 0 : LevelOf(voice.mute, voice.volume));
  if (Mix_PlayChannel(channel, chunk, request.loop ? -1 : 0) < 0) {
    LogError("audio: " + clip.Name() + " cannot be played: " + Mix_GetError());
    channels_[static_cast<size_t>(channel)] = {};
    return {};
  }
  if (appPaused_) {
    Mix_Pause(channel);
    ApplyLevel(channel, voice);
  }
  Announce(clip, "channel " + std::to_string(channel));
  return VoiceHandle{channel, voice.serial};
}

// Decodes a clip on its first use and returns the cached chunk afterwards. The map key is just an
// address, so an entry counts only if its weak pointer still leads to this same clip.
Mix_Chunk* MixerOutput::ChunkOf(const std::shared_ptr<AudioAsset>& clip) {
  auto found = chunks_.find(clip.get());
  if (found != chunks_.end() && found->second.clip.lock() == clip) return found->second.chunk;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(ReaderOf(*clip), 1);
  if (chunk == nullptr) {
    LogError("audio: " + clip->Name() + " cannot be played: " + Mix_GetError());
    return nullptr;
  }
  if (found != chunks_.end()) {
    Mix_FreeChunk(found->second.chunk);
    found->second = CachedChunk{clip, chunk};
  } else {
    chunks_.emplace(clip.get(), CachedChunk{clip, chunk});
  }
  return chunk;
}

// Runs at each Start, before ChunkOf looks anything up, so decoded sound is not kept for clips
// that are gone. The cache holds clips weakly and therefore does not keep them alive itself.
void MixerOutput::DropDeadChunks() {
  for (auto it = chunks_.begin(); it != chunks_.end();) {
    auto clip = it->second.clip.lock();
    if (clip != nullptr && !clip->IsDestroyed()) {
      ++it;
      continue;
    }
    Mix_FreeChunk(it->second.chunk);  // halts any channel still playing it
    it = chunks_.erase(it);
  }
}

int MixerOutput::FreeChannel() {
  for (int i = 0; i < ChannelCount(); ++i) {
    // A paused channel also counts as playing here, so a paused voice is not mistaken for a free
    // slot.
    if (Mix_Playing(i) == 0) return i;
  }
  return -1;
}

void MixerOutput::ApplyLevel(int slot, const Voice& voice) const {
  const int level = LevelOf(voice.mute, voice.volume);
  if (slot == kStreamSlot) {
    Mix_VolumeMusic(level);
  } else {
    Mix_Volume(slot, level);
  }
}

void MixerOutput::Announce(const AudioAsset& clip, const std::string& how) {
  // Remembered by name, so two clips of the same name are announced once.
  if (!announced_.insert(clip.Name()).second) return;
  char length[32];
  std::snprintf(length, sizeof length, "%.2f s", clip.LengthSeconds());
  Log("audio: " + clip.Name() + " starts (" + how + ", " + length + ")");
}

void MixerOutput::Stop(VoiceHandle handle) {
  Voice* voice = Find(handle);
  if (voice == nullptr) return;
  if (handle.slot == kStreamSlot) {
    Mix_HaltMusic();
    // The music goes before the voice record is reset, because that record keeps the streamed
    // bytes alive.
    Mix_FreeMusic(music_);
    music_ = nullptr;
  } else {
    Mix_HaltChannel(handle.slot);
  }
  *voice = Voice{};
}

void MixerOutput::SetPaused(VoiceHandle handle, bool paused) {
  Voice* voice = Find(handle);
  if (voice == nullptr) return;
  voice->paused = paused;
  // While the application is paused only the flag is stored; SetApplicationPaused reads it on
  // resuming.
  if (appPaused_) return;
  if (handle.slot == kStreamSlot) {
    paused ? Mix_PauseMusic() : Mix_ResumeMusic();
  } else {
    paused ? Mix_Pause(handle.slot) : Mix_Resume(handle.slot);
  }
}

void MixerOutput::SetLevel(VoiceHandle handle, bool mute, double volume) {
  Voice* voice = Find(handle);
  if (voice == nullptr) return;
  voice->mute = mute;
  voice->volume = volume;
  ApplyLevel(handle.slot, *voice);
}

// A paused voice still counts as sounding; one that has ended or lost its slot does not.
bool MixerOutput::IsSounding(VoiceHandle handle) const {
  if (Find(handle) == nullptr) return false;
  return handle.slot == kStreamSlot ? Mix_PlayingMusic() != 0 : Mix_Playing(handle.slot) != 0;
}

void MixerOutput::SetApplicationPaused(bool paused) {
  if (paused == appPaused_) return;
  appPaused_ = paused;
  if (paused) {
    // Pauses all channels at once without touching the voices' own flags, which tell the loop
    // below which ones must stay paused.
    Mix_Pause(-1);
    Mix_PauseMusic();
    return;
  }
  for (int i = 0; i < ChannelCount(); ++i) {
    if (!channels_[static_cast<size_t>(i)].paused) Mix_Resume(i);
  }
  if (stream_.serial != 0 && !stream_.paused) Mix_ResumeMusic();
}

}  // namespace quill::platform::audio
