// The sound manager as scripts see it, with the sound sources its registries hold and their clips.
#include "core/MonoSingleton_lua.h"
#include "media/LuaExports.h"
#include "media/SoundManager.h"
#include "platform/bundle/Audio.h"
#include "platform/lua/Lua.h"

// The AudioClip binding below is built from the two types named here, Asset as its base and
// AudioAsset as the class itself. The declarations stand outside namespace quill, ahead of its
// aliases, so the types are spelled out in full.
QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);
// Keep this the same kind as the base above: one clip can be seen as an Asset or as an AudioAsset.
QUILL_LUA_OWNERSHIP(quill::platform::AudioAsset, Shared);

namespace quill {

namespace lua = platform::lua;
using platform::AudioAsset;
using platform::SoundSource;

// Binds three classes to one Lua state, from the inside out: the clip, the source that plays a
// clip, and the manager whose registries hold sources. Apart from the `samples` lambda, the
// entries point straight at C++ members, so a member renamed there must be followed here, while
// the quoted names are what scripts depend on.
void RegisterSoundManagerLua(lua::State& state) {
  using lua::Doc;
  // Scripts know AudioAsset as AudioClip. Its properties are given a getter and no setter, so this
  // binding lets a script read a clip's figures but not assign them. `samples` uses a lambda to
  // turn the frame count into a signed 64-bit integer. It counts frames, not single values: 2 s of
  // stereo at 44100 Hz give 88200, not 176400.
  lua::Class<AudioAsset>(state, "AudioClip", "a sound clip loaded out of a bundle")
      .Base<platform::Asset>()
      .Property("length", &AudioAsset::LengthSeconds, "its length in seconds (0 once unloaded)")
      .Property("channels", &AudioAsset::Channels, "the number of channels (0 once unloaded)")
      .Property("frequency", &AudioAsset::SampleRate, "the sample rate in Hz (0 once unloaded)")
      .Property("samples", [](const AudioAsset& clip) { return static_cast<int64_t>(clip.FrameCount()); },
                "its length in samples per channel (0 once unloaded)");
  // Properties with two accessors can be read and assigned, and an assignment runs the C++ setter,
  // where effects such as stopping on a new clip belong. `isPlaying` and `time` have a getter
  // alone, so a script cannot seek by writing `time`. `UnPause` is the script name of Resume.
  lua::Class<SoundSource>(state, "SoundSource", "a component that plays an audio clip, once or looping")
      .Base<platform::Component>()
      .Property("clip", &SoundSource::Clip, &SoundSource::SetClip,
                "the clip it plays, or nil; setting it stops the source")
      .Property("loop", &SoundSource::Loop, &SoundSource::SetLoop,
                "whether the clip starts over at its end; takes effect at the next `Play`")
      .Property("mute", &SoundSource::Mute, &SoundSource::SetMute, "silences it while it keeps playing")
      .Property("volume", &SoundSource::Volume, &SoundSource::SetVolume,
                "the volume, 0..1 (clamped); 1 by default")
      .Property("playOnStart", &SoundSource::PlayOnStart, &SoundSource::SetPlayOnStart,
                "plays when the component starts, unless it was played before")
      .Property("spatialBlend", &SoundSource::SpatialBlend, &SoundSource::SetSpatialBlend,
                "0 (the default) for plain 2D sound, 1 for fully positional; clamped to 0..1")
      .Property("isPlaying", &SoundSource::IsPlaying,
                "whether it is playing; false while paused, disabled or on an inactive object")
      .Property("time", &SoundSource::Time, "seconds into the clip; 0 while stopped")
      .Method("Play", &SoundSource::Play,
              "plays the clip from the start; nothing without a clip or while disabled or inactive")
      .Method("Stop", &SoundSource::Stop, "stops and goes back to the start")
      .Method("Pause", &SoundSource::Pause, "pauses a playing source, keeping its position")
      .Method("UnPause", &SoundSource::Resume, "continues a paused source from its position");
  // Methods run the manager's own code, while the four entries bound with Field reach its data
  // directly. Adding an entry to the table read from `musics` therefore changes a copy, and counts
  // once that table is assigned back. Likewise, if `isMusicMute` is false and a script assigns
  // true, playing sources sound on, and a `SwitchMusic` after that toggles the flag back to false.
  MonoSingletonClass<SoundManager>(
      state, "SoundManager",
      "music and sound effects named by asset path, each path with its own sound source; the two mute "
      "switches persist across runs")
      .Method("PlayMusic", &SoundManager::PlayMusic,
              Doc("plays the music at an asset path from the start, loading it the first time (the call "
                  "returns at once), muted while music is switched off; a path the bundles do not map plays "
                  "nothing (logged)",
                  {"url", "isLoop"}))
      .Method("StopMusic", &SoundManager::StopMusic,
              Doc("stops the music of a path; an unregistered path does nothing", {"url"}))
      .Method("StopAllMusic", &SoundManager::StopAllMusic, "stops every music source")
      .Method("PauseAllMusic", &SoundManager::PauseAllMusic,
              "pauses every playing music source (effects go on)")
      .Method("UnPauseAllMusic", &SoundManager::UnPauseAllMusic, "resumes every paused music source")
      .Method("ClearMusic", &SoundManager::ClearMusic,
              Doc("forgets the music of a path and destroys its source; the next play loads it again",
                  {"url"}))
      .Method("SwitchMusic", &SoundManager::SwitchMusic,
              "toggles the music mute switch, stores it and applies it to every music source")
      .Method("MusicIsOff", &SoundManager::MusicIsOff, "whether music is muted")
      .Method("PlayEffect", &SoundManager::PlayEffect,
              Doc("plays the effect at an asset path from the start, loading it the first time (the call "
                  "returns at once), muted while effects are switched off; a path the bundles do not map "
                  "plays nothing (logged)",
                  {"url", "isLoop"}))
      .Method("StopEffect", &SoundManager::StopEffect,
              Doc("stops the effect of a path; an unregistered path does nothing", {"url"}))
      .Method("StopAllEffect", &SoundManager::StopAllEffect, "stops every effect source")
      .Method("ClearEffect", &SoundManager::ClearEffect,
              Doc("forgets the effect of a path and destroys its source; the next play loads it again",
                  {"url"}))
      .Method("SwitchEffect", &SoundManager::SwitchEffect,
              "toggles the effect mute switch, stores it and applies it to every effect source")
      .Method("EffectIsOff", &SoundManager::EffectIsOff, "whether effects are muted")
      .Method("DisableOverAudio", &SoundManager::DisableOverAudio,
              "disables every effect source that is not playing (the manager also does it every 2 s)")
      // The registries, path -> source: read as a table of what is registered now; a table
      // assigned becomes the registry the manager plays, stops, switches and clears from.
      .Field("musics", &SoundManager::musics,
             "the music sources by asset path (a copy); a table assigned becomes the registry")
      .Field("effects", &SoundManager::effects,
             "the effect sources by asset path (a copy); a table assigned becomes the registry")
      .Field("isMusicMute", &SoundManager::isMusicMute,
             "the music mute switch; assigning it neither stores it nor mutes anything (use `SwitchMusic`)")
      .Field("isEffectMute", &SoundManager::isEffectMute,
             "the effect mute switch; assigning it neither stores it nor mutes anything (use `SwitchEffect`)");
}

}  // namespace quill
