// Delivery through caches. Devices that get an older or a newer copy of the server list than the
// service publishes, as a caching edge or a replay hands them out: quill-pack publishes 1.0.0 and
// 1.0.1 (and release steps) onto one server, the test puts earlier copies of the list back in
// place, and `quill run` starts a device through `quill serve`. Whatever mix of copies it gets, the
// device starts a whole version without a dialog, and never moves on an older list than one it
// verified. And `quill serve` tells caches how long they may keep each file.
#include <gtest/gtest.h>
#include <httplib.h>

#include "app/QuillProcess.h"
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

const std::string kList = "version/version_android_1.0.0.json";

// The server list and the signature beside it as they were at one moment.
struct ListCopy {
  std::string list;
  std::string signature;
};

class DeliveryTest : public ::testing::Test {
 public:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(testing::LayOutDemoSources(root));
    ASSERT_EQ(Pack("build", "--assets " + Quoted(root / "v1") + " --out " + Quoted(root / "package") +
                                " --res-version 1.0.0")
                  .status,
              0);
    first = Copy();
    ASSERT_EQ(Pack("build", "--assets " + Quoted(root / "v2") + " --res-version 1.0.1").status, 0);
    second = Copy();
    testing::TrustDemoKey(root);
  }

  // `quill-pack command` on the server of application version 1.0.0, signing with the demo key.
  Ran Pack(const std::string& command, const std::string& rest) const {
    const Ran ran = Shell(std::string(QUILL_PACK_EXE) + " " + command + " --app-version 1.0.0 --sign " +
                          Quoted(root / "demo.key") + " --server-root " + Quoted(root / "server") + " " + rest);
    EXPECT_EQ(ran.status, 0) << ran.output;
    return ran;
  }
  ListCopy Copy() const { return {Text(root / "server" / kList), Text(root / "server" / (kList + ".sig"))}; }
  // The list and the signature beside it replaced, each by its own copy.
  void Put(const std::string& list, const std::string& signature) const {
    testing::WriteFile(root / "server" / kList, list);
    testing::WriteFile(root / "server" / (kList + ".sig"), signature);
  }
  // One start of the device, which quits at any dialog.
  Ran Launch(int port) const {
    return Shell(std::string(QUILL_EXE) + " run --packaged-root " + Quoted(root / "package") +
                 " --persistent-root " + Quoted(root / "persistent") + " --cache " + Quoted(root / "cache") +
                 " --update-root http://127.0.0.1:" + std::to_string(port) +
                 "/ --network-dialog quit --virtual-clock --seconds 60");
  }

  fs::path root;
  ListCopy first, second;
};

void ExpectRuns(const Ran& ran, const std::string& version) {
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall.GameMain: content " + version + " is running")) << ran.output;
  EXPECT_TRUE(Has(ran, "Hall/Texts/welcome.txt is \"Welcome to the Quill demo, version " + version)) << ran.output;
}

TEST_F(DeliveryTest, AListAndTheSignatureBesideItOutOfStepStillStartTheVersionTheListNames) {
  struct Case {
    const char* name;
    const ListCopy& list;
    const ListCopy& signature;
    const char* runs;
  } cases[] = {
      {"an older list with the newer signature beside it", first, second, "1.0.0"},
      {"the newer list with an older signature beside it", second, first, "1.0.1"},
  };
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "persistent");
    Put(c.list.list, c.signature.signature);
    const Ran ran = Launch(serve.Port());
    ExpectRuns(ran, c.runs);
    EXPECT_FALSE(Has(ran, "not signed with a trusted key")) << ran.output;
  }
}

TEST_F(DeliveryTest, AnOlderListThanOneTheDeviceVerifiedIsNothingNew) {
  // The service halts the rollout of 1.0.1: the device stays on 1.0.0.
  Pack("release", "halt");
  const ListCopy halted = Copy();
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  ExpectRuns(Launch(serve.Port()), "1.0.0");
  // The list from before the halt comes back with its own signature: still 1.0.0, no dialog.
  Put(second.list, second.signature);
  const Ran replayed = Launch(serve.Port());
  ExpectRuns(replayed, "1.0.0");
  EXPECT_TRUE(Has(replayed, "nothing new")) << replayed.output;
  // A newer publish is taken as ever.
  Put(halted.list, halted.signature);
  Pack("release", "promote 1.0.1");
  ExpectRuns(Launch(serve.Port()), "1.0.1");
}

TEST_F(DeliveryTest, ServeTellsCachesToKeepVersionedFilesForeverListsBrieflyAndNoErrors) {
  const std::string list = "/" + kList;
  const std::string sizeList = "/Android/Hall/1.0.1/assetbundls_size.bytes";
  const auto named = [&](const std::string& path) {
    return "/" + platform::ContentNamedSignaturePath(path.substr(1), testing::ReadFile(root / "server" / path.substr(1)));
  };
  const std::string forever = "public, max-age=31536000, immutable";
  testing::WriteFile(root / "server/update_notice.txt", "notice");
  const struct {
    std::string path;
    int status;
    std::string cacheControl;
  } cases[] = {
      {list, 200, "public, max-age=60"},
      {list + ".sig", 200, "public, max-age=60"},
      {named(list), 200, forever},
      {"/Android/Hall/1.0.1/Hall_AB", 200, forever},
      {"/Android/Hall/1.0.1/hall/lua.assetbundle", 200, forever},
      {sizeList, 200, forever},
      {named(sizeList), 200, forever},
      {"/update_notice.txt", 200, "no-cache"},
      {"/Android/Hall/1.0.2/Hall_AB", 404, "no-store"},
      {"/version/version_android_1.0.1.json", 404, "no-store"},
  };
  Serve serve(root / "server");
  ASSERT_GT(serve.Port(), 0);
  httplib::Client client("127.0.0.1", serve.Port());
  for (const auto& c : cases) {
    const auto answer = client.Get(c.path.c_str());
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path;
    EXPECT_EQ(answer->get_header_value("Cache-Control"), c.cacheControl) << c.path;
  }
}

}  // namespace
}  // namespace quill
