// The executables as a user runs them: quill-pack packs the demo, `quill serve` serves the update,
// `quill run` launches against it, `quill notifications` lists what the game scheduled.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "app/QuillProcess.h"
#include "platform/Engine.h"
#include "platform/SettingsStore.h"
#include "platform/image/ImageCodec.h"
#include "platform/bundle/Audio.h"
#include "platform/sdk/DesktopLocalNotifications.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Quoted;
using testing::Ran;
using testing::Serve;
using testing::Shell;

// Gives each test its own folder with a signed package at 1.0.0 and a server folder that publishes
// 1.0.1, so a launch finds exactly one update waiting. Both are signed with the same demo key.
// Quill() and Launch() run the real executable on that folder, and tests change the package, the
// server folder or the settings before they call them.
class QuillCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string pack = QUILL_PACK_EXE;
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key");
    // A failed ASSERT in SetUp keeps the test body from running, so no test starts on a half-built
    // package.
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v1") + " --out " +
                    Quoted(root / "package") + " --res-version 1.0.0 --channel Default" + common)
                  .status,
              0);
    // The newer content goes to the server folder and not into the package; a launch can get 1.0.1
    // only by downloading it.
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v2") + " --server-root " +
                    Quoted(root / "server") + " --res-version 1.0.1" + common)
                  .status,
              0);
    // Follows the packing. A test that needs other update settings, or that launches from a
    // rebuilt package, calls it again.
    testing::TrustDemoKey(root);
  }

  // Adds the same persistent root to each command, so `notifications` sees what an earlier `run`
  // stored and a second run finds the content the first one installed.
  Ran Quill(const std::string& arguments) {
    return Shell(std::string(QUILL_EXE) + " " + arguments + " --persistent-root " +
                 Quoted(root / "persistent"));
  }
  // Answers a network dialog with quit, so a failed update ends the run instead of waiting for a
  // person. `extra` is appended as it stands and must start with a space.
  Ran Launch(int port, const std::string& extra = "") {
    return Quill("run --packaged-root " + Quoted(root / "package") + " --cache " +
                 Quoted(root / "cache") + " --update-root http://127.0.0.1:" + std::to_string(port) +
                 "/ --network-dialog quit --virtual-clock --seconds 60" + extra);
  }

  fs::path root;
};

// Each wrong command line must end with status 2 and a message that names what is wrong, not just
// a general failure.
TEST(QuillCommandLine, UsageErrorsExitWithTwoAndNameTheFault) {
  const fs::path dir = testing::FreshDir("QuillCommandLineUsage");
  // The file has to exist, so that the --cert case is about the missing --key and not about a
  // missing file.
  testing::WriteFile(dir / "cert.pem", "not a certificate");
  const std::string d = Quoted(dir);
  struct Case {
    std::string arguments;
    std::string named;  // part of the message
  };
  // The shell joins the quoted folder and the text right after it into one argument, so `d +
  // "/missing"` is a path inside the folder. The folder itself exists but holds only cert.pem,
  // which is what the "no packed content" case needs.
  const std::vector<Case> cases = {
      {"frob", "unknown command 'frob'"},
      {"--frob", "unknown option --frob"},
      {"run --packged-root " + d, "unknown option --packged-root"},
      {"run --packaged-root " + d + "/missing", "missing"},
      {"run --packaged-root " + d, "holds no packed content (no Hall_AB folder)"},
      {"run --seconds abc", "--seconds: 'abc' is not a number"},
      {"run --seconds -1", "--seconds"},
      {"run --frame-rate 0", "--frame-rate"},
      {"run --network-dialog maybe", "--network-dialog"},
      {"run --update-root localhost:8080", "not an http:// or https:// address"},
      {"run --opened-by-notification x", "--opened-by-notification"},
      {"run stray", "unexpected argument 'stray'"},
      {"run --quiet --verbose", "--quiet excludes --verbose"},
      {"serve", "--dir is required"},
      {"serve " + d + " --port 99999", "--port: '99999' is not within 0 to 65535"},
      {"serve " + d + " --cert " + d + "/cert.pem", "--cert requires --key"},
      {"notifications --persistent-root " + d + "/missing", "missing"},
      {"run --screenshot " + d + "/a.png", "needs its --at"},
      {"run --screenshot " + d + "/a.png --at soon", "--at takes seconds from 0 or 'end'"},
      {"run --window --screenshot " + d + "/a.png --at 1", "do not go together"},
      {"run --size 12by3", "--size must be WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    const Ran ran = Shell(std::string(QUILL_EXE) + " " + c.arguments);
    EXPECT_EQ(ran.status, 2) << c.arguments << "\n" << ran.output;
    EXPECT_TRUE(Has(ran, c.named)) << c.arguments << "\n" << ran.output;
  }
}

TEST(QuillCommandLine, HelpAndVersionSucceedAndTouchNothing) {
  const fs::path home = testing::FreshDir("QuillCommandLineHome");
  // HOME points to an empty folder, and empty XDG variables count as unset, so default data and
  // cache paths fall under it. Anything a command creates there shows up in the is_empty checks.
  // The text ends in a space because it is put right before the command.
  const std::string env = "HOME=" + Quoted(home) + " XDG_DATA_HOME= XDG_CACHE_HOME= ";
  const Ran bare = Shell(env + QUILL_EXE);
  EXPECT_EQ(bare.status, 0) << bare.output;
  EXPECT_TRUE(Has(bare, "Usage: quill")) << bare.output;
  EXPECT_TRUE(Has(bare, "serve")) << bare.output;
  EXPECT_TRUE(fs::is_empty(home));  // no settings store, no cache folder
  for (const char* command : {"run", "serve", "notifications"}) {
    const Ran help = Shell(env + QUILL_EXE + " " + command + " --help");
    EXPECT_EQ(help.status, 0) << help.output;
    EXPECT_TRUE(Has(help, std::string("Usage: quill ") + command)) << help.output;
  }
  // The terminal's keys are the demo lobby's, and the help says so.
  EXPECT_TRUE(Has(Shell(env + QUILL_EXE + " run --help"), "drive the demo's lobby only"));
  const Ran version = Shell(std::string(QUILL_EXE) + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(Has(version, "bundle format 2")) << version.output;
  // Checked a second time, now for the help runs, which used the same home.
  EXPECT_TRUE(fs::is_empty(home));
}

// Two stages can fail, each with its own message: opening the store, and reading the list inside
// it. Both end with status 1, and neither may look like an empty list.
TEST(QuillCommandLine, AnUnreadableNotificationStoreIsAnError) {
  const fs::path dir = testing::FreshDir("QuillNotificationsUnreadable");
  const std::function<void(const fs::path&)> stores[] = {
      [](const fs::path& file) { testing::WriteFile(file, std::string(4096, 'x')); },  // no database
      [](const fs::path& file) { fs::create_directories(file); },                     // a folder
  };
  // Counts on through both loops, so the four cases get the folders 1 to 4 and none meets the
  // store of another.
  int n = 0;
  for (const auto& make : stores) {
    const fs::path root = dir / std::to_string(++n);
    fs::create_directories(root);
    make(root / "settings.sqlite3");
    const Ran listed = Shell(std::string(QUILL_EXE) + " notifications --persistent-root " + Quoted(root));
    EXPECT_EQ(listed.status, 1) << listed.output;
    EXPECT_TRUE(Has(listed, "cannot read the settings store")) << listed.output;
    // Telling the user that nothing is scheduled would hide the damage, so this message must not
    // appear beside the error.
    EXPECT_FALSE(Has(listed, "no notifications scheduled")) << listed.output;
  }
  // A store that opens but whose list is damaged or is no list.
  for (const char* stored : {"[{\"id\": 1,", "{\"id\": 1}"}) {
    const fs::path root = dir / std::to_string(++n);
    fs::create_directories(root);
    {
      // The block closes the store before the command opens the same file from another process.
      // The first stored text is JSON cut short, the second is valid JSON but an object where a
      // list is expected.
      platform::SettingsStore store(root / "settings.sqlite3");
      store.SetString(platform::kStoredNotificationsKey, stored);
    }
    const Ran listed = Shell(std::string(QUILL_EXE) + " notifications --persistent-root " + Quoted(root));
    EXPECT_EQ(listed.status, 1) << stored << listed.output;
    EXPECT_TRUE(Has(listed, "cannot read the notifications")) << listed.output;
    EXPECT_FALSE(Has(listed, "no notifications scheduled")) << listed.output;
  }
}

// Two launches on one persistent root: the first downloads 1.0.1, the second finds it installed.
// Has() looks through the whole output, so these checks prove that a line was printed, not in
// which order.
TEST_F(QuillCommandTest, TheLaunchUpdatesFromServeThenStartsAtOnce) {
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  const Ran first = Launch(serve.Port());
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_TRUE(Has(first, "AppUpdate_Result Code=2")) << first.output;
  EXPECT_TRUE(Has(first, "[##########] 100%")) << first.output;
  // The script reads the running version from the shell.
  EXPECT_TRUE(Has(first, "Hall.GameMain: content 1.0.1 is running (downloaded scripts)"))
      << first.output;
  EXPECT_TRUE(Has(first, "Hall/Textures/banner.png is a 96x48 picture")) << first.output;
  // The lobby at the terminal, toured without a person: its rows, a scroll, PLAY and QUIT.
  EXPECT_TRUE(Has(first, "Room 0001\n")) << first.output;
  // One search text over two lines, so QUIT has to follow PLAY directly.
  EXPECT_TRUE(Has(first, "[1] PLAY\n[2] QUIT\n")) << first.output;
  EXPECT_TRUE(Has(first, "the lobby shows rooms from 9, 11 rows alive")) << first.output;
  EXPECT_TRUE(Has(first, "Room 0016\n")) << first.output;
  EXPECT_TRUE(Has(first, "Hall.GameMain: PLAY pressed (1)")) << first.output;
  // The line break after "time" shuts out a count such as "1 times" or a longer line.
  EXPECT_TRUE(Has(first, "Lobby: PLAY pressed 1 time\n")) << first.output;
  EXPECT_TRUE(Has(first, "Hall.GameMain: QUIT pressed")) << first.output;

  EXPECT_TRUE(Has(first, "packaged root:")) << first.output;
  EXPECT_FALSE(Has(first, "[Attribution]")) << first.output;  // vendor detail: --verbose only

  // Quiet: the game's print and the errors stay, the shell's own lines go.
  const Ran second = Launch(serve.Port(), " --quiet");
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_FALSE(Has(second, "AppUpdate_Result")) << second.output;  // nothing to fetch
  EXPECT_TRUE(Has(second, "Hall.GameMain: content 1.0.1 is running")) << second.output;
  EXPECT_TRUE(Has(second, "Hall/Textures/banner.png is a 96x48 picture")) << second.output;
  EXPECT_FALSE(Has(second, "ad simulator")) << second.output;  // a stand-in's notice, not an error
  EXPECT_FALSE(Has(second, "packaged root:")) << second.output;
  EXPECT_FALSE(Has(second, "update service:")) << second.output;

  // The update service logged every request in one line: method, path, status, bytes, time.
  std::ifstream logFile(root / "serve.log");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  // Has() takes a Ran, so the log text is wrapped in one with status 0. The space after 200 closes
  // the status field.
  EXPECT_TRUE(Has({0, log}, "GET /version/version_android_1.0.0.json 200 ")) << log;
  EXPECT_TRUE(Has({0, log}, "GET /Android/Hall/1.0.1/Hall_AB 200 ")) << log;
  EXPECT_TRUE(Has({0, log}, " ms\n")) << log;
}

// Checks the summary line against the line that reports the game start, so the two must agree on
// the frame rather than match fixed numbers.
TEST_F(QuillCommandTest, TheVerboseTimelineTellsTheMainThreadsWorkInEveryFrameToTheGameStart) {
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  const Ran run = Launch(serve.Port(), " --verbose");
  ASSERT_EQ(run.status, 0) << run.output;
  std::smatch started;
  ASSERT_TRUE(std::regex_search(run.output, started, std::regex(R"(timeline [0-9.]+ frame ([0-9]+) game: main script started)")))
      << run.output;
  // The groups are: 1 the frame the summary was told in, 2 the number of frames, 3 to 5 the p50,
  // p99 and maximum in ms, 6 the longest frame, 7 the phase it was in.
  std::smatch summary;
  ASSERT_TRUE(std::regex_search(
      run.output, summary,
      std::regex(R"(timeline [0-9.]+ frame ([0-9]+) main-thread work per frame to game start: ([0-9]+) frames, )"
                 R"(p50 ([0-9.]+) ms, p99 ([0-9.]+) ms, max ([0-9.]+) ms \(frame ([0-9]+), ([^)\n]+)\))")))
      << run.output;
  // Every frame from the process start (frame 0) to the one the game started in, told in that one.
  const int gameFrame = std::stoi(started[1]);
  EXPECT_EQ(std::stoi(summary[1]), gameFrame);
  // Frame 0 counts too: a game that starts in frame 41 has 42 frames behind it.
  EXPECT_EQ(std::stoi(summary[2]), gameFrame + 1);
  // Times differ from machine to machine, so only their order is fixed: p50 is at most p99, and
  // p99 at most the maximum.
  EXPECT_LE(std::stod(summary[3]), std::stod(summary[4]));
  EXPECT_LE(std::stod(summary[4]), std::stod(summary[5]));
  EXPECT_LE(std::stoi(summary[6]), gameFrame);
  // The longest frame's phase is one of the launch's marks.
  EXPECT_TRUE(Has(run, "frame " + std::to_string(std::stoi(summary[6])))) << run.output;
  // The phase has to end a line here. In the summary a closing parenthesis follows it, so the
  // summary cannot satisfy this check by itself.
  EXPECT_TRUE(Has(run, " " + summary[7].str() + "\n")) << run.output;
}

TEST_F(QuillCommandTest, AGameOpenedFromANotificationSeesItsPayload) {
  {
    // The engine uses the persistent root that Quill() passes on, so the reminder lands where the
    // commands look. The block ends the engine before the first command starts.
    platform::Paths paths;
    paths.persistentRoot = root / "persistent";
    platform::Engine engine(nullptr, paths);
    platform::LocalNotification reminder;
    reminder.text = "Your daily chest is ready";
    // A day ahead, so the reminder is still pending when it is listed and when the game is
    // launched.
    reminder.fireTime = std::chrono::system_clock::now() + std::chrono::hours(24);
    reminder.intentData = "open:daily-chest";
    platform::DesktopLocalNotifications().SendNotification(reminder, "channel_id");
  }
  const Ran listed = Quill("notifications");
  EXPECT_TRUE(Has(listed, "Your daily chest is ready")) << listed.output;

  Serve serve(root / "server");
  // The folder is fresh and one reminder was sent, so the test takes 1 as its id.
  const Ran run = Launch(serve.Port(), " --opened-by-notification 1 --verbose");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run, "[Attribution]: Missing app token")) << run.output;  // vendor detail
  EXPECT_TRUE(Has(run, "Hall.GameMain: opened from a notification: open:daily-chest")) << run.output;
  // The game cleans every notification once it runs.
  const Ran after = Quill("notifications");
  // The status alone would not tell an emptied list from one that still holds the reminder, so the
  // message is checked.
  EXPECT_TRUE(Has(after, "no notifications scheduled")) << after.output;
}

// Screenshots drawn off-screen: the launch screen while it updates, and the last frame of the run.
TEST_F(QuillCommandTest, ScreenshotsOfTheLaunchAndTheGameWithoutADisplay) {
  // The bundles come two seconds late, so the launch screen is still up, updating, at 0.2 s (the
  // lobby covers it once the game starts).
  testing::WriteFile(root / "slow.json", R"({"rules": [{"path": "/Android/*.assetbundle", "delay": 2}]})");
  Serve serve(root / "server", {"--faults", (root / "slow.json").string()});
  // Put together by hand because `env -u` has to stand before the executable, which Quill() does
  // not allow. Without the two display variables the run cannot reach a window system through
  // them. Each --screenshot takes the --at that follows it: 0.2 seconds for the launch screen, the
  // end of the run for the game.
  const Ran run = Shell("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(QUILL_EXE) + " run --packaged-root " +
                        Quoted(root / "package") + " --persistent-root " + Quoted(root / "persistent") +
                        " --cache " + Quoted(root / "cache") + " --update-root http://127.0.0.1:" +
                        std::to_string(serve.Port()) + "/ --network-dialog quit --virtual-clock --size 320x240" +
                        " --screenshot " + Quoted(root / "launch.png") + " --at 0.2 --screenshot " +
                        Quoted(root / "game.png") + " --at end");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run, "screenshot: " + (root / "launch.png").string())) << run.output;
  EXPECT_TRUE(Has(run, "screenshot: " + (root / "game.png").string())) << run.output;
  const auto launch = platform::DecodeImage(testing::ReadFile(root / "launch.png"));
  // Fatal, because the size and pixel checks below dereference the picture.
  ASSERT_TRUE(launch) << launch.Error().ToString();
  EXPECT_EQ(launch->width, 320);
  EXPECT_EQ(launch->height, 240);
  // The launch screen's background fills the corner.
  EXPECT_EQ(std::vector<uint8_t>(launch->rgba.begin(), launch->rgba.begin() + 4),
            (std::vector<uint8_t>{26, 41, 71, 255}));
  // The last frame only has to be a picture that decodes; its content is not compared.
  EXPECT_TRUE(platform::DecodeImage(testing::ReadFile(root / "game.png")));
}

TEST_F(QuillCommandTest, TheGamesSoundsAreHeardInTheAudioOutFile) {
  Serve serve(root / "server");
  const fs::path wav = root / "mixed.wav";
  // On the real clock: the mixer runs at the pace of a sound card.
  const Ran run = Quill("run --packaged-root " + Quoted(root / "package") + " --cache " +
                        Quoted(root / "cache") + " --update-root http://127.0.0.1:" +
                        std::to_string(serve.Port()) + "/ --network-dialog quit --seconds 60" +
                        " --audio-out " + Quoted(wav));
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run, "on the 'disk' driver")) << run.output;
  EXPECT_TRUE(Has(run, "Hall.GameMain: music Hall/Sound/lobby_loop.ogg started")) << run.output;
  EXPECT_TRUE(Has(run, "Hall.GameMain: click Hall/Sound/click.wav started")) << run.output;
  EXPECT_TRUE(Has(run, "audio: Assets/AssetsPackage/Hall/Sound/lobby_loop.ogg starts (streamed")) << run.output;
  auto mixed = platform::DecodeWav(testing::ReadFile(wav));
  ASSERT_TRUE(mixed) << mixed.Error().ToString();
  EXPECT_EQ(mixed->sampleRate, 44100);
  // The largest absolute sample. A file with the right format but nothing except silence would
  // give 0 and fail the check below.
  float peak = 0;
  for (float sample : mixed->samples) peak = std::max(peak, std::fabs(sample));
  EXPECT_GT(peak, 0.1f);
}

// With the service out of reach and the dialog answered by quit, the run must fail, start no main
// script and leave no content in the persistent root.
TEST_F(QuillCommandTest, WithoutTheServiceTheNetworkDialogAnswerEndsTheRunAsAFailure) {
  const Ran run = Launch(1);  // nothing listens on port 1
  EXPECT_NE(run.status, 0) << run.output;  // the launch never reached the game
  EXPECT_TRUE(Has(run, "the application quit before the launch reached the game")) << run.output;
  EXPECT_TRUE(Has(run, "network dialog: quit")) << run.output;
  // Holds for the packaged 1.0.0 content too: the game is not started on the old version instead.
  EXPECT_FALSE(Has(run, "Hall.GameMain")) << run.output;
  EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB/Hall_AB"));
}

// Two update roots, the first one down: the build settings' list and the repeated option alike.
TEST_F(QuillCommandTest, AnUpdateRootThatIsDownIsFollowedByTheNextWithoutTheDialog) {
  Serve serve(root / "server");
  const std::string second = "http://127.0.0.1:" + std::to_string(serve.Port()) + "/";
  // The text is spliced into the settings as further JSON members, hence the leading comma. The
  // root that is down stands first, so it has to fail before the second is tried.
  testing::TrustDemoKey(root, R"(, "developmentRoot": ["http://127.0.0.1:1/", ")" + second + R"("])");
  const std::string run = "run --packaged-root " + Quoted(root / "package") + " --cache " + Quoted(root / "cache") +
                          " --network-dialog quit --virtual-clock --seconds 60";
  // The empty string adds no option, which leaves the first pass to the list in the build
  // settings; the second pass names the same two roots on the command line.
  for (const std::string& roots : {std::string(), " --update-root http://127.0.0.1:1/ --update-root " + second}) {
    SCOPED_TRACE(roots.empty() ? "build settings" : "options");
    // Otherwise the second pass would start with 1.0.1 already installed by the first.
    fs::remove_all(root / "persistent");
    const Ran ran = Quill(run + roots);
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_TRUE(Has(ran, "update root http://127.0.0.1:1/ failed; trying " + second)) << ran.output;
    EXPECT_TRUE(Has(ran, "Hall.GameMain: content 1.0.1 is running")) << ran.output;
    EXPECT_FALSE(Has(ran, "network dialog:")) << ran.output;
  }
}

// Script errors do not stop a run by default: repeats are summed up and the exit status tells of
// them at the end. With --strict the first one ends the run.
TEST_F(QuillCommandTest, ScriptErrorsArePrintedAtOnceAndFailTheRun) {
  // The common script's per-frame function fails on every frame from the third on.
  std::ofstream script(root / "v1/AssetsPackage/Hall/Lua/Common/Main.lua.bytes", std::ios::app);
  // With `frames` starting at 0, two calls pass and the third sees 2 and raises. The error comes
  // before the increment, so `frames` stays at 2 and each later frame fails as well.
  script << "function Update() if frames > 1 then error('the tick broke') end frames = frames + 1 end\n";
  // A write error shows up here, and the close below makes the file complete before quill-pack
  // reads it.
  ASSERT_TRUE(script.flush());
  script.close();
  ASSERT_EQ(Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(root / "v1") +
                  " --out " + Quoted(root / "package") +
                  " --res-version 1.0.0 --channel Default --app-version 1.0.0 --sign " +
                  Quoted(root / "demo.key"))
                .status,
            0);
  // A second of frames: the update service cannot be reached and the dialog reconnects meanwhile.
  const auto second = [&](const std::string& extra) {
    // The dialog has to answer reconnect: with quit the run could end before the third frame,
    // where the script first fails.
    return Quill("run --packaged-root " + Quoted(root / "package") + " --cache " + Quoted(root / "cache") +
                 " --update-root http://127.0.0.1:1/ --network-dialog reconnect --virtual-clock --seconds 1" + extra);
  };
  const Ran run = second("");
  // Status 3 stands apart from 2, which the usage errors give.
  EXPECT_EQ(run.status, 3) << run.output;
  EXPECT_TRUE(Has(run, "script error: Hall/Lua/Common/Main.lua:")) << run.output;
  EXPECT_TRUE(Has(run, "the tick broke\nstack traceback:")) << run.output;
  // The three bytes are the UTF-8 form of the ellipsis. A hex escape in C++ takes in all hex
  // digits that follow, so it ends here only because 'r' is not one.
  EXPECT_TRUE(Has(run, "script error: \xE2\x80\xA6repeated ")) << run.output;
  EXPECT_TRUE(Has(run, "script errors\n")) << run.output;

  const Ran strict = second(" --strict");
  EXPECT_EQ(strict.status, 3) << strict.output;
  EXPECT_TRUE(Has(strict, "quill run: 1 script error (stopped at the first, --strict)"))
      << strict.output;
  EXPECT_FALSE(Has(strict, "repeated")) << strict.output;
}

// A game may destroy any object, the terminal view's too: the run goes on without it and ends as the
// game ends it.
TEST_F(QuillCommandTest, AGameThatDestroysTheTerminalViewRunsToItsEnd) {
  // Both versions are changed, so the view is destroyed whether the packaged or the downloaded
  // script runs.
  for (const char* version : {"v1", "v2"}) {
    const fs::path main = root / version / "AssetsPackage/Hall/Lua/GameMain.lua.bytes";
    std::string script = testing::Text(main);
    const std::string start = "function GameMain.Start()\n";
    // Stops with a clear failure if the demo script no longer has this line; replace() would throw
    // on npos.
    ASSERT_NE(script.find(start), std::string::npos);
    // Puts the Destroy call in as the first statement of Start, before the rest of the function
    // can use the view.
    script.replace(script.find(start), start.size(),
                   start + "  SceneObject.Destroy(SceneObject.FindByPath(\"TerminalView\"))\n");
    // The temporary stream is closed at the end of the statement, so the packing below reads the
    // whole script.
    std::ofstream(main, std::ios::binary | std::ios::trunc) << script;
  }
  const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key");
  ASSERT_EQ(Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(root / "v1") + " --out " +
                  Quoted(root / "package") + " --res-version 1.0.0 --channel Default" + common)
                .status,
            0);
  // Published to a folder of its own, since SetUp has already put an unchanged 1.0.1 into
  // `server`.
  ASSERT_EQ(Shell(std::string(QUILL_PACK_EXE) + " build --assets " + Quoted(root / "v2") + " --server-root " +
                  Quoted(root / "destroying") + " --res-version 1.0.1" + common)
                .status,
            0);
  testing::TrustDemoKey(root);
  Serve serve(root / "destroying");
  const Ran run = Launch(serve.Port());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(Has(run, "Hall.GameMain: content 1.0.1 is running")) << run.output;
  // Nobody tours the lobby any more: the game ends it once it was left alone.
  EXPECT_TRUE(Has(run, "Hall.GameMain: the lobby was left alone")) << run.output;
}

// Counts the lines of `ran` that contain `part`.
size_t Lines(const Ran& ran, const std::string& part) {
  size_t count = 0;
  // Each search starts one character after the last hit, so it is occurrences that are counted.
  // That equals the number of lines as long as `part` stands at most once in a line.
  for (size_t at = ran.output.find(part); at != std::string::npos; at = ran.output.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST_F(QuillCommandTest, AutomaticReconnectsBackOffAndTheReportCountsThem) {
  fs::remove(root / "server/version/version_android_1.0.0.json");  // the service answers 404
  Serve serve(root / "server");
  // Not Launch(), whose dialog answers quit and would end the run at the first failure.
  const Ran run = Quill("run --packaged-root " + Quoted(root / "package") + " --cache " +
                        Quoted(root / "cache") + " --update-root http://127.0.0.1:" +
                        std::to_string(serve.Port()) +
                        "/ --network-dialog reconnect --virtual-clock --seconds 60");
  EXPECT_NE(run.status, 0) << run.output;
  // 1 s doubling (give or take a fifth): five or six reconnects in a minute, not one a frame.
  const size_t reconnects = Lines(run, "network dialog: reconnect\n");
  // Waits of 1, 2, 4, 8 and 16 s add up to 31 s, and the sixth, of 32 s, brings them to 63 s. A
  // fifth shorter that is about 50 s, inside the minute; on time it falls outside. The bounds of 4
  // and 7 leave one more on either side.
  EXPECT_GE(reconnects, 4u) << run.output;
  EXPECT_LE(reconnects, 7u) << run.output;
  // One record of the failure and one that counts the repeats.
  EXPECT_EQ(Lines(run, "\n server list http://127.0.0.1:"), 1u) << run.output;
  // The two searches cannot hit the same text: the one above wants it at the start of a line, this
  // one after "more times:".
  EXPECT_EQ(Lines(run, " more times: server list http://127.0.0.1:"), 1u) << run.output;
}

// A throw-away certificate authority and a certificate for 127.0.0.1 signed by it, in `folder`.
void MakeCertificates(const fs::path& folder) {
  fs::create_directories(folder);
  // Each command changes into the folder itself, so the plain file names that follow land there.
  const std::string in = "cd " + Quoted(folder) + " && ";
  // The option -nodes leaves the keys without a passphrase, so openssl has nobody to ask and the
  // server can load its key unattended.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  // The two extensions mark the certificate as an authority that may sign others.
  ASSERT_EQ(Shell(in + "openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 1 -subj /CN=quill-test-ca"
                  " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign")
                .status,
            0);
  ASSERT_EQ(Shell(in + "openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1").status, 0);
  // The address has to stand in subjectAltName as an IP entry, because clients match a numeric
  // host against that. It is handed over as a file when the certificate is signed.
  testing::WriteFile(folder / "server.ext", "subjectAltName=IP:127.0.0.1\n");
  ASSERT_EQ(Shell(in + "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                       " -out server.pem -days 1 -extfile server.ext")
                .status,
            0);
}

// Three runs against one HTTPS service: with no authority known, with it named by the environment,
// and with it named in the build settings. The first must fail, or the other two would prove
// nothing.
TEST_F(QuillCommandTest, ThePrivateCertificateAuthorityOfTheServiceIsTrustedWhenConfigured) {
  const fs::path certs = root / "certs";
  ASSERT_NO_FATAL_FAILURE(MakeCertificates(certs));
  // The service gets its own certificate and key only; the authority reaches the client by the
  // ways tested below.
  Serve serve(root / "server", {"--cert", (certs / "server.pem").string(), "--key", (certs / "server.key").string()});
  ASSERT_GT(serve.Port(), 0);
  // Kept as text without Quill(), because the runs differ in the environment put before it.
  const std::string launch = QUILL_EXE + std::string(" run --packaged-root ") + Quoted(root / "package") +
                             " --cache " + Quoted(root / "cache") + " --persistent-root " +
                             Quoted(root / "persistent") + " --update-root https://127.0.0.1:" +
                             std::to_string(serve.Port()) + "/ --network-dialog quit --virtual-clock --seconds 60";
  // Removes both variables, so a bundle set on the machine that runs the tests cannot decide the
  // outcome.
  const std::string clean = "env -u SSL_CERT_FILE -u CURL_CA_BUNDLE ";

  // TLS stays verified: without the authority the service is not trusted.
  const Ran untrusted = Shell(clean + launch);
  EXPECT_NE(untrusted.status, 0) << untrusted.output;
  EXPECT_TRUE(Has(untrusted, "certificate")) << untrusted.output;
  EXPECT_FALSE(Has(untrusted, "Hall.GameMain"));

  // The environment's bundle, then the build setting.
  const Ran fromEnvironment = Shell(clean + "SSL_CERT_FILE=" + Quoted(certs / "ca.pem") + " " + launch);
  EXPECT_EQ(fromEnvironment.status, 0) << fromEnvironment.output;
  EXPECT_TRUE(Has(fromEnvironment, "Hall.GameMain: content 1.0.1 is running")) << fromEnvironment.output;

  // The authority is copied into the package folder, and the setting names it by file name alone.
  fs::copy_file(certs / "ca.pem", root / "package/company-ca.pem");
  testing::TrustDemoKey(root, R"(, "caFile": "company-ca.pem")");
  const Ran fromSettings = Shell(clean + launch);
  EXPECT_EQ(fromSettings.status, 0) << fromSettings.output;
  // The run before has installed 1.0.1 in the same persistent root, so what counts here is the
  // line that names the file and the setting it came from.
  EXPECT_TRUE(Has(fromSettings, "company-ca.pem (update.caFile)")) << fromSettings.output;
}

// `quill serve --faults`: the rules file's faults on the paths it names, and a file with a typo is
// refused before anything is served.
TEST_F(QuillCommandTest, ServeInjectsTheFaultsOfARulesFile) {
  testing::WriteFile(root / "faults.json",
                     R"({"rules": [{"path": "/version/*.json", "status": 503, "count": 1}]})");
  // The count of 1 is used up by the first request, so the same path answers 503 and then 200.
  Serve serve(root / "server", {"--faults", (root / "faults.json").string()});
  ASSERT_GT(serve.Port(), 0);
  httplib::Client client("127.0.0.1", serve.Port());
  auto first = client.Get("/version/version_android_1.0.0.json");
  auto second = client.Get("/version/version_android_1.0.0.json");
  // Both answers are checked before either is dereferenced.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 503);
  EXPECT_EQ(second->status, 200);

  testing::WriteFile(root / "typo.json", R"([{"path": "/x", "stauts": 503}])");
  // Runs in the foreground without the Serve helper: the command is expected to end by itself when
  // it refuses the file.
  const Ran refused = Shell(std::string(QUILL_EXE) + " serve " + Quoted(root / "server") + " --faults " +
                            Quoted(root / "typo.json"));
  // Status 1 and not 2: the command line is well formed, and it is the content of the file that is
  // refused.
  EXPECT_EQ(refused.status, 1) << refused.output;
  EXPECT_TRUE(Has(refused, "\"stauts\" is unknown")) << refused.output;
}

}  // namespace
}  // namespace quill
