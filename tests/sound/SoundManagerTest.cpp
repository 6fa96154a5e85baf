// The sound manager over bundles built by quill-pack: registries, plays, mute switches and their
// persistence, the idle sweep, and the paths that play nothing.
#include "sound/SoundTestBase.h"

#include <algorithm>

#include "platform/SceneObject.h"

namespace quill {
namespace {

using testing::SoundTest;

// Each StartEngine call drops the old engine and builds one over the same persistent folder, so
// only what was stored reaches the next run.
TEST_F(SoundTest, MuteSwitchesStartOffPersistAndSurviveARestart) {
  EXPECT_FALSE(Sound().MusicIsOff());
  EXPECT_FALSE(Sound().EffectIsOff());
  // Asking for the flags must not write them: the key is absent until the first switch.
  EXPECT_FALSE(engine->Settings().HasKey("music_mute"));
  Sound().SwitchMusic();
  EXPECT_TRUE(Sound().MusicIsOff());
  EXPECT_EQ(engine->Settings().GetInt("music_mute", -1), 1);
  Sound().SwitchEffect();
  Sound().SwitchEffect();
  // Two switches store 1 and then 0. The default of -1 tells a stored 0 from a key that was never
  // written.
  EXPECT_EQ(engine->Settings().GetInt("effect_mute", -1), 0);

  StartEngine();
  EXPECT_TRUE(Sound().MusicIsOff()) << "music stays muted in the next run";
  EXPECT_FALSE(Sound().EffectIsOff());
  // Assigning the flag directly neither stores nor applies it.
  Sound().isMusicMute = false;
  StartEngine();
  // The direct assignment left the stored 1 alone, so the new run is muted again.
  EXPECT_TRUE(Sound().MusicIsOff());
  // Only a stored 1 mutes.
  engine->Settings().SetInt("effect_mute", 7);
  StartEngine();
  EXPECT_FALSE(Sound().EffectIsOff());
}

// Follows one source pointer through play, mute and replay, then clears the path and checks that
// the next play registers it afresh.
TEST_F(SoundTest, MusicRegistersOneSourceUnderTheManagerAndReplayRestartsIt) {
  Sound().PlayMusic(kTheme, false);
  PlayedMusic(kTheme);
  platform::SoundSource* source = Music(kTheme);
  EXPECT_EQ(source->Object().Name(), kTheme);
  EXPECT_EQ(source->Object().Parent(), &Sound().Object());
  EXPECT_TRUE(source->PlayOnStart());
  EXPECT_EQ(source->SpatialBlend(), 0);
  EXPECT_TRUE(source->Streamed());
  ASSERT_NE(source->Clip(), nullptr);
  EXPECT_EQ(source->Clip()->Codec(), platform::AudioCodec::OggVorbis);
  EXPECT_FALSE(source->Loop());
  // Ten frames of 1/60 s are about 0.167 s, enough to pass 0.1 s and well short of the 0.5 s
  // clip's end.
  engine->RunFrames(10);
  EXPECT_GT(source->Time(), 0.1);

  Sound().SwitchMusic();
  EXPECT_TRUE(source->Mute()) << "the switch reaches a playing source";
  Sound().PlayMusic(kTheme, true);  // registered: the same source, from the start, looping
  EXPECT_EQ(Music(kTheme), source);
  EXPECT_EQ(source->Time(), 0);
  EXPECT_TRUE(source->Loop());
  // The replay must not lift the mute that the switch put on the source.
  EXPECT_TRUE(source->Mute());
  EXPECT_EQ(Sound().musics.size(), 1u);

  Sound().ClearMusic(kTheme);
  EXPECT_TRUE(Sound().musics.empty());
  // The registry entry goes at once, but the object is checked only after a frame in which its
  // destruction can take effect.
  engine->RunFrame();
  EXPECT_TRUE(Sound().Object().Children().empty()) << "its object was destroyed";
  Sound().PlayMusic(kTheme, false);  // loaded again into a new source
  PlayedMusic(kTheme);
  EXPECT_EQ(Sound().musics.size(), 1u);
}

// No frame runs between the four calls, so each second play arrives while the first one's clip is
// still unregistered.
TEST_F(SoundTest, ConcurrentPlaysOfANewPathShareOneSource) {
  Sound().PlayEffect(kClick, false);
  Sound().PlayEffect(kClick, false);
  Sound().PlayMusic(kTheme, false);
  Sound().PlayMusic(kTheme, false);
  PlayedEffect(kClick);
  PlayedMusic(kTheme);
  // Gives a surplus source object time to be destroyed. Two children are left, one for the effect
  // and one for the music.
  engine->RunFrames(3);
  EXPECT_EQ(Sound().effects.size(), 1u);
  EXPECT_EQ(Sound().musics.size(), 1u);
  EXPECT_EQ(Sound().Object().Children().size(), 2u) << "the losing music object was destroyed";
}

// Music and effects have registries of their own, so one path can be in both. The music source
// streams its clip and the effect source does not.
TEST_F(SoundTest, PausingMusicLeavesEffectsAndTheSamePathIsTwoSources) {
  Sound().PlayMusic(kClick, true);
  Sound().PlayEffect(kClick, true);
  PlayedMusic(kClick);
  PlayedEffect(kClick);
  EXPECT_NE(Music(kClick), Effect(kClick));
  EXPECT_TRUE(Music(kClick)->Streamed());
  EXPECT_FALSE(Effect(kClick)->Streamed());

  // Both clips loop, so neither can end by itself during the frames run here and a silent source
  // can only be a paused or stopped one.
  Sound().PauseAllMusic();
  engine->RunFrames(5);
  EXPECT_TRUE(Music(kClick)->IsPaused());
  EXPECT_TRUE(Effect(kClick)->IsPlaying());
  Sound().UnPauseAllMusic();
  EXPECT_TRUE(Music(kClick)->IsPlaying());

  Sound().StopAllMusic();
  Sound().StopAllEffect();
  EXPECT_FALSE(Music(kClick)->IsPlaying());
  EXPECT_FALSE(Effect(kClick)->IsPlaying());
  EXPECT_EQ(Sound().effects.size(), 1u) << "stopping does not unregister";
}

TEST_F(SoundTest, TheSweepDisablesFinishedEffectsAndAPlayEnablesThemAgain) {
  Sound().PlayEffect(kClick, false);
  PlayedEffect(kClick);
  platform::SoundSource* click = Effect(kClick);
  // In the worst case the clip ends at 0.25 s and the next sweep comes 2 s later, at 2.25 s, which
  // is still inside the 2.5 s.
  engine->RunFor(2.5);  // the clip ends after 0.25 s; a sweep runs at least every 2 s
  EXPECT_FALSE(click->Enabled());
  Sound().PlayEffect(kClick, false);
  EXPECT_TRUE(click->Enabled());
  EXPECT_TRUE(click->IsPlaying());

  Sound().PlayMusic(kTheme, false);
  PlayedMusic(kTheme);
  // Three seconds cover the 0.5 s clip and at least one sweep after its end, so a sweep that
  // touched music would show here.
  engine->RunFor(3);
  EXPECT_TRUE(Music(kTheme)->Enabled()) << "music sources are not swept";
}

TEST_F(SoundTest, PathsThatPlayNothing) {
  // Not in the path map: nothing registered, the bundle manager says why.
  Sound().PlayEffect("Hall/Sound/missing.wav", false);
  Sound().PlayMusic("Hall/Sound/missing.ogg", false);
  // Not an audio clip: a registered source without a clip, silent.
  Sound().PlayEffect(kNotes, false);
  Sound().PlayMusic(kNotes, false);
  // Waits for registration only. PlayedEffect and PlayedMusic also wait for playing, which a
  // source without a clip never reaches, so they would run into the 20 s limit.
  RunUntil([&] { return Effect(kNotes) != nullptr && Music(kNotes) != nullptr; });
  engine->RunFrames(3);
  EXPECT_EQ(Effect(kNotes)->Clip(), nullptr);
  EXPECT_FALSE(Effect(kNotes)->IsPlaying());
  EXPECT_FALSE(Music(kNotes)->IsPlaying());
  // The one entry in each registry is the notes path; the two missing paths added neither an entry
  // nor a child object.
  EXPECT_EQ(Sound().effects.size(), 1u);
  EXPECT_EQ(Sound().musics.size(), 1u);
  EXPECT_EQ(Sound().Object().Children().size(), 2u) << "no source object left behind";
  const auto& errors = LoggerInspection::ErrorList();
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
    return e.find("No assetbundle at asset path :Hall/Sound/missing.wav") != std::string::npos;
  }));
  // Paths that are not registered: nothing happens.
  Sound().StopMusic("Hall/Sound/nothing");
  Sound().StopEffect("Hall/Sound/nothing");
  Sound().ClearMusic("Hall/Sound/nothing");
  Sound().ClearEffect("Hall/Sound/nothing");
}

// The registry entry outlives its source here. A stop has to pass over it, and a play has to load
// the path again instead of using the dead source.
TEST_F(SoundTest, ASourceDestroyedByOtherCodeIsLoadedAgain) {
  Sound().PlayEffect(kClick, true);
  PlayedEffect(kClick);
  engine->Destroy(&Effect(kClick)->Object());
  engine->RunFrame();
  Sound().StopEffect(kClick);  // harmless on the dead entry
  Sound().PlayEffect(kClick, false);
  // Waits for a live, playing source under the same key; the size of 1 below shows that it
  // replaced the dead entry.
  PlayedEffect(kClick);
  EXPECT_EQ(Sound().effects.size(), 1u);
}

}  // namespace
}  // namespace quill
