/*
 * Plays music and effects through one sound source per asset path, kept in the registries musics
 * and effects. A play request starts a routine that reuses the registered source or loads the
 * clip, registers a new source and then calls Play. Because other requests can run while a clip
 * loads, both routines look in the registry again after the wait. Stopping, muting and clearing
 * work on registered sources, and the mute flags also reach later plays through Play. Init reads
 * the stored flags and starts the repeating sweep that disables idle effects.
 */
#include "media/SoundManager.h"

#include "assetbundles/AssetBundleManager.h"
#include "platform/Engine.h"
#include "platform/SceneObject.h"
#include "platform/bundle/Audio.h"

namespace quill {

using platform::SoundSource;

void SoundManager::Init() {
  // Start-up: a stored 1 mutes, anything else (or nothing stored) leaves the switch on.
  platform::SettingsStore& settings = GetEngine().Settings();
  if (settings.HasKey(kMusicMuteKey)) isMusicMute = settings.GetInt(kMusicMuteKey) == 1;
  if (settings.HasKey(kEffectMuteKey)) isEffectMute = settings.GetInt(kEffectMuteKey) == 1;
  InvokeRepeating([this] { DisableOverAudio(); }, 1.0, 2.0);
}

// --- music ---------------------------------------------------------------------------------------

void SoundManager::PlayMusic(const std::string& url, bool isLoop) {
  StartRoutine(PlayMusicRoutine(url, isLoop));
}

// The path is taken by value because the routine goes on after PlayMusic has returned and the
// caller's string may be gone.
platform::Routine SoundManager::PlayMusicRoutine(std::string url, bool isLoop) {
  // 1. A registered path plays its own source.
  SoundSource* source = Registered(musics, url);
  if (source == nullptr) {
    // 2. The source object comes first, then the clip.
    platform::Ref<SoundSource> own(CreateSourceObject(url)->GetComponent<SoundSource>());
    // The source object already exists at this point, so each exit that does not register it has
    // to destroy it, if it still lives.
    BaseAssetAsyncLoader* loader =
        AssetBundleManager::Instance().LoadAssetAsync(url, platform::AssetType::Audio);
    if (loader == nullptr) {
      if (own) GetEngine().Destroy(&own->Object());
      co_return;
    }
    co_await *loader;
    // 3. Take the clip; a request that registered the path meanwhile wins.
    std::shared_ptr<platform::Asset> asset = loader->asset;
    // The asset pointer is copied out first, so the clip does not depend on the loader after
    // Dispose.
    loader->Dispose();
    // When two requests for one new path overlap, the first to finish registers its source; the
    // second destroys its own object and plays that one.
    if (SoundSource* other = Registered(musics, url)) {
      if (own) GetEngine().Destroy(&own->Object());
      source = other;
    } else {
      if (!own) co_return;  // its object was destroyed while the clip loaded
      source = own.Get();
      SetUpSource(*source, asset, /*streamed=*/true);
      musics[url] = own;
    }
  }
  // 4.
  Play(*source, isMusicMute, isLoop);
}

// A clip still loading is not registered yet, so a stop at that time does not cancel its play.
void SoundManager::StopMusic(const std::string& url) {
  if (SoundSource* source = Registered(musics, url)) source->Stop();
}

void SoundManager::StopAllMusic() {
  for (auto& [url, source] : musics) {
    if (source) source->Stop();
  }
}

void SoundManager::PauseAllMusic() {
  for (auto& [url, source] : musics) {
    if (source) source->Pause();
  }
}

void SoundManager::UnPauseAllMusic() {
  for (auto& [url, source] : musics) {
    if (source) source->Resume();
  }
}

void SoundManager::ClearMusic(const std::string& url) { Clear(musics, url); }

// Sources still loading are not in the registry, but they get the new flag too, because
// PlayMusicRoutine reads it only when it calls Play.
void SoundManager::SwitchMusic() {
  isMusicMute = !isMusicMute;
  StoreFlag(kMusicMuteKey, isMusicMute);
  for (auto& [url, source] : musics) {
    if (source) source->SetMute(isMusicMute);
  }
}

// --- effects -------------------------------------------------------------------------------------

void SoundManager::PlayEffect(const std::string& url, bool isLoop) {
  StartRoutine(PlayEffectRoutine(url, isLoop));
}

platform::Routine SoundManager::PlayEffectRoutine(std::string url, bool isLoop) {
  // 1.
  SoundSource* source = Registered(effects, url);
  if (source == nullptr) {
    // 2. The clip first.
    BaseAssetAsyncLoader* loader =
        AssetBundleManager::Instance().LoadAssetAsync(url, platform::AssetType::Audio);
    // Nothing to clean up here: unlike music, an effect gets its scene object only after the clip
    // has loaded.
    if (loader == nullptr) co_return;
    co_await *loader;
    // 3. Registered meanwhile: that source; otherwise a new one.
    std::shared_ptr<platform::Asset> asset = loader->asset;
    loader->Dispose();
    // A second request for the path may have registered a source during the wait; using it keeps
    // one source per path.
    source = Registered(effects, url);
    if (source == nullptr) {
      source = CreateSourceObject(url)->GetComponent<SoundSource>();
      SetUpSource(*source, asset, /*streamed=*/false);
      effects[url] = platform::Ref<SoundSource>(source);
    }
  }
  // 4.
  Play(*source, isEffectMute, isLoop);
}

void SoundManager::StopEffect(const std::string& url) {
  if (SoundSource* source = Registered(effects, url)) source->Stop();
}

void SoundManager::StopAllEffect() {
  for (auto& [url, source] : effects) {
    if (source) source->Stop();
  }
}

void SoundManager::ClearEffect(const std::string& url) { Clear(effects, url); }

void SoundManager::SwitchEffect() {
  isEffectMute = !isEffectMute;
  StoreFlag(kEffectMuteKey, isEffectMute);
  for (auto& [url, source] : effects) {
    if (source) source->SetMute(isEffectMute);
  }
}

// Disabled sources stay registered with their clip, so a replay needs no load.
void SoundManager::DisableOverAudio() {
  for (auto& [url, source] : effects) {
    if (source && !source->IsPlaying()) source->SetEnabled(false);
  }
}

// --- shared --------------------------------------------------------------------------------------

SoundSource* SoundManager::Registered(Registry& registry, const std::string& url) {
  auto found = registry.find(url);
  if (found == registry.end()) return nullptr;
  if (!found->second) {
    registry.erase(found);
    return nullptr;
  }
  // A raw pointer that does not keep the source alive, so the routines do not carry one across a
  // wait.
  return found->second.Get();
}

platform::SceneObject* SoundManager::CreateSourceObject(const std::string& url) {
  platform::SceneObject* object = GetEngine().GetScene().CreateObject(url, &Object());
  object->AddComponent<SoundSource>();
  return object;
}

void SoundManager::SetUpSource(SoundSource& source, const std::shared_ptr<platform::Asset>& asset,
                               bool streamed) {
  // The cast gives null for a null asset as well as for one of another type, so both leave the
  // source without a clip.
  source.SetClip(std::dynamic_pointer_cast<platform::AudioAsset>(asset));
  source.SetPlayOnStart(true);
  source.SetSpatialBlend(0);
  source.SetStreamed(streamed);
}

// The source is enabled before it plays because the sweep may have disabled it since its last use.
// Mute and loop are set on each play, so a reused source keeps neither from before.
void SoundManager::Play(SoundSource& source, bool mute, bool isLoop) {
  source.SetMute(mute);
  source.SetEnabled(true);
  source.SetLoop(isLoop);
  source.Play();
}

void SoundManager::Clear(Registry& registry, const std::string& url) {
  auto found = registry.find(url);
  if (found == registry.end()) return;
  // Copied because erasing invalidates the iterator. The path leaves the registry before the
  // object is destroyed, and a handle that is already dead only loses its entry.
  platform::Ref<SoundSource> source = found->second;
  registry.erase(found);
  if (source) platform::Engine::Current().Destroy(&source->Object());
}

// Writes 1 for muted, the value Init compares with.
void SoundManager::StoreFlag(const char* key, bool muted) {
  GetEngine().Settings().SetInt(key, muted ? 1 : 0);
}

}  // namespace quill
