// The mixer through SDL's disk driver (what was mixed, as a WAV file) and its silent dummy driver:
// what is heard, muting, pausing, bad clips and bursts of plays.
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/MixerOutput.h"
#include "platform_bundle/Fixtures.h"
#include "sound/SoundTestBase.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using platform::AudioAsset;
using platform::LogType;
using platform::audio::MixerOptions;
using platform::audio::MixerOutput;

// Plays through the real MixerOutput, installed as the global AudioOutput that Sound() reaches.
// Tests that pass a capture file judge the mixed samples afterwards; the others ask SDL_mixer
// about its channels while they play.
class MixerTest : public testing::SoundTest {
 protected:
  // A capture path selects the disk driver, an empty one the dummy driver. The reference returned
  // is owned by AudioOutput and ends with the next Install, so it must not be used after Finish().
  MixerOutput& Open(fs::path capture = {}) {
    MixerOptions options;
    options.captureFile = std::move(capture);
    auto output = MixerOutput::Open(options);
    EXPECT_NE(output, nullptr);
    MixerOutput* raw = output.get();
    platform::AudioOutput::Install(std::move(output));
    return *raw;
  }
  // Waits (in real time: the driver mixes at the pace of a sound card) until the voice has been
  // heard to its end.
  static void WaitUntilSilent(const platform::AudioOutput& output, platform::VoiceHandle voice) {
    // The limit turns a voice that never ends, such as a looping one, into a failure instead of a
    // hang. The assertion leaves only this helper; the calling test carries on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.IsSounding(voice) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(output.IsSounding(voice));
  }
  // Closes the output and reads what it mixed.
  platform::DecodedAudio Finish(const fs::path& capture) {
    // The output has to be gone before the file is read, because the capture is complete only when
    // the mixer has closed it.
    platform::AudioOutput::Install(nullptr);
    auto audio = platform::DecodeWav(testing::ReadFile(capture));
    EXPECT_TRUE(audio) << audio.Error().ToString();
    // Undecodable captures yield empty audio, so the caller's own checks can still run.
    return audio ? *audio : platform::DecodedAudio{};
  }
  // Frames from the first to the last whose left sample reaches `threshold`; 0 when none does.
  static size_t LoudSpan(const platform::DecodedAudio& audio, float threshold) {
    // SIZE_MAX stands for "none found yet". Both ends count: a first loud frame 10 and a last one
    // 14 give 5.
    size_t first = SIZE_MAX, last = 0;
    for (size_t f = 0; f < audio.FrameCount(); ++f) {
      if (std::fabs(audio.samples[f * static_cast<size_t>(audio.channels)]) >= threshold) {
        first = std::min(first, f);
        last = f;
      }
    }
    return first == SIZE_MAX ? 0 : last - first + 1;
  }
  static float Peak(const platform::DecodedAudio& audio) {
    float peak = 0;
    for (float s : audio.samples) peak = std::max(peak, std::fabs(s));
    return peak;
  }
  fs::path CaptureFile() const { return content.persistentRoot.parent_path() / "mixed.wav"; }
};

TEST_F(MixerTest, APlayingEffectIsHeardForTheLengthOfItsClip) {
  MixerOutput& output = Open(CaptureFile());
  EXPECT_EQ(output.Driver(), "disk");
  Sound().PlayEffect(kClick, false);
  PlayedEffect(kClick);
  WaitUntilSilent(output, Effect(kClick)->Voice());
  const platform::DecodedAudio mixed = Finish(CaptureFile());
  EXPECT_EQ(mixed.channels, 2);
  EXPECT_EQ(mixed.sampleRate, 44100);
  // A cosine peaks at its first frame and every 1/440 s; the last peak is within a period of the end.
  const auto clipFrames = static_cast<size_t>(testing::kClickSeconds * 44100);
  // The threshold sits just under the clip's amplitude of 0.5, so only frames near a peak count.
  // One period is 44100 / 440 = 100 frames, and with 2 for rounding the span may fall 102 short of
  // the clip.
  const size_t span = LoudSpan(mixed, 0.45f);
  EXPECT_LE(span, clipFrames);
  EXPECT_GE(span, clipFrames - 44100 / 440 - 2);
  EXPECT_NEAR(Peak(mixed), 0.5f, 0.01f);
  EXPECT_EQ(log.Count(LogType::Log, "Assets/AssetsPackage/Hall/Sound/click.wav starts"), 1u);
}

TEST_F(MixerTest, StreamedMusicIsHeardFromItsOggFile) {
  MixerOutput& output = Open(CaptureFile());
  Sound().PlayMusic(kTheme, false);
  PlayedMusic(kTheme);
  EXPECT_EQ(Music(kTheme)->Voice().slot, -2) << "on the music stream, not a channel";
  WaitUntilSilent(output, Music(kTheme)->Voice());
  const platform::DecodedAudio mixed = Finish(CaptureFile());
  const size_t span = LoudSpan(mixed, 0.3f);
  // The theme lasts 0.5 s, or 22050 frames, and may be off by 441. That covers the roughly 200
  // frames of a 220 Hz period as well as the inexact edges of lossy coding.
  EXPECT_NEAR(static_cast<double>(span), 0.5 * 44100, 0.01 * 44100);
  EXPECT_NEAR(Peak(mixed), 0.4f, 0.05f);
}

TEST_F(MixerTest, MutedSoundsAreSilent) {
  MixerOutput& output = Open(CaptureFile());
  // Both switches are thrown before anything plays, so the sounds must start muted; muting a voice
  // already playing is tested separately below.
  Sound().SwitchEffect();
  Sound().SwitchMusic();
  Sound().PlayEffect(kClick, false);
  Sound().PlayMusic(kTheme, false);
  PlayedEffect(kClick);
  PlayedMusic(kTheme);
  WaitUntilSilent(output, Music(kTheme)->Voice());
  WaitUntilSilent(output, Effect(kClick)->Voice());
  const platform::DecodedAudio mixed = Finish(CaptureFile());
  // Guards the next check, since an empty capture would also have a peak of zero.
  EXPECT_GT(mixed.FrameCount(), 0.5 * 44100) << "the mixer ran while they played";
  EXPECT_EQ(Peak(mixed), 0.0f);
}

TEST_F(MixerTest, MutingStoppingAndDestroyingReachAPlayingVoice) {
  MixerOutput& output = Open();
  EXPECT_EQ(output.Driver(), "dummy") << "a machine without a sound device mixes silently";
  Sound().PlayEffect(kClick, true);
  Sound().PlayMusic(kTheme, true);
  PlayedEffect(kClick);
  PlayedMusic(kTheme);
  // A copy of the handle, so that the voice can still be asked about after its source has been
  // destroyed.
  const platform::VoiceHandle effect = Effect(kClick)->Voice();
  // SDL_mixer reads channel -1 as all channels, so a negative slot would make the checks below
  // answer for the wrong thing.
  ASSERT_GE(effect.slot, 0);
  // A volume of -1 only queries the current setting and leaves it unchanged.
  EXPECT_EQ(Mix_Volume(effect.slot, -1), MIX_MAX_VOLUME);
  Sound().SwitchEffect();
  EXPECT_EQ(Mix_Volume(effect.slot, -1), 0);
  Sound().SwitchMusic();
  EXPECT_EQ(Mix_VolumeMusic(-1), 0);
  EXPECT_TRUE(output.IsSounding(effect)) << "muted, still playing";

  // Pausing the music and pausing the application are separate states: returning to the foreground
  // resumes the effect but must not undo the music's own pause.
  Sound().PauseAllMusic();
  EXPECT_EQ(Mix_PausedMusic(), 1);
  engine->RaisePause(true);  // the application goes to the background
  EXPECT_EQ(Mix_Paused(effect.slot), 1);
  engine->RaisePause(false);
  EXPECT_EQ(Mix_Paused(effect.slot), 0);
  EXPECT_EQ(Mix_PausedMusic(), 1) << "music paused on its own stays paused";
  Sound().UnPauseAllMusic();
  EXPECT_EQ(Mix_PausedMusic(), 0);

  const platform::VoiceHandle music = Music(kTheme)->Voice();
  Sound().StopMusic(kTheme);
  EXPECT_FALSE(output.IsSounding(music));
  engine->Destroy(&Effect(kClick)->Object());
  engine->RunFrame();
  EXPECT_FALSE(output.IsSounding(effect)) << "a destroyed source falls silent";
}

TEST_F(MixerTest, ABurstOfPlaysIsBoundedByTheChannels) {
  MixerOutput& output = Open();
  // Each clip is asked for 50 times, yet `effects` ends with one source per clip, so repeated
  // plays share a source.
  for (int round = 0; round < 50; ++round) {  // 2000 plays in one frame
    for (int i = 0; i < testing::kBurstClips; ++i) {
      char path[32];
      std::snprintf(path, sizeof path, "Hall/Burst/fx%02d.wav", i);
      Sound().PlayEffect(path, true);
    }
  }
  // Clips arrive over several frames, so the count is taken only when every clip has its source,
  // plus three more frames for the last plays to start.
  RunUntil([&] { return Sound().effects.size() == testing::kBurstClips; });
  engine->RunFrames(3);
  int sounding = 0;
  for (auto& [url, source] : Sound().effects) sounding += output.IsSounding(source->Voice()) ? 1 : 0;
  // Holds only while there are at least as many burst clips as channels; raising the channel count
  // past kBurstClips would break it.
  EXPECT_EQ(sounding, output.ChannelCount()) << "the newest plays hold every channel";
  EXPECT_GT(output.VoicesTakenOver(), 0u);
  EXPECT_LE(log.Count(LogType::Log, "channels are busy"), 2u) << "said once, not per play";
}

TEST_F(MixerTest, AClipThatDoesNotDecodeIsNamedAndPlaysNothing) {
  MixerOutput& output = Open();
  // Headers that pass, then noise where the samples should be.
  std::vector<uint8_t> ogg = testing::MakeOgg(testing::Tone(0.5, 220, 0.4f));
  // Only the second half is overwritten, which leaves the headers at the front intact.
  for (size_t i = ogg.size() / 2; i < ogg.size(); ++i) ogg[i] = static_cast<uint8_t>(i * 7);
  // The asset receives a span into these bytes together with the shared owner, which keeps them
  // alive for as long as the asset plays.
  auto owner = std::make_shared<std::vector<uint8_t>>(ogg);
  auto info = platform::ReadAudioInfo(*owner);
  // Should the reader already reject the noise, a hand-written shape takes its place: 22050 frames
  // are the tone's 0.5 s at 44100 Hz.
  platform::AudioInfo shape = info ? *info : platform::AudioInfo{platform::AudioCodec::OggVorbis, 1, 44100, 22050};
  auto broken = std::make_shared<AudioAsset>("Assets/AssetsPackage/Hall/Sound/broken.ogg", shape, owner,
                                             std::span<const uint8_t>(*owner));
  // The right magic and then almost nothing, too short for a WAV header. Building the asset
  // directly lets it reach the mixer without being loaded from a bundle.
  auto garbage = std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{'R', 'I', 'F', 'F', 1, 2});
  auto notWav = std::make_shared<AudioAsset>("Assets/AssetsPackage/Hall/Sound/garbage.wav",
                                             platform::AudioInfo{platform::AudioCodec::Wav, 1, 8000, 100},
                                             garbage, std::span<const uint8_t>(*garbage));
  // Streamed clips and channel clips start by different routes, and each must refuse and log,
  // hence at least two errors.
  for (bool streamed : {false, true}) {
    auto voice = output.Start({notWav, false, false, 1, streamed});
    EXPECT_FALSE(voice) << streamed;
  }
  EXPECT_GE(log.Count(LogType::Error, "garbage.wav cannot be played"), 2u);
  // A damaged Ogg body may still decode in part; it must never crash, and whatever plays ends.
  auto voice = output.Start({broken, false, false, 1, false});
  if (voice) WaitUntilSilent(output, voice);
}

}  // namespace
}  // namespace quill
