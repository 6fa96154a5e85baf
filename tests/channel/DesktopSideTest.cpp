// The desktop stand-ins of the native side and the social login, and opening addresses, driven
// through the channel code against local servers and scripts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "channel/ChannelFixture.h"
#include "channel/ChannelManager.h"
#include "foundation/GameUtility.h"
#include "platform/native/DesktopNativeSide.h"
#include "platform/social/DesktopSocialLogin.h"
#include "support/StaticServer.h"

namespace GameChannel {
namespace {

namespace fs = std::filesystem;
using quill::platform::BuildSettings;
using quill::platform::LogType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs frames (with short real pauses, the network being real) until `done` or 20 s have passed.
template <class Done>
bool RunUntil(quill::platform::Engine& engine, Done done) {
  // The steady clock keeps the limit independent of changes to the system time. On a timeout the
  // result is false, so callers have to assert it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Results reach the callbacks while a frame runs, so sleeping alone would never make the
    // condition true.
    engine.RunFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void InstallCommand(nlohmann::json command) {
  // Indexing a null JSON value turns it into an object, so both levels come into being here. The
  // settings installed hold nothing but this command.
  nlohmann::json settings;
  settings["native"]["installCommand"] = std::move(command);
  BuildSettings::Install(BuildSettings(std::move(settings)));
}

void WriteScript(const fs::path& file, const std::string& body) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary and is closed at the end of the statement. The script must be
  // complete and no longer open for writing before it is started.
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  // The execute bit matters for a script that is looked up through PATH; one passed to /bin/sh
  // only has to be readable.
  fs::permissions(file, fs::perms::owner_all);
}

// Runs the channel code against the desktop native side instead of the scripted one. Requests go
// through the manager, their outcomes are collected in events and progress, and AwaitStatus runs
// frames until the next outcome is in.
class DesktopSideTest : public quill::testing::ChannelTest {
 protected:
  DesktopSideTest() {
    quill::platform::NativeSide::Install(std::make_unique<quill::platform::DesktopNativeSide>());
    // The scripted side has just been replaced, so the base class pointer to it must not be used
    // in these tests.
    native = nullptr;
  }

  // Both texts stay optional so that a missing value can be sent through the same path as a real
  // one.
  void StartDownload(const std::optional<std::string>& url,
                     const std::optional<std::string>& saveName) {
    manager.StartDownloadGame(url, [this] { events.push_back("ok"); },
                              [this] { events.push_back("failed"); },
                              [this](int32_t p) { progress.push_back(p); }, saveName);
  }
  void Install() {
    manager.InstallGame([this] { events.push_back("installed"); },
                        [this] { events.push_back("install failed"); });
  }
  // Runs until a status arrived, then one more frame so that a second one would show.
  void AwaitStatus() {
    // Call this right after the request and before running a frame. A status that is already in
    // events would be counted here, and the wait would then be for another one.
    const size_t before = events.size();
    // A failed assertion leaves just this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(RunUntil(engine, [&] { return events.size() > before; }));
    engine.RunFrames(3);
  }

  // Members are initialised in the order of declaration, so persistent has to stand before
  // downloads, which is built from it.
  fs::path persistent = folder / "persistent";
  fs::path downloads = persistent / "download";
  // Made only by the tests that use it: the shared test server can hang when it is stopped before
  // its listening thread got going.
  quill::testing::StaticServer& Server() {
    if (!server_) server_ = std::make_unique<quill::testing::StaticServer>();
    return *server_;
  }
  std::unique_ptr<quill::testing::StaticServer> server_;
  ChannelManager& manager = ChannelManager::Instance();
  std::vector<std::string> events;
  std::vector<int32_t> progress;
};

TEST_F(DesktopSideTest, DownloadGameFetchesThePackageWithProgressAndOneStatus) {
  // 4 << 20 is 4,194,304 bytes, large enough for the transfer to be more than one small read.
  std::string package(4 << 20, '\0');
  // The pattern goes 0, 131, 11 and so on and repeats after 251 bytes. That length does not divide
  // a power-of-two block, so a lost, doubled or swapped block would change the content.
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 131 % 251);
  Server().Put("/app.apk", package);
  manager.Init("Test");
  StartDownload(Server().Url("/app.apk"), "quill-2.1.apk");
  AwaitStatus();

  EXPECT_THAT(events, ElementsAre("ok"));
  // Calling front or back on an empty vector is undefined, so the test must stop here if no
  // progress came.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // Equal neighbours are allowed. Together with a first value of at least 0 and a last value of
  // 100, the order keeps the whole series within 0 to 100.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GE(progress.front(), 0);
  EXPECT_EQ(quill::testing::Contents(downloads / "quill-2.1.apk"), package);
  EXPECT_THAT(quill::testing::Tree(downloads), ElementsAre("quill-2.1.apk"));  // no temporary left
}

TEST_F(DesktopSideTest, EveryFailedDownloadSendsOneFailedStatus) {
  Server().Put("/app.apk", "package");
  manager.Init("Test");
  // The first four cases have an address that cannot be fetched, the other five a good address
  // with a save name that is not a plain file name.
  const struct {
    std::optional<std::string> url;
    std::optional<std::string> saveName;
  } cases[] = {
      {Server().Url("/missing.apk"), "a.apk"},
      {std::nullopt, "a.apk"},
      {"", "a.apk"},
      {"file:///etc/hostname", "a.apk"},
      {Server().Url("/app.apk"), "../escape.apk"},
      {Server().Url("/app.apk"), "sub/a.apk"},
      {Server().Url("/app.apk"), ".."},
      {Server().Url("/app.apk"), ""},
      {Server().Url("/app.apk"), std::nullopt},
  };
  for (const auto& c : cases) {
    // Clearing per case makes the comparison below catch a second status for the same request too.
    events.clear();
    StartDownload(c.url, c.saveName);
    AwaitStatus();
    EXPECT_THAT(events, ElementsAre("failed")) << c.url.value_or("null") << " " << c.saveName.value_or("null");
  }
  // Joined to the download folder, "../escape.apk" would land one level up, which is the place
  // checked here.
  EXPECT_FALSE(fs::exists(persistent / "escape.apk"));
  EXPECT_FALSE(fs::exists(downloads / "a.apk"));
}

TEST_F(DesktopSideTest, InstallApkRunsTheConfiguredCommandOnTheLastPackage) {
  const fs::path script = folder / "bin" / "install.sh";
  // $1 is the package path, which is added after the configured arguments, and $0 is the script
  // itself, so the copy lands beside the script.
  WriteScript(script, R"(cp "$1" "$(dirname "$0")/installed.apk")");
  Server().Put("/app.apk", "the package");
  manager.Init("Test");

  Install();  // no command in the build settings
  AwaitStatus();
  // With a command in place, the next failure can come only from the missing package.
  InstallCommand(nlohmann::json::array({"/bin/sh", script.string()}));
  Install();  // nothing downloaded yet
  AwaitStatus();
  EXPECT_THAT(events, ElementsAre("install failed", "install failed"));

  events.clear();
  StartDownload(Server().Url("/app.apk"), "app.apk");
  AwaitStatus();
  // The request carries no path; the native side has to remember the package from the download
  // that just finished.
  Install();
  AwaitStatus();
  EXPECT_THAT(events, ElementsAre("ok", "installed"));
  EXPECT_EQ(quill::testing::Contents(folder / "bin" / "installed.apk"), "the package");

  events.clear();
  // The command starts properly but ends with status 3, and a status other than zero counts as a
  // failed install.
  InstallCommand(nlohmann::json::array({"/bin/sh", "-c", "exit 3"}));
  Install();
  AwaitStatus();
  // Here the command is one string and names a program that does not exist. This too must end in a
  // status, or the game would wait forever.
  InstallCommand("/no/such/installer");
  Install();
  AwaitStatus();
  EXPECT_THAT(events, ElementsAre("install failed", "install failed"));
}

TEST_F(DesktopSideTest, TheDeviceIdStaysTheSameForTheInstallation) {
  const std::string id = quill::GameUtility::GetAccount();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(quill::GameUtility::GetAccount(), id);
  // A new native side has no memory of the earlier calls, so an equal id must have been read from
  // storage.
  quill::platform::NativeSide::Install(std::make_unique<quill::platform::DesktopNativeSide>());
  EXPECT_EQ(quill::GameUtility::GetAccount(), id);  // a new run, the same installation

  quill::platform::Paths other = engine.GetPaths();
  // A different persistent folder gives a different id, which shows that the id is kept below that
  // folder.
  other.persistentRoot = folder / "other-installation";
  engine.SetPaths(other);
  EXPECT_NE(quill::GameUtility::GetAccount(), id);
}

TEST_F(DesktopSideTest, TheNativeSideReportsItsSdkReadyOnce) {
  manager.Init("Test");
  // The ready report waits for a frame, so a callback registered after Init but before that frame
  // still hears it.
  manager.InitSDK([this] { events.push_back("ready"); });
  engine.RunFrame();
  EXPECT_THAT(events, ElementsAre("ready"));

  manager.InitSDK([this] { events.push_back("again"); });
  manager.Init("Test");  // the listeners exist already: no second report
  engine.RunFrames(2);
  EXPECT_THAT(events, ElementsAre("ready"));
}

TEST_F(DesktopSideTest, ASocialLoginOnTheDesktopFetchesTheProfileFromTheGraphService) {
  Server().Put("/graph/me", R"({"id":"77","name":"Desk","picture":{"data":{"url":"https://p/77"}}})");
  // This must be installed before Init, because Init creates the listener that starts the social
  // service.
  quill::platform::SocialLogin::Install(std::make_unique<quill::platform::DesktopSocialLogin>(
      quill::platform::DesktopSocialConfig{"desk-app", Server().Url("/graph"), "77", "tok-secret"}));
  manager.Init("GooglePlay");
  engine.RunFrame();  // the service's initialisation completes
  std::vector<std::string> results;
  manager.Login("facebook", [&](const std::string& msg, const std::optional<std::string>& info) {
    results.push_back(msg + "|" + info.value_or("null"));
  });
  ASSERT_TRUE(RunUntil(engine, [&] { return !results.empty(); }));
  // The nested picture address of the reply is flattened into picture_url, and the app id is added
  // from the configuration.
  EXPECT_THAT(results, ElementsAre(R"(success|{"appid":"desk-app","uid":"77","name":"Desk","picture_url":"https://p/77"})"));
  EXPECT_EQ(Server().Requests("/graph/me"), 1);
  // The access token is needed for the request but must not turn up in the log.
  EXPECT_FALSE(Logged("tok-secret"));
}

TEST_F(DesktopSideTest, WithoutADesktopAccountASocialLoginIsCancelled) {
  // Empty user id and token mean that no account is configured. Login then answers "fail" without
  // a profile, within the two frames run below.
  quill::platform::SocialLogin::Install(std::make_unique<quill::platform::DesktopSocialLogin>(
      quill::platform::DesktopSocialConfig{"desk-app", "http://127.0.0.1:9/graph", "", ""}));
  manager.Init("Default");
  engine.RunFrame();
  std::vector<std::string> results;
  manager.Login("facebook", [&](const std::string& msg, const std::optional<std::string>& info) {
    results.push_back(msg + "|" + info.value_or("null"));
  });
  engine.RunFrames(2);
  EXPECT_THAT(results, ElementsAre("fail|null"));
}

class OpenUrlTest : public quill::testing::ChannelTest {
 protected:
  // The environment belongs to the whole process, so a changed PATH would otherwise leak into
  // later tests.
  ~OpenUrlTest() override { setenv("PATH", savedPath.c_str(), 1); }
  // The value is copied because setenv may invalidate the pointer from getenv. The null check is
  // needed since a string cannot be built from null.
  std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
};

TEST_F(OpenUrlTest, OnlyWebAddressesAreHandedOn) {
  // Refused are empty text, a scheme without a host, other schemes and text that starts like a
  // command-line option.
  for (const char* refused : {"", "https://", "ftp://host/x", "file:///etc/passwd", "-h",
                              "--version https://x", "javascript:alert(1)", "market://details"}) {
    EXPECT_FALSE(quill::platform::OpenUrl(refused)) << refused;
  }
  // The explicit length of 11 keeps the zero byte and the "b" after it in the view; a plain C
  // string would end before them.
  EXPECT_FALSE(quill::platform::OpenUrl(std::string_view("https://a\0b", 11)));
  EXPECT_THAT(opened, IsEmpty());
  // The scheme is matched without regard to case, and the address is handed on unchanged, quotes
  // and spaces included.
  EXPECT_TRUE(quill::platform::OpenUrl("HTTPS://Host/p?q=1&r='2' ;x"));
  EXPECT_THAT(opened, ElementsAre("HTTPS://Host/p?q=1&r='2' ;x"));
}

TEST_F(OpenUrlTest, TheSystemHandlerGetsTheAddressAsItsOneArgument) {
  // Without an opener function, OpenUrl turns to the system handler, which the script below stands
  // in for.
  quill::platform::SetUrlOpener({});
  const fs::path bin = folder / "bin";
  // The output is written under another name and then renamed, so the waiting loop cannot see a
  // half-written file. mv needs its full path because PATH will hold just this folder.
  WriteScript(bin / "xdg-open", R"(printf '%s\n' "$#" "$1" > "$0.out.tmp"; /bin/mv "$0.out.tmp" "$0.out")");
  setenv("PATH", bin.c_str(), 1);
  // If a shell parsed this address, the ampersand and semicolon would split it and the quotes
  // would vanish. The count of 1 and the exact text below rule that out.
  const std::string address = "https://h/p?a=1&b=$(touch x);c='d' \"e\"";
  EXPECT_TRUE(quill::platform::OpenUrl(address));
  const fs::path out = bin / "xdg-open.out";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The handler is a separate process that OpenUrl does not wait for, so its output is polled for
  // up to 10 seconds.
  while (!fs::exists(out) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(quill::testing::Contents(out), "1\n" + address + "\n");
  EXPECT_FALSE(fs::exists(bin / "x"));
}

TEST_F(OpenUrlTest, WithoutAHandlerTheAddressIsLogged) {
  quill::platform::SetUrlOpener({});
  fs::create_directories(folder / "empty");
  setenv("PATH", (folder / "empty").c_str(), 1);
  // With no handler to be found on PATH, the address goes to the log and the result is still true;
  // false is for refused addresses.
  EXPECT_TRUE(quill::platform::OpenUrl("https://store/page"));
  EXPECT_EQ(log.Count(LogType::Log, "OpenUrl: https://store/page"), 1u);
}

}  // namespace
}  // namespace GameChannel
