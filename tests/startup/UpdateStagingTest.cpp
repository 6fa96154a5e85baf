// The switch-over of a resource update: staged bundles, then the manifest, then the stamp move
// into the persistent folder; a start finishes a switch-over that was cut short; the next update
// keeps what an unfinished one staged when the host still lists it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/Logger.h"
#include "assetbundles/Manifest.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "assetbundles/PreviousContent.h"
#include "assetbundles/UpdateStaging.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;

// The manifest bundle of Hall listing bundles (name, contents).
std::vector<uint8_t> ManifestFile(const std::vector<std::pair<std::string, std::string>>& bundles) {
  std::vector<platform::ManifestEntry> entries;
  for (const auto& [name, contents] : bundles) {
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
  return *writer.Finish();
}

// The manifest bundle of Hall listing the two bundles with the contents StageBundles gives them.
std::vector<uint8_t> HostManifestFile() {
  return ManifestFile({{"hall/lua/scripts.assetbundle", "new scripts"}, {"hall/ui.assetbundle", "new ui"}});
}

Manifest HostManifest() {
  auto bundle = platform::Bundle::Decode(HostManifestFile());
  Manifest manifest("Hall");
  manifest.LoadFromAssetbundle(bundle->get());
  return manifest;
}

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
  // Runs `routine` on the engine's frames until it ends.
  void Run(platform::Routine routine) {
    struct Owner : platform::Component {};
    auto* owner = engine->GetScene().CreateObject("Owner")->AddComponent<Owner>();
    const platform::RoutineHandle handle = owner->StartRoutine(std::move(routine));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!handle.IsDone() && std::chrono::steady_clock::now() < deadline) {
      engine->RunFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(handle.IsDone());
  }
  void ExpectSwitchedOver() {
    EXPECT_EQ(Read(hall / "hall/ui.assetbundle"), "new ui");
    EXPECT_EQ(Read(hall / "hall/lua/scripts.assetbundle"), "new scripts");
    EXPECT_EQ(Read(hall / "Hall_AB"), manifest);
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
  BackgroundWriter writer{2};
  const std::vector<uint8_t> manifestFile = HostManifestFile();
  const std::string manifest{manifestFile.begin(), manifestFile.end()};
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

// Bundles the new manifest no longer lists leave the persistent folder; when the running version is
// kept aside, they and every replaced file wait in the keep, from which a rollback restores it.
TEST_F(UpdateStagingTest, TheSwitchOverRemovesOrphansAndKeepsTheRunningVersionAsideWhenAsked) {
  const auto old = ManifestFile({{"hall/ui.assetbundle", "old ui"}, {"hall/gone.assetbundle", "gone"}});
  for (const bool keep : {false, true}) {
    engine.reset();
    SetUp();
    const fs::path kept = persistent / "Hall_AB.previous";
    Put(hall / "Hall_AB", std::string(old.begin(), old.end()));
    Put(hall / "hall/gone.assetbundle", "gone");
    StageBundles();
    UpdateStaging commit("Hall_AB");
    if (keep) commit.KeepRunningAside("1.0.0");
    ASSERT_TRUE(commit.Commit(manifestBytes, "1.0.1")) << keep;
    ExpectSwitchedOver();
    EXPECT_FALSE(fs::exists(hall / "hall/gone.assetbundle")) << keep;
    EXPECT_EQ(fs::exists(kept), keep);
    if (!keep) continue;
    EXPECT_EQ(Read(kept / "version"), "1.0.0");
    EXPECT_EQ(Read(kept / "hall/gone.assetbundle"), "gone");
    EXPECT_EQ(Read(kept / "hall/ui.assetbundle"), "old ui");
    EXPECT_EQ(Read(kept / "res_version.bytes"), "1.0.0");
    // The rollback: 1.0.0 as it was, without what only 1.0.1 lists, and the keep gone.
    ASSERT_TRUE(PreviousContent("Hall_AB").Restore("1.0.1"));
    EXPECT_EQ(Read(hall / "Hall_AB"), std::string(old.begin(), old.end()));
    EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.0");
    EXPECT_EQ(Read(hall / "hall/ui.assetbundle"), "old ui");
    EXPECT_EQ(Read(hall / "hall/gone.assetbundle"), "gone");
    EXPECT_FALSE(fs::exists(hall / "hall/lua/scripts.assetbundle"));
    EXPECT_FALSE(fs::exists(kept));
  }
}

// A damaged rollback mark (members of other types) is read as unreadable, not thrown: the next start
// still finishes the rollback from what the keep holds.
TEST_F(UpdateStagingTest, ARollbackMarkOfOtherTypesIsFinishedFromTheKeep) {
  const fs::path kept = persistent / "Hall_AB.previous";
  Put(kept / "version", "1.0.0");
  Put(kept / "Hall_AB", "old manifest");
  Put(kept / "res_version.bytes", "1.0.0");
  Put(hall / "Hall_AB", "new manifest");
  Put(hall / "res_version.bytes", "1.0.1");
  Put(kept / PreviousContent::kRestoreMarkName, R"({"failed": 7, "restored": [], "manifest": "yes"})");
  bool finished = false;
  ASSERT_NO_THROW(finished = PreviousContent("Hall_AB").FinishRestore());
  EXPECT_TRUE(finished);
  EXPECT_EQ(Read(hall / "Hall_AB"), "old manifest");
  EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.0");
  EXPECT_FALSE(fs::exists(kept));
}

TEST_F(UpdateStagingTest, AnUnfinishedUpdateResumesWithTheStagedBundlesTheHostStillLists) {
  StageBundles();
  Put(staging.BundlePath("hall/lua/scripts.assetbundle"), "cut sho");   // not what the host lists
  Put(staging.BundlePath("hall/gone.assetbundle"), "no longer needed");
  Put(staging.BundlePath("hall/.ui.assetbundle.1.2.tmp"), "a write that never finished");
  Run(staging.Recover(writer));  // unmarked: a start leaves it for the next update
  ExpectUntouched();
  ASSERT_TRUE(fs::exists(staged / "hall/ui.assetbundle"));

  const Manifest host = HostManifest();
  std::vector<std::string> needed{"hall/ui.assetbundle", "hall/lua/scripts.assetbundle", "hall/new.assetbundle"};
  int kept = -1;
  Run(staging.KeepVerified(&host, needed, writer, &kept));
  EXPECT_EQ(kept, 1);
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
  Run(UpdateStaging("Hall_AB").Recover(writer));
  ExpectSwitchedOver();
}

TEST_F(UpdateStagingTest, AStartCallsOffASwitchOverWhoseStagedBundleIsDamaged) {
  // The moves were cut short after the first bundle; then the other staged bundle was damaged.
  StageBundles();
  fs::remove(hall / "hall/ui.assetbundle");
  fs::create_directories(hall / "hall/ui.assetbundle/in-the-way");
  EXPECT_FALSE(staging.Commit(manifestBytes, "1.0.1"));
  fs::remove_all(hall / "hall/ui.assetbundle");
  Put(hall / "hall/ui.assetbundle", "old ui");
  Put(staged / "hall/ui.assetbundle", "new uj");
  LoggerInspection::Reset();
  Run(UpdateStaging("Hall_AB").Recover(writer));
  // Nothing more moved: the old manifest and stamp rule, the sound bundle waits for the next update.
  EXPECT_EQ(Read(hall / "Hall_AB"), "old manifest");
  EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.0");
  EXPECT_FALSE(fs::exists(staged / UpdateStaging::kCommitMarkName));
  EXPECT_FALSE(fs::exists(staged / "hall/ui.assetbundle"));
  EXPECT_FALSE(fs::exists(staged / "Hall_AB"));
  const bool movedFirst = fs::exists(hall / "hall/lua/scripts.assetbundle");
  EXPECT_EQ(movedFirst, !fs::exists(staged / "hall/lua/scripts.assetbundle"));
  ASSERT_FALSE(LoggerInspection::ErrorList().empty());
  EXPECT_NE(LoggerInspection::ErrorList().front().find(
                "staged bundle hall/ui.assetbundle is damaged: SHA-256 differs from the staged manifest's"),
            std::string::npos);
}

TEST_F(UpdateStagingTest, ASwitchOverWithoutANewManifestMovesTheStampOnly) {
  ASSERT_TRUE(staging.Commit({}, "1.0.1"));
  EXPECT_EQ(Read(hall / "Hall_AB"), "old manifest");
  EXPECT_EQ(Read(hall / "res_version.bytes"), "1.0.1");
  EXPECT_FALSE(fs::exists(staged));
}

}  // namespace
}  // namespace quill
