#pragma once
// Music and sound effects for the scripts, named by asset path.
//
// Each path's clip is loaded once through the bundle manager into a sound source of its own, on a
// scene object named after the path under the manager's object (the manager owns these objects),
// and replaying the path reuses that source. Music and effects are two registries with two mute
// switches, persisted in the settings store under "music_mute" and "effect_mute" (1 muted, 0 not).
// Music sources stream their clip; effect sources decode it once and mix it.
//
// Every operation returns at once; plays finish in routines of the manager as their clips load. A
// path the bundle manager cannot map plays nothing (the bundle manager logs it); an asset that is
// not an audio clip gets a source without a clip, which is silent. Operations on paths that are not
// registered do nothing. Assigning isMusicMute or isEffectMute directly neither stores nor applies
// the flag. Scripts may replace either registry: the manager then plays, stops, switches and
// clears the sources registered there (a path left out is loaded again when played). Every 2 s (first after 1 s) the manager disables the effect sources that are not
// playing; playing an effect enables its source again. Main thread only.
#include <map>
#include <string>

#include "core/MonoSingleton.h"
#include "platform/Ref.h"
#include "platform/Routine.h"
#include "platform/bundle/Asset.h"
#include "platform/ui/SoundSource.h"

namespace quill {

class SoundManager : public MonoSingleton<SoundManager> {
 public:
  using Registry = std::map<std::string, platform::Ref<platform::SoundSource>>;

  void PlayMusic(const std::string& url, bool isLoop);
  void StopMusic(const std::string& url);
  void StopAllMusic();
  void PauseAllMusic();
  void UnPauseAllMusic();
  void ClearMusic(const std::string& url);
  void SwitchMusic();
  bool MusicIsOff() const { return isMusicMute; }

  void PlayEffect(const std::string& url, bool isLoop);
  void StopEffect(const std::string& url);
  void StopAllEffect();
  void ClearEffect(const std::string& url);
  void SwitchEffect();
  bool EffectIsOff() const { return isEffectMute; }
  void DisableOverAudio();

  Registry musics;
  Registry effects;
  bool isMusicMute = false;
  bool isEffectMute = false;

  static constexpr const char* kMusicMuteKey = "music_mute";
  static constexpr const char* kEffectMuteKey = "effect_mute";

 protected:
  // Reads the mute flags and schedules the idle effect sweep.
  void Init() override;

 private:
  platform::Routine PlayMusicRoutine(std::string url, bool isLoop);
  platform::Routine PlayEffectRoutine(std::string url, bool isLoop);
  // The live source registered under `url`; a source whose object was destroyed by other code
  // leaves the registry here.
  static platform::SoundSource* Registered(Registry& registry, const std::string& url);
  platform::SceneObject* CreateSourceObject(const std::string& url);
  static void SetUpSource(platform::SoundSource& source, const std::shared_ptr<platform::Asset>& asset,
                          bool streamed);
  static void Play(platform::SoundSource& source, bool mute, bool isLoop);
  static void Clear(Registry& registry, const std::string& url);
  void StoreFlag(const char* key, bool muted);
};

}  // namespace quill
