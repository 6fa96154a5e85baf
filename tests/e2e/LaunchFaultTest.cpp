// Faults of the update service met during a whole launch over the demo content: 1.0.0 in the
// package, 1.0.1 on a local server, both packed and signed by quill-pack. A fault that stops the
// update ends in its log text and the network dialog; until every changed bundle is stored the
// persistent stamp and manifest stay as they were, and nothing broken is stored; once the fault is
// gone, Reconnect completes the update and the game starts on 1.0.1. Content faults that the update
// tolerates let the launch go on without the dialog.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "e2e/PackSupport.h"
#include "e2e/StartScene.h"
#include "e2e/UpdateServer.h"
#include "endpoints/URLSetting.h"
#include "foundation/BackgroundWriterRecords.h"
#include "foundation/Logger.h"
#include "luahost/LuaManager.h"
#include "pack/SigningKey.h"
#include "platform/BuildSettings.h"
#include "platform/Engine.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/ManifestWriter.h"
#include "platform/lua/Lua.h"
#include "platform/ui/ButtonWidget.h"
#include "platform/ui/LayoutRect.h"
#include "platform/ui/UiSurface.h"
#include "platform_bundle/Fixtures.h"
#include "startup/GameLaunch.h"
#include "startup/UINetworkTip.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// Server paths of the 1.0.1 content.
const std::string kServerList = "/version/version_android_1.0.0.json";
const std::string kRemote = "/Android/Hall/1.0.1/";
const std::string kHostManifest = kRemote + "Hall_AB";
const std::string kSizeList = kRemote + "assetbundls_size.bytes";
// Changed in 1.0.1 with hall/lua.assetbundle; fetched first, the scripts in the same frame.
const std::string kTexts = kRemote + "hall/texts.assetbundle";

std::string AsText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The file's bytes, none when it is missing.
std::vector<uint8_t> ReadIfThere(const fs::path& path) {
  return fs::exists(path) ? testing::ReadFile(path) : std::vector<uint8_t>{};
}

class LaunchFaultTest : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root = testing::FreshDir(name);
    const std::string publicKey = testing::NewSigningKey(root);
    ASSERT_FALSE(publicKey.empty());
    ASSERT_NO_FATAL_FAILURE(testing::PackDemoContent(root));
    for (const auto& file : fs::recursive_directory_iterator(ServerFile(kRemote))) {
      if (!file.path().string().ends_with(".assetbundle")) continue;
      const std::string bundle = fs::relative(file.path(), ServerFile(kRemote)).generic_string();
      const fs::path packaged = root / "package/Hall_AB" / bundle;
      if (!fs::exists(packaged) || testing::ReadFile(packaged) != testing::ReadFile(file.path())) {
        changed.push_back(bundle);
      }
    }
    ASSERT_EQ(changed.size(), 3u);  // the scripts, the texts and the picture
    server = std::make_unique<testing::UpdateServer>(root / "server");
    testing::UseUpdateService(publicKey, server->Root());
  }
  void TearDown() override {
    engine.reset();
    server.reset();
    testing::ForgetUpdateService();
  }

  fs::path ServerFile(const std::string& path) const { return root / "server" / path.substr(1); }
  // Until ClearFaults: `path` answers `body`, signed as the service signs it.
  void ServeSigned(const std::string& path, const std::string& body) {
    server->Serve(path, body);
    const std::string signature = testing::DetachedSignature(root / "sign.key", path.substr(1), body);
    server->Serve(platform::ContentNamedSignaturePath(path, testing::Bytes(body)), signature);
    server->Serve(path + ".sig", signature);
  }
  fs::path Persistent(const std::string& path) const { return root / "persistent/Hall_AB" / path; }
  std::vector<uint8_t> ServerBundle(const std::string& bundle) const {
    return testing::ReadFile(ServerFile(kRemote + bundle));
  }

  // A start of the application on the virtual clock: the start scene and its launch component.
  void Start() {
    engine.reset();
    engine = testing::StartApplication(root).engine;
    dialogShown = false;
  }

  // Runs frames until `done` or a quit, at most 30 s; after every frame, notes the dialog and checks
  // that the stamp and manifest only change once every changed bundle is stored.
  void RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && !engine->QuitRequested() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      dialogShown = dialogShown || UINetworkTip::Instance().IsShowing();
      if (!switchedOver && (Stamp() == "1.0.1" || fs::exists(Persistent("Hall_AB")))) {
        switchedOver = true;
        for (const auto& bundle : changed) {
          EXPECT_EQ(ReadIfThere(Persistent(bundle)), ServerBundle(bundle))
              << bundle << " not stored when the stamp or manifest changed";
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void RunToDialog() {
    RunUntil([] { return UINetworkTip::Instance().IsShowing(); });
    ASSERT_TRUE(UINetworkTip::Instance().IsShowing()) << "no network dialog";
  }
  void RunToQuit() {
    RunUntil([] { return false; });
    ASSERT_TRUE(engine->QuitRequested()) << "the launch did not end";
  }
  void Press(const std::string& button) {
    platform::SceneObject* dialog = UINetworkTip::Instance().UIGameObject();
    ASSERT_NE(dialog, nullptr);
    platform::SceneObject* found = dialog->FindChild("BgRoot/Bg/" + button);
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(found->GetComponent<platform::ButtonWidget>()->Click());
  }

  // The resource stamp once the writes on their way to disk are there.
  std::string Stamp() const {
    DurableRecords::Drain();
    return AsText(ReadIfThere(Persistent("res_version.bytes")));
  }
  // "packaged" or "downloaded": which copy of the demo's scripts runs.
  std::optional<std::string> RunningScripts() {
    return LuaManager::Instance().GetLuaEnv()->Globals().Get<std::string>("scripts");
  }
  bool Logged(const std::string& part) const {
    for (const auto& record : LoggerInspection::ErrorList()) {
      if (record.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // A console warning containing `part`.
  bool Warned(const std::string& part) const {
    return quiet.Count(platform::LogType::Warning, part) > 0;
  }
  std::string ErrorLog() const {
    std::string all;
    for (const auto& record : LoggerInspection::ErrorList()) all += record + "\n";
    return all;
  }
  size_t BundleRequests() const {
    const auto requested = server->Requested();
    return static_cast<size_t>(std::count_if(requested.begin(), requested.end(), [](const std::string& p) {
      return p.ends_with(".assetbundle");
    }));
  }

  // The persistent state a start began with: the packaged stamp, no manifest, and no changed bundle
  // other than an intact one.
  void ExpectAsBefore() {
    EXPECT_EQ(Stamp(), "1.0.0");
    EXPECT_FALSE(fs::exists(Persistent("Hall_AB")));
    for (const auto& bundle : changed) {
      if (!fs::exists(Persistent(bundle))) continue;
      EXPECT_EQ(testing::ReadFile(Persistent(bundle)), ServerBundle(bundle))
          << bundle << " stored broken";
    }
  }
  // The update is complete and the game was started on it (its main script quits the application).
  void ExpectUpdatedAndStarted() {
    EXPECT_TRUE(engine->QuitRequested());
    EXPECT_EQ(RunningScripts(), "downloaded");
    EXPECT_EQ(Stamp(), "1.0.1");
    EXPECT_EQ(ReadIfThere(Persistent("Hall_AB")), testing::ReadFile(ServerFile(kHostManifest)));
    for (const auto& bundle : changed) {
      EXPECT_EQ(ReadIfThere(Persistent(bundle)), ServerBundle(bundle)) << bundle;
    }
  }

  // At the dialog after an endless answer: `reason` is shown, and the shell hung up near `limit`
  // (what the server got out past it is the sockets' buffers).
  void ExpectCut(const std::string& reason, size_t limit) {
    EXPECT_EQ(UINetworkTip::Instance().Message(), reason);
    EXPECT_LT(server->EndlessBytesSent(), limit + (size_t{8} << 20));
  }
  void ExpectBundleCut() {
    const size_t size = ServerBundle(kTexts.substr(kRemote.size())).size();
    ExpectCut("hall/texts.assetbundle from the update service is larger than its host manifest says (" +
                  std::to_string(size) + " bytes)",
              size);
    EXPECT_TRUE(Logged("err : response too large: more than " + std::to_string(size) + " bytes")) << ErrorLog();
  }

  testing::LogCapture quiet;
  fs::path root;
  std::unique_ptr<testing::UpdateServer> server;
  std::unique_ptr<platform::Engine> engine;
  std::vector<std::string> changed;  // bundles of 1.0.1 that differ from the package
  bool dialogShown = false;
  bool switchedOver = false;
  int freePort = 0;  // the port of a server taken down
};

// The server's host manifest with one more entry named `name`, signed with the test key.
std::string HostManifestWithEntry(LaunchFaultTest& t, const std::string& name) {
  auto bundle = platform::Bundle::ReadFile(t.ServerFile(kHostManifest));
  EXPECT_TRUE(bundle);
  auto manifest = (*bundle)->Load<platform::BundleManifest>(Manifest::assetName);
  EXPECT_TRUE(manifest);
  std::vector<platform::ManifestEntry> entries = (*manifest)->Entries();
  platform::ManifestEntry extra = entries.front();
  extra.name = name;
  entries.push_back(extra);
  const auto body = platform::EncodeManifestBody("Hall", entries);
  auto key = pack::SigningKey::ReadPem(t.root / "sign.key");
  EXPECT_TRUE(key);
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest,
             platform::EncodeManifestStored(body, key->Sign(body)));
  auto bytes = writer.Finish();
  EXPECT_TRUE(bytes);
  return AsText(*bytes);
}

// --- faults that stop the update until they are gone ----------------------------------------------

struct Fault {
  const char* name;
  std::function<void(LaunchFaultTest&)> inject;
  std::vector<std::string> logged;  // parts of the error records the fault leaves
  // Removes the fault; by default the server serves every path normally again.
  std::function<void(LaunchFaultTest&)> remove = [](LaunchFaultTest& t) { t.server->ClearFaults(); };
  // What else must hold while the dialog is shown.
  std::function<void(LaunchFaultTest&)> atDialog = [](LaunchFaultTest&) {};
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

class LaunchFaultCase : public LaunchFaultTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(LaunchFaultCase, EndsInTheDialogLeavesTheStateAndReconnectCompletesTheUpdate) {
  const Fault& fault = GetParam();
  fault.inject(*this);
  Start();
  ASSERT_NO_FATAL_FAILURE(RunToDialog());
  ExpectAsBefore();
  EXPECT_EQ(RunningScripts(), "packaged");  // the launch runs the packaged scripts
  fault.atDialog(*this);

  fault.remove(*this);
  ASSERT_NO_FATAL_FAILURE(Press("ReconnectBtn"));
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  ExpectUpdatedAndStarted();
  // Some routines log the failure once the dialog is answered.
  for (const auto& part : fault.logged) EXPECT_TRUE(Logged(part)) << part << "\nlogged:\n" << ErrorLog();
}

const Fault kFaults[] = {
    {"ServerListUnreachable",
     [](LaunchFaultTest& t) {
       const int port = t.server->Port();
       t.server.reset();  // nothing listens on the configured address until the fault is removed
       t.freePort = port;
     },
     {},
     [](LaunchFaultTest& t) {
       t.server = std::make_unique<testing::UpdateServer>(t.root / "server", t.freePort);
     },
     [](LaunchFaultTest& t) { EXPECT_TRUE(t.Warned("version_android_1.0.0.json: cannot reach host")); }},
    {"ServerListNotJson",
     [](LaunchFaultTest& t) { t.ServeSigned(kServerList, "<html>maintenance</html>"); },
     {},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) {
       EXPECT_TRUE(t.Warned("version_android_1.0.0.json: the answer is not valid JSON"));
     }},
    {"HostManifestNotFound", [](LaunchFaultTest& t) { t.server->Fail(kHostManifest, 404); },
     {"Download host manifest :  Hall/1.0.1/Hall_AB\n from url : "}},
    {"HostManifestNotABundle",
     [](LaunchFaultTest& t) { t.server->Serve(kHostManifest, "<html>moved</html>"); },
     {"host manifest refused: ", "Download host manifest :  Hall/1.0.1/Hall_AB"}},
    {"HostManifestNamesAParentFolder",
     [](LaunchFaultTest& t) {
       t.server->Serve(kHostManifest, HostManifestWithEntry(t, "hall/../../../escape.assetbundle"));
     },
     {"host manifest refused: ", "bundle name missing or unsafe", "Download host manifest :  Hall/1.0.1/Hall_AB"},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) {
       EXPECT_EQ(t.BundleRequests(), 0u);
       EXPECT_FALSE(fs::exists(t.root / "escape.assetbundle"));
     }},
    {"SizeListNotFound", [](LaunchFaultTest& t) { t.server->Fail(kSizeList, 404); },
     {"Download assetbundls_size :  Hall/1.0.1/assetbundls_size.bytes"}},
    {"BundleNotFound", [](LaunchFaultTest& t) { t.server->Fail(kTexts, 404); },
     {"Error when downloading file : Hall/1.0.1/hall/texts.assetbundle\n from url : "}},
    {"BundleCutShort", [](LaunchFaultTest& t) { t.server->CutShort(kTexts, 100); },
     {"Error when downloading file : Hall/1.0.1/hall/texts.assetbundle"}},
    {"BundleWithWrongBytes",
     [](LaunchFaultTest& t) {
       std::string bytes = AsText(testing::ReadFile(t.ServerFile(kTexts)));
       bytes[bytes.size() / 2] ^= 0x20;
       t.server->Serve(kTexts, bytes);
     },
     {"Error when downloading file : Hall/1.0.1/hall/texts.assetbundle",
      "err : SHA-256 differs from the host manifest's"}},
    // Answers that never end, or announce more than may come: each is cut at its limit, and the
    // dialog says so instead of blaming the network.
    {"ServerListEndless", [](LaunchFaultTest& t) { t.server->Endless(kServerList); },
     {"version_android_1.0.0.json: response too large: more than 1048576 bytes"},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) {
       t.ExpectCut("the update service's server list is larger than its limit of 1048576 bytes", 1 << 20);
     }},
    {"SizeListEndless", [](LaunchFaultTest& t) { t.server->Endless(kSizeList); },
     {"Download assetbundls_size :  Hall/1.0.1/assetbundls_size.bytes", "err : response too large: more than 1048576 bytes"},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) {
       t.ExpectCut("the update service's size list is larger than its limit of 1048576 bytes", 1 << 20);
     }},
    {"HostManifestEndless", [](LaunchFaultTest& t) { t.server->Endless(kHostManifest); },
     {"Download host manifest :  Hall/1.0.1/Hall_AB", "err : response too large: more than 16777216 bytes"},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) {
       t.ExpectCut("the update service's host manifest is larger than its limit of 16777216 bytes", 16 << 20);
     }},
    {"BundleEndless", [](LaunchFaultTest& t) { t.server->Endless(kTexts); },
     {"Error when downloading file : Hall/1.0.1/hall/texts.assetbundle", "err : response too large: more than "},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) { t.ExpectBundleCut(); }},
    {"BundleAnnouncedPastItsSize", [](LaunchFaultTest& t) { t.server->Endless(kTexts, size_t{2} << 30); },
     {"Error when downloading file : Hall/1.0.1/hall/texts.assetbundle", "err : response too large: more than "},
     [](LaunchFaultTest& t) { t.server->ClearFaults(); },
     [](LaunchFaultTest& t) { t.ExpectBundleCut(); }},
};

INSTANTIATE_TEST_SUITE_P(Faults, LaunchFaultCase, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<Fault>& param) { return param.param.name; });

// --- content faults the update tolerates ------------------------------------------------------------

TEST_F(LaunchFaultTest, AnEmptyServerListStartsTheGameOnThePackageAndTheNextStartUpdates) {
  ServeSigned(kServerList, "{}");
  Start();
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(RunningScripts(), "packaged");
  EXPECT_EQ(BundleRequests(), 0u);
  ExpectAsBefore();

  server->ClearFaults();
  Start();
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  EXPECT_FALSE(dialogShown);
  ExpectUpdatedAndStarted();
}

TEST_F(LaunchFaultTest, ASizeListWithBadLinesIsLoggedAndTheUpdateGoesOn) {
  ServeSigned(kSizeList,
              "\n\nhall/lua.assetbundle,661\r\n\r\nno comma here\n"
              "hall/texts.assetbundle,216 bytes\nhall/ui.assetbundle,1254\nhall/textures.assetbundle,6000\n\n");
  Start();
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  EXPECT_FALSE(dialogShown);
  ExpectUpdatedAndStarted();
  EXPECT_TRUE(Logged("line empty!")) << ErrorLog();
  EXPECT_TRUE(Logged("line split err : no comma here")) << ErrorLog();
  EXPECT_TRUE(Logged("size TryParse err : hall/texts.assetbundle,216 bytes")) << ErrorLog();
  EXPECT_FALSE(Logged("no assetbundle size info")) << ErrorLog();  // the bad size still names its bundle
}

// --- quitting at the dialog -------------------------------------------------------------------------

// A start that fails at the texts bundle (the scripts, fetched in the same frame, are stored) and is
// quit at the dialog; then the next start, with the fault still there, up to its dialog.
void QuitAtABundleFaultAndStartAgain(LaunchFaultTest& t) {
  t.server->Fail(kTexts, 404);
  t.Start();
  ASSERT_NO_FATAL_FAILURE(t.RunToDialog());
  ASSERT_NO_FATAL_FAILURE(t.Press("QuitBtn"));
  ASSERT_NO_FATAL_FAILURE(t.RunToQuit());
  t.ExpectAsBefore();
  // The scripts that did arrive wait beside the persistent folder, not in it.
  EXPECT_FALSE(fs::exists(t.Persistent("hall/lua.assetbundle")));
  EXPECT_TRUE(fs::exists(t.root / "persistent/Hall_AB.staging/hall/lua.assetbundle"));
  t.Start();
  ASSERT_NO_FATAL_FAILURE(t.RunToDialog());
  t.ExpectAsBefore();
}

TEST_F(LaunchFaultTest, AfterAQuitAtABundleFaultTheNextStartCompletesTheUpdate) {
  ASSERT_NO_FATAL_FAILURE(QuitAtABundleFaultAndStartAgain(*this));
  server->ClearFaults();
  ASSERT_NO_FATAL_FAILURE(Press("ReconnectBtn"));
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  ExpectUpdatedAndStarted();
  // The scripts the first start stored are not fetched again.
  const auto requested = server->Requested();
  EXPECT_EQ(std::count(requested.begin(), requested.end(), kRemote + "hall/lua.assetbundle"), 1);
  EXPECT_FALSE(fs::exists(root / "persistent/Hall_AB.staging"));
}

// A stored copy of a bundle wins over the packaged one, so bundles of an update that did not
// finish must not be where a start looks.
TEST_F(LaunchFaultTest, AfterAQuitAtABundleFaultTheNextStartRunsThePackagedScripts) {
  ASSERT_NO_FATAL_FAILURE(QuitAtABundleFaultAndStartAgain(*this));
  EXPECT_EQ(RunningScripts(), "packaged") << "the launch ran scripts of an unfinished update";
}

// --- what the player and the error report are told -------------------------------------------------

// A failure of the update with a cause other than the network: its reason is on the console, in the
// error report and in the dialog as soon as the dialog shows, before anyone answers it.
struct Cause {
  const char* name;
  std::function<void(LaunchFaultTest&)> inject;
  std::string reason;  // what the dialog says
  std::function<void(LaunchFaultTest&)> remove;
};

void PrintTo(const Cause& cause, std::ostream* out) { *out << cause.name; }

class LaunchCauseCase : public LaunchFaultTest, public ::testing::WithParamInterface<Cause> {};

TEST_P(LaunchCauseCase, TheReasonIsToldAtOnceAndReconnectCompletesTheUpdateOnceItIsGone) {
  const Cause& cause = GetParam();
  cause.inject(*this);
  Start();
  ASSERT_NO_FATAL_FAILURE(RunToDialog());
  EXPECT_NE(UINetworkTip::Instance().Message().find(cause.reason), std::string::npos)
      << UINetworkTip::Instance().Message();
  EXPECT_TRUE(Logged(cause.reason)) << ErrorLog();
  EXPECT_TRUE(Warned(cause.reason));
  ExpectAsBefore();

  cause.remove(*this);
  ASSERT_NO_FATAL_FAILURE(Press("ReconnectBtn"));
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  ExpectUpdatedAndStarted();
}

void TrustKey(LaunchFaultTest& t, const std::string& publicKeyHex) {
  platform::BuildSettings::Install(
      platform::BuildSettings(nlohmann::json{{"update", {{"manifestPublicKey", publicKeyHex}}}}));
  (void)t;
}

// Signs the server list and the size list on the service again with root/`keyFile`.
void SignLists(LaunchFaultTest& t, const std::string& keyFile) {
  for (const std::string& list : {kServerList, kSizeList}) {
    testing::SignServiceFile(t.root / "server", list.substr(1), t.root / keyFile);
  }
}

std::string TestKey(LaunchFaultTest& t) {
  auto key = pack::SigningKey::ReadPem(t.root / "sign.key");
  EXPECT_TRUE(key);
  return key ? key->PublicKeyHex() : std::string();
}

const Cause kCauses[] = {
    {"RefusedSignature",
     [](LaunchFaultTest& t) {
       // The lists are signed with the trusted key, the host manifest with another.
       auto other = pack::SigningKey::Generate();
       testing::WriteFile(t.root / "other.key", other->PrivatePem());
       SignLists(t, "other.key");
       TrustKey(t, other->PublicKeyHex());
     },
     "the host manifest is not signed with a trusted key",
     [](LaunchFaultTest& t) {
       SignLists(t, "sign.key");
       TrustKey(t, TestKey(t));
     }},
    // The lists' signatures: a missing one, one out of step with its list, one by another key.
    {"ServerListWithoutSignature",
     [](LaunchFaultTest& t) {
       const auto list = testing::ReadFile(t.ServerFile(kServerList));
       t.server->Fail(platform::ContentNamedSignaturePath(kServerList, list), 404);
       t.server->Fail(kServerList + ".sig", 404);
     },
     "the update service's version_android_1.0.0.json is not signed (its signature files answer HTTP 404)",
     [](LaunchFaultTest& t) { t.server->ClearFaults(); }},
    {"ServerListOutOfStepWithItsSignature",
     [](LaunchFaultTest& t) {
       // An older copy of the list, as an edge cache keeps it, beside the new list's signature.
       auto list = nlohmann::json::parse(AsText(testing::ReadFile(t.ServerFile(kServerList))));
       list["res_version"] = "1.0.0";
       t.server->Serve(kServerList, list.dump());
     },
     "the update service's version_android_1.0.0.json does not match its signature version_android_1.0.0.json.sig",
     [](LaunchFaultTest& t) { t.server->ClearFaults(); }},
    {"SizeListSignedByAnotherKey",
     [](LaunchFaultTest& t) {
       auto other = pack::SigningKey::Generate();
       testing::WriteFile(t.root / "other.key", other->PrivatePem());
       const auto sizes = testing::ReadFile(t.ServerFile(kSizeList));
       t.server->Serve(platform::ContentNamedSignaturePath(kSizeList, sizes),
                       testing::DetachedSignature(t.root / "other.key", kSizeList.substr(1), AsText(sizes)));
     },
     "the update service's assetbundls_size.bytes is signed with a key this build does not trust",
     [](LaunchFaultTest& t) { t.server->ClearFaults(); }},
    {"MissingBuildSettings",
     [](LaunchFaultTest&) { platform::BuildSettings::Install(platform::BuildSettings{}); },
     "the build settings hold no key to check the host manifest (update.manifestPublicKey)",
     [](LaunchFaultTest& t) { TrustKey(t, TestKey(t)); }},
    {"UnusablePersistentFolder",
     [](LaunchFaultTest& t) {
       // Where the downloads are staged is taken by a file, so no bundle can be stored.
       fs::create_directories(t.root / "persistent");
       testing::WriteFile(t.root / "persistent/Hall_AB.staging", "in the way");
     },
     "cannot store hall/",
     [](LaunchFaultTest& t) { fs::remove(t.root / "persistent/Hall_AB.staging"); }},
};

INSTANTIATE_TEST_SUITE_P(Causes, LaunchCauseCase, ::testing::ValuesIn(kCauses),
                         [](const ::testing::TestParamInfo<Cause>& param) { return param.param.name; });

// A service that answers with an HTTP error was reached: the dialog says what it answered, and keeps
// its own network text for a network that cannot be reached. The failure is in the report at once.
TEST_F(LaunchFaultTest, TheDialogSaysWhatTheServiceAnsweredAndKeepsTheNetworkTextForTheNetwork) {
  struct Case {
    const char* path;  // answered with `status`; empty: nothing listens on the service's address
    int status;
    const char* message;
    const char* logged;
  };
  const Case cases[] = {
      {kServerList.c_str(), 404, "the update service has no server list (HTTP 404)",
       "version_android_1.0.0.json"},
      {kHostManifest.c_str(), 404, "the update service has no host manifest (HTTP 404)",
       "Download host manifest :  Hall/1.0.1/Hall_AB"},
      {kSizeList.c_str(), 404, "the update service has no size list (HTTP 404)",
       "Download assetbundls_size :  Hall/1.0.1/assetbundls_size.bytes"},
      {kTexts.c_str(), 503, "the update service could not give the hall/texts.assetbundle (HTTP 503)",
       "Error when downloading file : Hall/1.0.1/hall/texts.assetbundle"},
      {"", 0, "The network is not reachable.", "version_android_1.0.0.json: cannot reach host"},
  };
  for (const Case& c : cases) {  // each a new start on the same device, which no failure changed
    SCOPED_TRACE(c.message);
    server->ClearFaults();
    if (*c.path != 0) {
      server->Fail(c.path, c.status);
    } else {
      server.reset();  // the last case
    }
    Start();
    ASSERT_NO_FATAL_FAILURE(RunToDialog());
    ExpectAsBefore();
    EXPECT_EQ(UINetworkTip::Instance().Message(), c.message);
    EXPECT_TRUE(Logged(c.logged) || Warned(c.logged)) << ErrorLog();
  }
}

// A file system of one page where the downloads are staged, for as long as it lives (root only).
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=4k") == 0;
  }
  ~SmallDisk() { Unmount(); }
  bool Mounted() const { return mounted_; }
  // Room again: what was stored on the small disk moves to the disk below.
  void Unmount() {
    if (!mounted_) return;
    const fs::path aside = at_.string() + ".aside";
    fs::remove_all(aside);
    fs::copy(at_, aside, fs::copy_options::recursive);
    ::umount2(at_.c_str(), MNT_DETACH);
    mounted_ = false;
    fs::copy(aside, at_, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(aside);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(LaunchFaultTest, NoSpaceLeftWhileStoringIsSaidInPlainWords) {
  SmallDisk disk(root / "persistent/Hall_AB.staging");
  if (!disk.Mounted()) GTEST_SKIP() << "a small file system needs root and mount rights";
  Start();
  ASSERT_NO_FATAL_FAILURE(RunToDialog());
  const std::string reason = "no space left on the device while storing hall/";
  EXPECT_NE(UINetworkTip::Instance().Message().find(reason), std::string::npos)
      << UINetworkTip::Instance().Message();
  EXPECT_TRUE(Logged(reason)) << ErrorLog();
  ExpectAsBefore();

  disk.Unmount();
  ASSERT_NO_FATAL_FAILURE(Press("ReconnectBtn"));
  ASSERT_NO_FATAL_FAILURE(RunToQuit());
  ExpectUpdatedAndStarted();
}

}  // namespace
}  // namespace quill
