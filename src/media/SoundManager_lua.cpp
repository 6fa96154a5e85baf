// The sound manager as scripts see it, with the sound sources its registries hold and their clips.
#include "core/MonoSingleton_lua.h"
#include "media/LuaExports.h"
#include "media/SoundManager.h"
#include "platform/bundle/Audio.h"
#include "platform/lua/Lua.h"

QUILL_LUA_OWNERSHIP(quill::platform::Asset, Shared);
QUILL_LUA_OWNERSHIP(quill::platform::AudioAsset, Shared);

namespace quill {

namespace lua = platform::lua;
using platform::AudioAsset;
using platform::SoundSource;

void RegisterSoundManagerLua(lua::State& state) {
  lua::Class<AudioAsset>(state, "AudioClip")
      .Base<platform::Asset>()
      .Property("length", &AudioAsset::LengthSeconds)
      .Property("channels", &AudioAsset::Channels)
      .Property("frequency", &AudioAsset::SampleRate)
      .Property("samples", [](const AudioAsset& clip) { return static_cast<int64_t>(clip.FrameCount()); });
  lua::Class<SoundSource>(state, "SoundSource")
      .Base<platform::Component>()
      .Property("clip", &SoundSource::Clip, &SoundSource::SetClip)
      .Property("loop", &SoundSource::Loop, &SoundSource::SetLoop)
      .Property("mute", &SoundSource::Mute, &SoundSource::SetMute)
      .Property("volume", &SoundSource::Volume, &SoundSource::SetVolume)
      .Property("playOnStart", &SoundSource::PlayOnStart, &SoundSource::SetPlayOnStart)
      .Property("spatialBlend", &SoundSource::SpatialBlend, &SoundSource::SetSpatialBlend)
      .Property("isPlaying", &SoundSource::IsPlaying)
      .Property("time", &SoundSource::Time)
      .Method("Play", &SoundSource::Play)
      .Method("Stop", &SoundSource::Stop)
      .Method("Pause", &SoundSource::Pause)
      .Method("UnPause", &SoundSource::Resume);
  MonoSingletonClass<SoundManager>(state, "SoundManager")
      .Method("PlayMusic", &SoundManager::PlayMusic)
      .Method("StopMusic", &SoundManager::StopMusic)
      .Method("StopAllMusic", &SoundManager::StopAllMusic)
      .Method("PauseAllMusic", &SoundManager::PauseAllMusic)
      .Method("UnPauseAllMusic", &SoundManager::UnPauseAllMusic)
      .Method("ClearMusic", &SoundManager::ClearMusic)
      .Method("SwitchMusic", &SoundManager::SwitchMusic)
      .Method("MusicIsOff", &SoundManager::MusicIsOff)
      .Method("PlayEffect", &SoundManager::PlayEffect)
      .Method("StopEffect", &SoundManager::StopEffect)
      .Method("StopAllEffect", &SoundManager::StopAllEffect)
      .Method("ClearEffect", &SoundManager::ClearEffect)
      .Method("SwitchEffect", &SoundManager::SwitchEffect)
      .Method("EffectIsOff", &SoundManager::EffectIsOff)
      .Method("DisableOverAudio", &SoundManager::DisableOverAudio)
      // The registries, path -> source: read as a table of what is registered now; a table
      // assigned becomes the registry the manager plays, stops, switches and clears from.
      .Field("musics", &SoundManager::musics)
      .Field("effects", &SoundManager::effects)
      .Field("isMusicMute", &SoundManager::isMusicMute)
      .Field("isEffectMute", &SoundManager::isEffectMute);
}

}  // namespace quill
