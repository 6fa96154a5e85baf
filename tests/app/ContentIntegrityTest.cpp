// Content integrity as a user meets it: quill-pack packs and signs the demo (1.0.0 in the package,
// 1.0.1 on the service), `quill serve` serves it, `quill run` launches. Each case damages the
// device or the service by hand, starts again, and checks that the game runs one whole version
// (scripts, picture and text agree) or stops at the network dialog, and that the next start with a
// sound service ends on 1.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/QuillProcess.h"
#include "pack/ServiceFiles.h"
#include "pack/SigningKey.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Quoted;
using testing::Ran;
using testing::Serve;
using testing::Shell;
using testing::Text;

// Folder of the 1.0.1 files below the service root. The cases append file names to it directly, so
// the closing slash has to stay.
const std::string kRemote = "Android/Hall/1.0.1/";
// The name carries the app version, which is 1.0.0 in both builds. So old-server and pristine each
// hold a list under this same path, and one can replace the other.
const std::string kServerList = "version/version_android_1.0.0.json";

// The members are public because the damage functions in kCases are not members and reach the
// folders and helpers through a reference to the fixture.
class ContentIntegrityTest : public ::testing::Test {
 public:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string pack = QUILL_PACK_EXE;
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    // Both builds sign with the same key. The 1.0.0 files therefore still carry a genuine
    // signature when a case serves them in place of 1.0.1.
    const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key");
    // The published 1.0.0 goes to its own folder, which is never served. It only supplies the
    // older signed files that some cases copy over the service.
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") +
                    " --server-root " + Quoted(root / "old-server") + " --res-version 1.0.0" + common)
                  .status,
              0);
    // Without --out the package stays at 1.0.0, so a device can get 1.0.1 only through an update.
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v2") + " --server-root " +
                    Quoted(root / "pristine") + " --res-version 1.0.1" + common)
                  .status,
              0);
    testing::TrustDemoKey(root);
    RestoreService();
  }

  // The service as quill-pack made it.
  void RestoreService() {
    // The folder is emptied first because fs::copy reports an error for files that already exist,
    // and a file added by a case would otherwise survive.
    fs::remove_all(root / "server");
    fs::copy(root / "pristine", root / "server", fs::copy_options::recursive);
  }
  // Every launch in a test uses the same persistent and cache folders, so each start finds what
  // the one before it, and the damage, left there. The dialog is answered with quit, which ends
  // the run instead of leaving it waiting.
  Ran Launch(int port) {
    return Shell(std::string(QUILL_EXE) + " run --packaged-root " + Quoted(root / "package") +
                 " --persistent-root " + Quoted(root / "persistent") + " --cache " + Quoted(root / "cache") +
                 " --update-root http://127.0.0.1:" + std::to_string(port) +
                 "/ --network-dialog quit --virtual-clock --seconds 60");
  }
  // Hall_AB is both the folder and the manifest inside it: Persistent("Hall_AB") gives
  // persistent/Hall_AB/Hall_AB.
  fs::path Persistent(const std::string& name) const { return root / "persistent/Hall_AB" / name; }
  // `body` in place of the service file `path`, signed as quill-pack signs.
  void ServeSigned(const std::string& path, const std::string& body) {
    auto key = pack::SigningKey::ReadPem(root / "demo.key");
    ASSERT_TRUE(key);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    ASSERT_TRUE(pack::WriteServiceFile(root / "server" / path, path, bytes, &*key));
  }
  // The edited list is signed again, so a refusal has to come from what the list says and not from
  // its signature.
  void EditServerList(const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json list = nlohmann::json::parse(Text(root / "server" / kServerList));
    edit(list);
    ServeSigned(kServerList, list.dump());
  }

  fs::path root;
};

// The game ran `version` whole: its scripts, its picture and its text.
void ExpectRuns(const Ran& ran, const std::string& version) {
  // The picture's size tells the versions apart: 96x48 for 1.0.1, 48x24 for anything else passed
  // in.
  const bool newer = version == "1.0.1";
  EXPECT_TRUE(Has(ran, "Hall.GameMain: content " + version + " is running")) << ran.output;
  EXPECT_TRUE(Has(ran, std::string("Hall/Textures/banner.png is a ") + (newer ? "96x48" : "48x24") + " picture"))
      << ran.output;
  EXPECT_TRUE(Has(ran, "Hall/Texts/welcome.txt is \"Welcome to the Quill demo, version " + version)) << ran.output;
}

// Changes the lowest bit of the middle byte, for example index 500 of 1001. The length stays the
// same, so a size check cannot notice it and only the hash can. An empty file has no byte to
// change and fails the test.
void FlipByte(const fs::path& file) {
  std::string bytes = Text(file);
  ASSERT_FALSE(bytes.empty()) << file;
  bytes[bytes.size() / 2] ^= 0x01;
  testing::WriteFile(file, bytes);
}

struct Case {
  const char* name;
  bool updatedBefore;  // a sound update to 1.0.1 ran first
  std::function<void(ContentIntegrityTest&)> damage;
  bool serviceUp;             // the service answers the damaged start
  const char* runs;           // the version the damaged start runs; null: it stops at the dialog
  std::string says;           // what it tells the console
  const char* stampAfter;     // the resource stamp it leaves
  // The default is a control character that the console output is not expected to hold, so the
  // check passes for cases that name nothing here.
  const char* notSays = "\x01";  // what it must not print
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ContentIntegrityCase : public ContentIntegrityTest, public ::testing::WithParamInterface<Case> {};

// Entries follow the field order of Case. Wherever the damaged start stops at the dialog, the
// stamp left behind is 1.0.0, even in the cut-short case, where the device had already reached
// 1.0.1. The size 17 expected in the first entry is the length of the text written over the
// bundle.
const Case kCases[] = {
    {"ADamagedCopyOfABundleThePackageHolds", true,
     [](ContentIntegrityTest& t) { testing::WriteFile(t.Persistent("hall/ui.assetbundle"), "not the ui bundle"); },
     true, "1.0.1", "hall/ui.assetbundle is damaged (size 17 differs from the persistent manifest's", "1.0.1",
     "AppUpdate_Result"},
    {"ABundleWithOneByteChanged", true,
     [](ContentIntegrityTest& t) { FlipByte(t.Persistent("hall/textures.assetbundle")); }, true, "1.0.1",
     "hall/textures.assetbundle is damaged (SHA-256 differs from the persistent manifest's); dropped", "1.0.1"},
    {"ABundleCutShortWithoutNetwork", true,
     [](ContentIntegrityTest& t) {
       const fs::path file = t.Persistent("hall/lua.assetbundle");
       // Halving the file makes the size differ, so the expected message names the size and not
       // the hash. With the service down, no replacement can be fetched.
       fs::resize_file(file, fs::file_size(file) / 2);
     },
     false, nullptr, "hall/lua.assetbundle is damaged (size", "1.0.0"},
    {"TheHallScriptsDeleted", true, [](ContentIntegrityTest& t) { fs::remove(t.Persistent("hall/lua.assetbundle")); },
     true, "1.0.1", "hall/lua.assetbundle is missing and the packaged copy is another version", "1.0.1"},
    {"TheLocalManifestGarbage", true,
     [](ContentIntegrityTest& t) { testing::WriteFile(t.Persistent("Hall_AB"), "garbage, not a bundle"); }, true,
     "1.0.1", "the persistent manifest Hall_AB/Hall_AB cannot be used", "1.0.1"},
    {"TheLocalManifestDeleted", true, [](ContentIntegrityTest& t) { fs::remove(t.Persistent("Hall_AB")); }, true,
     "1.0.1", "persistent bundles of Hall without their manifest", "1.0.1"},
    {"TheSigned100ManifestServedAs101", false,
     [](ContentIntegrityTest& t) {
       // Only the manifest is replaced; the server list still announces 1.0.1. The expected
       // refusal names that mismatch of versions.
       fs::copy_file(t.root / "old-server/Android/Hall/1.0.0/Hall_AB", t.root / "server" / kRemote / "Hall_AB",
                     fs::copy_options::overwrite_existing);
     },
     true, nullptr, "host manifest refused: it is resource version 1.0.0, the server list announced 1.0.1", "1.0.0"},
    {"AnOlderSignedServerListServedAgain", true,
     [](ContentIntegrityTest& t) {
       // The list and its signature move together, so they still match each other and only the age
       // of the list is wrong.
       for (const char* file : {"version/version_android_1.0.0.json", "version/version_android_1.0.0.json.sig"}) {
         fs::copy_file(t.root / "old-server" / file, t.root / "server" / file, fs::copy_options::overwrite_existing);
       }
     },
     true, "1.0.1", "older than the running 1.0.1; staying on 1.0.1", "1.0.1"},
    {"AMarkedSwitchOverWithADamagedStagedBundle", false,
     [](ContentIntegrityTest& t) {
       // What a switch-over cut short leaves: the new bundles, manifest and stamp staged and marked.
       const fs::path staged = t.root / "persistent/Hall_AB.staging";
       for (const char* file : {"Hall_AB", "hall/lua.assetbundle", "hall/texts.assetbundle", "hall/textures.assetbundle"}) {
         // copy_file does not create folders, and the bundles lie one level down in hall/.
         fs::create_directories((staged / file).parent_path());
         fs::copy_file(t.root / "server" / kRemote / file, staged / file);
       }
       testing::WriteFile(staged / "res_version.bytes", "1.0.1");
       testing::WriteFile(staged / "commit", "1.0.1");
       // Damaged last, when the staging is otherwise complete and marked, and with its size
       // unchanged.
       FlipByte(staged / "hall/texts.assetbundle");
     },
     true, "1.0.1", "staged bundle hall/texts.assetbundle is damaged", "1.0.1"},
    {"AServerListWithAnUnsafeVersion", false,
     [](ContentIntegrityTest& t) { t.EditServerList([](nlohmann::json& list) { list["res_version"] = "../1.0.1"; }); },
     true, nullptr, "res_version \"../1.0.1\" is no safe version text", "1.0.0"},
    {"AnUnsignedServerList", false,
     [](ContentIntegrityTest& t) {
       fs::remove(t.root / "server" / (kServerList + ".sig"));
       // The second signature's path is computed from the list's bytes, so the list must still be
       // there unchanged. Both signature files have to go for the list to count as unsigned.
       fs::remove(t.root / "server" / platform::ContentNamedSignaturePath(kServerList, testing::ReadFile(t.root / "server" / kServerList)));
     },
     true, nullptr,
     "version_android_1.0.0.json is not signed (its signature files answer HTTP 404)", "1.0.0"},
    {"AServerListChangedAfterSigning", false,
     [](ContentIntegrityTest& t) {
       nlohmann::json list = nlohmann::json::parse(Text(t.root / "server" / kServerList));
       list["app_download"] = "https://elsewhere.example/quill.apk";
       // Written without signing again, so the signature beside it still belongs to the old bytes.
       testing::WriteFile(t.root / "server" / kServerList, list.dump());
     },
     true, nullptr, "version/version_android_1.0.0.json refused: ", "1.0.0"},
    {"ASizeListChangedAfterSigning", false,
     [](ContentIntegrityTest& t) {
       std::ofstream(t.root / "server" / kRemote / "assetbundls_size.bytes", std::ios::app) << "hall/extra.assetbundle,1\n";
     },
     true, nullptr, "assetbundls_size.bytes refused: ", "1.0.0"},
    {"ASignedSizeListPast2GiB", false,
     [](ContentIntegrityTest& t) {
       // Properly signed, so the sizes themselves are what is tested. The first two add up to
       // 4294967294, past a signed 32-bit integer, and the third alone exceeds 32 bits. The update
       // must still end on 1.0.1.
       t.ServeSigned(kRemote + "assetbundls_size.bytes",
                     "hall/lua.assetbundle,2147483647\nhall/texts.assetbundle,2147483647\n"
                     "hall/textures.assetbundle,99999999999\n");
     },
     true, "1.0.1", "", "1.0.1"},
};

TEST_P(ContentIntegrityCase, TheGameRunsOneWholeVersionAndTheNextSoundStartEndsOn101) {
  const Case& c = GetParam();
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  if (c.updatedBefore) {
    // Brings the device to 1.0.1 first. A failed run stops the test here, since the damage would
    // then meet a device in another state.
    const Ran first = Launch(serve.Port());
    ASSERT_EQ(first.status, 0) << first.output;
    ExpectRuns(first, "1.0.1");
  }
  c.damage(*this);

  // Port 1 stands for a service that cannot be reached; nothing is expected to listen there.
  const Ran damaged = Launch(c.serviceUp ? serve.Port() : 1);
  EXPECT_EQ(damaged.status == 0, c.runs != nullptr) << damaged.output;  // a quit at the dialog fails the run
  EXPECT_TRUE(Has(damaged, c.says)) << c.says << "\n" << damaged.output;
  EXPECT_FALSE(Has(damaged, c.notSays)) << c.notSays << "\n" << damaged.output;
  if (c.runs != nullptr) {
    ExpectRuns(damaged, c.runs);
  } else {
    EXPECT_TRUE(Has(damaged, "network dialog: quit")) << damaged.output;
    EXPECT_FALSE(Has(damaged, "Hall.GameMain")) << damaged.output;
  }
  EXPECT_EQ(Text(Persistent("res_version.bytes")), c.stampAfter);

  // Only the service is made sound again, under the server that is still running. The device keeps
  // what the damaged start left, so this launch has to recover from it by itself.
  RestoreService();
  const Ran sound = Launch(serve.Port());
  EXPECT_EQ(sound.status, 0) << sound.output;
  ExpectRuns(sound, "1.0.1");
  EXPECT_EQ(Text(Persistent("res_version.bytes")), "1.0.1");
}

// GoogleTest accepts only letters, digits and underscores in these names and needs each to be
// unique, which is why the case names write versions without dots, as in 101.
INSTANTIATE_TEST_SUITE_P(Damage, ContentIntegrityCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return param.param.name; });

}  // namespace
}  // namespace quill
