// The switch-over of a resource update: staged bundles, then the manifest, then the stamp move
// into the persistent folder; a start finishes a switch-over that was cut short; the next update
// keeps what an unfinished one staged when the host still lists it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Logger.h"
#include "assetbundles/Manifest.h"
#include "platform/Engine.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "startup/UpdateStaging.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

class UpdateStagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QUILL_TEST_TMP");
    persistent = fs::path(tmp != nullptr ? tmp : "/tmp/quill-test") / "UpdateStagingTest" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(persistent);
    hall = persistent / "Hall_AB";
    staged = persistent / "Hall_AB.staging";
    platform::Paths paths;
    paths.persistentRoot = persistent;
    engine = std::make_unique<platform::Engine>(nullptr, paths);
    Put(hall / "res_version.bytes", "1.0.0");
    Put(hall / "Hall_AB", "old manifest");
    Put(hall / "hall/ui.assetbundle", "old ui");
    LoggerInspection::Reset();
  }
  void TearDown() override { LoggerInspection::Reset(); }

  static void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Two bundles staged as the downloads leave them.
  void StageBundles() {
    Put(staging.BundlePath("hall/ui.assetbundle"), "new ui");
    Put(staging.BundlePath("hall/lua/scripts.assetbundle"), "new scripts");
  }
  void ExpectSwitchedOver() {
    EXPECT_EQ(Read(hall / "hall/ui.assetbundle"), "new ui");
    EXPECT_EQ(Read(hall / "hall/lua/scripts.assetbundle"), "new scripts");
    EXPECT_EQ(Read(hall / "Hall_AB"), "new manifest");
    EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.1");
    EXPECT_FALSE(fs::exists(staged));
  }
  void ExpectUntouched() {
    EXPECT_EQ(Read(hall / "hall/ui.assetbundle"), "old ui");
    EXPECT_EQ(Read(hall / "Hall_AB"), "old manifest");
    EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.0");
  }

  testing::LogCapture quiet;
  fs::path persistent;
  fs::path hall;
  fs::path staged;
  std::unique_ptr<platform::Engine> engine;
  UpdateStaging staging{"Hall_AB"};
  const std::string manifest = "new manifest";
  const std::span<const uint8_t> manifestBytes{reinterpret_cast<const uint8_t*>(manifest.data()),
                                               manifest.size()};
};

TEST_F(UpdateStagingTest, StagedFilesStayAsideUntilTheSwitchOverMovesThemAll) {
  StageBundles();
  EXPECT_EQ(staging.BundlePath("hall/ui.assetbundle"), (staged / "hall/ui.assetbundle").string());
  ExpectUntouched();
  ASSERT_TRUE(staging.Commit(manifestBytes, "1.0.1"));
  ExpectSwitchedOver();
}

// A host manifest of Hall listing the two bundles with the contents StageBundles gives them.
Manifest HostManifest() {
  std::vector<platform::ManifestEntry> entries;
  for (const auto& [name, contents] : {std::pair<std::string, std::string>{"hall/lua/scripts.assetbundle", "new scripts"},
                                       {"hall/ui.assetbundle", "new ui"}}) {
    platform::ManifestEntry entry;
    entry.name = name;
    entry.sha256 = platform::Sha256(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
    entry.hash = platform::BundleHash::FromSha256(entry.sha256);
    entry.size = contents.size();
    entries.push_back(entry);
  }
  platform::BundleWriter writer;
  writer.Add(Manifest::assetName, platform::AssetType::Manifest,
             platform::EncodeManifestStored(platform::EncodeManifestBody("Hall", entries)));
  auto bundle = platform::Bundle::Decode(std::move(*writer.Finish()));
  Manifest manifest("Hall");
  manifest.LoadFromAssetbundle(bundle->get());
  return manifest;
}

TEST_F(UpdateStagingTest, AnUnfinishedUpdateResumesWithTheStagedBundlesTheHostStillLists) {
  StageBundles();
  Put(staging.BundlePath("hall/lua/scripts.assetbundle"), "cut sho");   // not what the host lists
  Put(staging.BundlePath("hall/gone.assetbundle"), "no longer needed");
  Put(staging.BundlePath("hall/.ui.assetbundle.1.2.tmp"), "a write that never finished");
  staging.Recover();  // unmarked: a start leaves it for the next update
  ExpectUntouched();
  ASSERT_TRUE(fs::exists(staged / "hall/ui.assetbundle"));

  const Manifest host = HostManifest();
  std::vector<std::string> needed{"hall/ui.assetbundle", "hall/lua/scripts.assetbundle", "hall/new.assetbundle"};
  EXPECT_EQ(staging.KeepVerified(&host, needed), 1);
  EXPECT_EQ(needed, (std::vector<std::string>{"hall/lua/scripts.assetbundle", "hall/new.assetbundle"}));
  EXPECT_EQ(Read(staged / "hall/ui.assetbundle"), "new ui");
  EXPECT_FALSE(fs::exists(staged / "hall/lua/scripts.assetbundle"));
  EXPECT_FALSE(fs::exists(staged / "hall/gone.assetbundle"));
  EXPECT_FALSE(fs::exists(staged / "hall/.ui.assetbundle.1.2.tmp"));

  staging.Discard();  // the game started without the update
  EXPECT_FALSE(fs::exists(staged));
  ExpectUntouched();
}

TEST_F(UpdateStagingTest, AStartFinishesASwitchOverThatWasCutShort) {
  // A folder where a bundle file should go stops the moves after they began: the stamp stays old.
  StageBundles();
  fs::create_directories(hall / "hall/lua/scripts.assetbundle/in-the-way");
  EXPECT_FALSE(staging.Commit(manifestBytes, "1.0.1"));
  EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.0");
  EXPECT_EQ(Read(hall / "Hall_AB"), "old manifest");
  ASSERT_TRUE(fs::exists(staged / UpdateStaging::kCommitMarkName));
  bool logged = false;
  for (const auto& record : LoggerInspection::ErrorList()) {
    logged = logged || record.find("cannot move hall/lua/scripts.assetbundle into place") != std::string::npos;
  }
  EXPECT_TRUE(logged);

  // The next start, with the obstacle gone, completes the moves before anything reads the folder.
  fs::remove_all(hall / "hall/lua/scripts.assetbundle");
  UpdateStaging("Hall_AB").Recover();
  ExpectSwitchedOver();
}

TEST_F(UpdateStagingTest, ASwitchOverWithoutANewManifestMovesTheStampOnly) {
  ASSERT_TRUE(staging.Commit({}, "1.0.1"));
  EXPECT_EQ(Read(hall / "Hall_AB"), "old manifest");
  EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.1");
  EXPECT_FALSE(fs::exists(staged));
}

}  // namespace
}  // namespace quill
