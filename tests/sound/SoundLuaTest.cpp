// The sound manager's Lua face, used as a script uses it: every operation, the registries and the
// flags, and the sound sources the registries hold.
#include "shell_exports/ShellExports.h"
#include "platform/lua/Lua.h"
#include "sound/SoundTestBase.h"

namespace quill {
namespace {

// Runs Lua chunks against the sound manager and checks the effects from both sides. Scripts leave
// results in global variables, which outlive their chunk, and Global reads them back into C++;
// names declared local are gone when the chunk ends. Sounds are started from either side, and
// PlayedMusic or PlayedEffect is called before a script looks up their sources in the registries.
// The state is created after the base fixture is set up and released before it is torn down.
class SoundLuaTest : public testing::SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    lua = platform::lua::State::Create();
    RegisterShellExports(*lua);
  }
  void TearDown() override {
    // Script globals such as sound refer to engine-side objects, so the state goes first, while
    // the base fixture is still up.
    lua.reset();
    SoundTest::TearDown();
  }
  void Run(const std::string& code) {
    auto result = lua->DoString(code);
    // ASSERT leaves this helper, not the calling test: after a script error the test goes on, and
    // its later Global checks may fail as well.
    ASSERT_TRUE(result) << result.Error().message;
  }
  template <class T>
  T Global(const std::string& name) {
    // A missing global is recorded as a failure and read as T{}, so T needs a default constructor.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    auto value = lua->Globals().Get<T>(name);
    EXPECT_TRUE(value.has_value()) << name;
    return value.value_or(T{});
  }

  std::unique_ptr<platform::lua::State> lua;
};

TEST_F(SoundLuaTest, ScriptsDriveEveryOperation) {
  Run(R"(
    sound = SoundManager.Instance
    sound:Startup()
    sound:PlayMusic("Hall/Sound/theme.ogg", true)
    sound:PlayEffect("Hall/Sound/click.wav", false)
  )");
  PlayedMusic(kTheme);
  PlayedEffect(kClick);
  // Order matters here. The sources are held in locals so they can still be examined after being
  // stopped, and both sounds are stopped again before DisableOverAudio, whose sweep is seen in
  // click.enabled turning false.
  Run(R"(
    local music = sound.musics["Hall/Sound/theme.ogg"]
    local click = sound.effects["Hall/Sound/click.wav"]
    playing = music.isPlaying and click.isPlaying
    looping = music.loop
    clipLength = click.clip.length
    clipRate = click.clip.frequency
    objectName = click.gameObject.name
    sound:PauseAllMusic()
    pausedPlaying = music.isPlaying
    sound:UnPauseAllMusic()
    resumed = music.isPlaying
    sound:SwitchMusic()
    musicOff = sound:MusicIsOff()
    musicFlag = sound.isMusicMute
    sourceMuted = music.mute
    sound:SwitchEffect()
    effectOff = sound:EffectIsOff() and sound.isEffectMute
    sound:StopEffect("Hall/Sound/click.wav")
    sound:StopMusic("Hall/Sound/theme.ogg")
    stopped = not music.isPlaying and not click.isPlaying
    sound:PlayEffect("Hall/Sound/click.wav", true)
    sound:StopAllEffect()
    sound:PlayMusic("Hall/Sound/theme.ogg", false)
    sound:StopAllMusic()
    sound:DisableOverAudio()
    swept = not click.enabled
    sound.isEffectMute = false  -- a plain assignment, not a switch
  )");
  EXPECT_TRUE(Global<bool>("playing"));
  EXPECT_TRUE(Global<bool>("looping"));
  // The clip's 11025 samples at 44100 per second make exactly 0.25 s, so the tolerance can be
  // tiny.
  EXPECT_NEAR(Global<double>("clipLength"), testing::kClickSeconds, 1e-9);
  EXPECT_EQ(Global<int>("clipRate"), 44100);
  EXPECT_EQ(Global<std::string>("objectName"), kClick);
  EXPECT_FALSE(Global<bool>("pausedPlaying"));
  EXPECT_TRUE(Global<bool>("resumed"));
  EXPECT_TRUE(Global<bool>("musicOff"));
  EXPECT_TRUE(Global<bool>("musicFlag"));
  EXPECT_TRUE(Global<bool>("sourceMuted"));
  EXPECT_TRUE(Global<bool>("effectOff"));
  EXPECT_TRUE(Global<bool>("stopped"));
  EXPECT_TRUE(Global<bool>("swept"));
  EXPECT_FALSE(Sound().isEffectMute);
  // SwitchEffect had stored 1, and the later assignment changed just the field. Flag and setting
  // therefore disagree at this point, on purpose.
  EXPECT_EQ(engine->Settings().GetInt("effect_mute"), 1) << "the assignment stored nothing";

  // The variable sound still exists from the first chunk. Both registries add to one count, so
  // zero means that both are empty.
  Run(R"(
    sound:ClearEffect("Hall/Sound/click.wav")
    sound:ClearMusic("Hall/Sound/theme.ogg")
    left = 0
    for _ in pairs(sound.effects) do left = left + 1 end
    for _ in pairs(sound.musics) do left = left + 1 end
  )");
  EXPECT_EQ(Global<int>("left"), 0);
  EXPECT_TRUE(Sound().effects.empty());
}

// A registry a script assigns is the one the manager works from.
TEST_F(SoundLuaTest, ScriptsReplaceTheRegistries) {
  Sound().PlayMusic(kTheme, false);
  Sound().PlayEffect(kClick, false);
  PlayedMusic(kTheme);
  PlayedEffect(kClick);
  // The packed content has no menu.ogg, so the play can succeed only through the source registered
  // under that name. Stopping the click first, which had been played without looping, ensures that
  // menuPlays reflects PlayMusic and not the earlier effect.
  Run(R"(
    sound = SoundManager.Instance
    local effects = sound.effects
    local click = effects["Hall/Sound/click.wav"]
    click:Stop()
    -- The click's source now also plays as the menu music; the theme is no longer registered.
    sound.musics = {["Hall/Sound/menu.ogg"] = click}
    sound:PlayMusic("Hall/Sound/menu.ogg", true)
    menuPlays = click.isPlaying and click.loop
    sound:SwitchMusic()
    clickMuted = click.mute
    effects["Hall/Sound/click.wav"] = nil  -- a copy: the registry keeps it
    sound.effects = {}
    sound:ClearEffect("Hall/Sound/click.wav")  -- no longer registered: nothing
  )");
  EXPECT_TRUE(Global<bool>("menuPlays"));
  EXPECT_TRUE(Global<bool>("clickMuted"));
  ASSERT_EQ(Sound().musics.size(), 1u);
  // The same source was also registered as an effect. Because the effects registry was replaced
  // before ClearEffect ran, that call found no entry and the source lives on here.
  EXPECT_TRUE(Sound().musics.begin()->second);  // the source was not destroyed
  EXPECT_TRUE(Sound().effects.empty());
  // The theme left the registry: playing it loads it into a new source.
  Sound().PlayMusic(kTheme, false);
  PlayedMusic(kTheme);
  // The menu entry assigned by the script plus the newly loaded theme.
  EXPECT_EQ(Sound().musics.size(), 2u);
}

TEST_F(SoundLuaTest, SourcesCanBeDrivenDirectly) {
  Sound().PlayEffect(kClick, false);
  PlayedEffect(kClick);
  // The state table is filled in the same chunk right after Play, with no frame run in between, so
  // time is still expected to be 0.
  Run(R"(
    local click = SoundManager.Instance.effects["Hall/Sound/click.wav"]
    click:Pause()
    paused = not click.isPlaying
    click:UnPause()
    click.volume = 0.5
    click.loop = true
    click:Play()
    state = {click.isPlaying, click.volume, click.loop, click.time, click.spatialBlend, click.playOnStart}
    click:Stop()
    stopped = not click.isPlaying
  )");
  EXPECT_TRUE(Global<bool>("paused"));
  EXPECT_TRUE(Global<bool>("stopped"));
  // The mixed table is compared inside Lua, leaving one boolean to fetch. The exact test on volume
  // is sound because 0.5 has an exact binary form.
  Run("ok = state[1] == true and state[2] == 0.5 and state[3] == true and state[4] == 0 "
      "and state[5] == 0 and state[6] == true");
  EXPECT_TRUE(Global<bool>("ok"));
}

}  // namespace
}  // namespace quill
