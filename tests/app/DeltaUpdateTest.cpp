// Patched updates as a player gets them: quill-pack publishes 1.0.0 and then 1.0.1 onto one
// server (so 1.0.1 carries patches from 1.0.0), `quill serve` serves it and `quill run` updates a
// device that holds 1.0.0. Whether a bundle came as a patch or whole, the device ends with the
// exact files of 1.0.1.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/QuillProcess.h"
#include "pack/Publishing.h"
#include "platform/bundle/BundleManifest.h"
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

// The same string is a folder under the server root and, after "GET /", the start of a logged
// request path, so it has no leading slash and keeps its trailing one.
const std::string kRemote = "Android/Hall/1.0.1/";

class DeltaUpdateTest : public ::testing::Test {
 public:
  // The order of the two builds matters: 1.0.0 has to be on the server before 1.0.1 is built, or
  // there is nothing to make patches from.
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string pack = QUILL_PACK_EXE;
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key") + " --server-root " +
                               Quoted(root / "server");
    ASSERT_EQ(Shell(pack + " build --assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") +
                    " --res-version 1.0.0" + common)
                  .status,
              0);
    // Without --out this build leaves the package folder alone, so the device still ships with
    // 1.0.0.
    const Ran second = Shell(pack + " build --assets " + Quoted(root / "v2") + " --res-version 1.0.1" + common);
    ASSERT_EQ(second.status, 0) << second.output;
    ASSERT_TRUE(Has(second, "patches from 1.0.0")) << second.output;
    testing::TrustDemoKey(root);
    // Expectations come from the published manifest itself, so the tests follow whichever bundles
    // the demo sources happen to change.
    auto entries = pack::ReadManifestEntries(root / "server" / kRemote / "Hall_AB");
    ASSERT_TRUE(entries) << entries.Error().message;
    manifest = std::move(*entries);
    for (const auto& entry : manifest) {
      if (!entry.patches.empty()) patched.push_back(entry.name);
    }
    // The text bundle is read only once the game runs, so a device can lack it before the update.
    ASSERT_NE(std::find(patched.begin(), patched.end(), kTexts), patched.end());
  }

  // Kept as a list because testing::Live takes the arguments one by one, while Launch quotes and
  // joins them into a shell command. Both name the same persistent folder, so a later start finds
  // what an earlier one left there.
  std::vector<std::string> Arguments(int port) const {
    return {QUILL_EXE, "run", "--packaged-root", (root / "package").string(), "--persistent-root",
            (root / "persistent").string(), "--cache", (root / "cache").string(), "--update-root",
            "http://127.0.0.1:" + std::to_string(port) + "/", "--network-dialog", "quit", "--virtual-clock",
            "--seconds", "60"};
  }
  Ran Launch(int port) const {
    std::string command;
    for (const std::string& argument : Arguments(port)) command += Quoted(argument) + " ";
    return Shell(command);
  }
  // The device holds every bundle of 1.0.1 exactly as the server publishes it, and runs it.
  void ExpectExactly101(const Ran& ran) const {
    EXPECT_TRUE(Has(ran, "Hall.GameMain: content 1.0.1 is running")) << ran.output;
    EXPECT_TRUE(Has(ran, "Hall/Texts/welcome.txt is \"Welcome to the Quill demo, version 1.0.1")) << ran.output;
    EXPECT_EQ(Text(root / "persistent/Hall_AB/res_version.bytes"), "1.0.1");
    for (const auto& entry : manifest) {
      const fs::path local = root / "persistent/Hall_AB" / entry.name;
      const fs::path packaged = root / "package/Hall_AB" / entry.name;
      // A copy in the persistent folder wins over the packaged one. A bundle that the update had
      // no need to store is compared from the package.
      const std::string bytes = Text(fs::exists(local) ? local : packaged);
      // Comparing inside EXPECT_TRUE keeps the bytes of a binary bundle out of the failure
      // message.
      EXPECT_TRUE(bytes == Text(root / "server" / kRemote / entry.name)) << entry.name;
    }
  }
  // The request lines `quill serve` logged for 1.0.1 files whose path contains `part`.
  size_t Requested(const std::string& part) const {
    const std::string log = Text(root / "serve.log");
    size_t count = 0;
    for (size_t at = log.find("GET /" + kRemote); at != std::string::npos; at = log.find("GET /" + kRemote, at + 1)) {
      // If the last line has no newline yet, find gives npos and substr simply stops at the end of
      // the log.
      const std::string line = log.substr(at, log.find('\n', at) - at);
      // Only answers with status 200 count, so a request that ended in a 404 is not taken for a
      // download.
      if (line.find(part) != std::string::npos && line.find(" 200 ") != std::string::npos) ++count;
    }
    return count;
  }
  // The name must be in the manifest with at least one patch, because the search result is used
  // unchecked and at(0) throws on an empty list. Names from patched qualify, and SetUp asserts
  // that kTexts is one of them.
  std::string PatchOf(const std::string& name) const {
    const auto& entry = *std::find_if(manifest.begin(), manifest.end(), [&](const auto& e) { return e.name == name; });
    return platform::PatchFileName(name, entry.patches.at(0));
  }

  static constexpr const char* kTexts = "hall/texts.assetbundle";
  fs::path root;
  std::vector<platform::ManifestEntry> manifest;
  std::vector<std::string> patched;
};

TEST_F(DeltaUpdateTest, PatchesReplaceTheFullDownloadOfEveryChangedBundleAndGiveTheSameFiles) {
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  const Ran ran = Launch(serve.Port());
  ASSERT_EQ(ran.status, 0) << ran.output;
  ExpectExactly101(ran);
  for (const std::string& name : patched) {
    EXPECT_EQ(Requested(PatchOf(name)), 1u) << name;
    // The space after the name marks the end of the requested path, so a longer file name that
    // begins with the bundle's name is not counted.
    EXPECT_EQ(Requested(name + " "), 0u) << name << " came whole";
  }
  EXPECT_FALSE(Has(ran, "not used, fetching the full")) << ran.output;
}

struct FallbackCase {
  const char* name;
  // Runs after SetUp has published both versions and before the server and the device start.
  std::function<void(DeltaUpdateTest&)> damage;
  // Null when the case expects no particular message.
  const char* says;  // the reason the patch was given up, on the console
};

class DeltaFallback : public DeltaUpdateTest, public ::testing::WithParamInterface<FallbackCase> {};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

const FallbackCase kFallbacks[] = {
    {"ACorruptedPatch",
     [](DeltaUpdateTest& t) {
       const fs::path file = t.root / "server" / kRemote / t.PatchOf(DeltaUpdateTest::kTexts);
       std::string bytes = Text(file);
       // Flipping one bit leaves the file's length as it was, so only a check of the content can
       // notice the damage.
       bytes[bytes.size() / 2] ^= 0x01;
       testing::WriteFile(file, bytes);
     },
     "is not the one its host manifest lists"},
    {"AMissingBase", [](DeltaUpdateTest& t) { fs::remove(t.root / "package/Hall_AB" / DeltaUpdateTest::kTexts); },
     nullptr},
    {"ABaseWithAnotherHash",
     [](DeltaUpdateTest& t) {
       const fs::path file = t.root / "package/Hall_AB" / DeltaUpdateTest::kTexts;
       // The replacement is exactly as long as the real bundle, so its size alone does not give it
       // away.
       testing::WriteFile(file, std::string(fs::file_size(file), 'x'));
     },
     "is not the base of its patch"},
};

TEST_P(DeltaFallback, TheFullBundleIsFetchedInTheSameUpdate) {
  const FallbackCase& c = GetParam();
  c.damage(*this);
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  const Ran ran = Launch(serve.Port());
  ASSERT_EQ(ran.status, 0) << ran.output;
  ExpectExactly101(ran);
  // Exactly one whole download: the fallback happened, and it was not repeated.
  EXPECT_EQ(Requested(std::string(kTexts) + " "), 1u) << Text(root / "serve.log");
  if (c.says != nullptr) {
    EXPECT_TRUE(Has(ran, c.says)) << ran.output;
  }
  EXPECT_FALSE(Has(ran, "network dialog")) << ran.output;  // a fallback is no failure
}

INSTANTIATE_TEST_SUITE_P(Patches, DeltaFallback, ::testing::ValuesIn(kFallbacks),
                         [](const ::testing::TestParamInfo<FallbackCase>& param) { return param.param.name; });

TEST_F(DeltaUpdateTest, AKillDuringThePatchedUpdateResumesWithWhatWasStaged) {
  // The scenario needs two different patches, one to finish and one to hang.
  ASSERT_GE(patched.size(), 2u);
  // One patch arrives and is staged; another hangs on the wire when the process is killed.
  const std::string hanging = PatchOf(patched.back() == kTexts ? patched.front() : patched.back());
  // The rule names a single path, so the other patches arrive normally. The hanging one stops
  // after 8 bytes for 60 seconds, longer than the wait below.
  testing::WriteFile(root / "faults.json", R"({"rules": [{"path": "/)" + kRemote + hanging +
                                               R"(", "stall": {"afterBytes": 8, "seconds": 60}}]})");
  const fs::path staged = root / "persistent/Hall_AB.staging" / kTexts;
  {
    Serve stalled(root / "server", {"--faults", (root / "faults.json").string()});
    ASSERT_GT(stalled.Port(), 0);
    testing::Live run(Arguments(stalled.Port()));
    // Polls for up to 3000 x 10 ms, about 30 seconds, and goes on as soon as the staged file
    // appears. The kill then falls while the other patch is still stalled.
    for (int i = 0; i < 3000 && !fs::exists(staged); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(staged)) << "nothing was staged";
    run.Kill();
  }
  // Staged files alone must not count as an update: the version file may only say 1.0.1 once the
  // whole set is in place.
  EXPECT_NE(Text(root / "persistent/Hall_AB/res_version.bytes"), "1.0.1");

  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  const Ran ran = Launch(serve.Port());
  ASSERT_EQ(ran.status, 0) << ran.output;
  ExpectExactly101(ran);
  // The bundle staged before the kill has to be enough by itself, while the patch that never
  // finished is fetched by this second run.
  EXPECT_EQ(Requested(PatchOf(kTexts)), 0u) << "the staged bundle was fetched again";
  EXPECT_EQ(Requested(hanging), 1u);
}

}  // namespace
}  // namespace quill
