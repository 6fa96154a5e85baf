// Content locations: the two roots, the persistent copy winning, refused paths, platform names and
// the bundle-name rule as the utility offers it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assetbundles/AssetBundleUtility.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using U = AssetBundleUtility;

// The tests call the static functions of AssetBundleUtility while the fixture's engine is alive,
// and compare the answers with that engine's two roots. Nothing is passed to the utility but the
// relative path, so the engine member must exist before the first call. Refusals show up twice, as
// an empty optional and as a record in LoggerInspection's error list. That list outlives a single
// test, which is why it is reset on both sides of each one.
class AssetBundleUtilityTest : public ::testing::Test {
 protected:
  // Runs as part of the engine member's initializer, so the folders exist before SetUp and before
  // the engine sees them.
  static platform::Paths Roots() {
    const char* tmp = std::getenv("QUILL_TEST_TMP");
    // One folder per test: ctest may run them side by side.
    const fs::path base = fs::path(tmp != nullptr ? tmp : "/tmp/quill-test") / "bundle-paths" /
                          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A file left by an earlier run would count as a persistent copy and break the test that
    // expects the packaged one first.
    fs::remove_all(base);
    platform::Paths paths;
    paths.packagedRoot = base / "package";
    paths.persistentRoot = base / "data";
    fs::create_directories(paths.packagedRoot);
    fs::create_directories(paths.persistentRoot);
    return paths;
  }
  void SetUp() override { LoggerInspection::Reset(); }
  void TearDown() override { LoggerInspection::Reset(); }

  testing::LogCapture log;
  platform::Engine engine{nullptr, Roots()};
  // Both strings are read from the engine, so they have to stay declared after it: members are
  // initialized in declaration order.
  std::string packaged = engine.GetPaths().packagedRoot.string();
  std::string persistent = engine.GetPaths().persistentRoot.string();
};

TEST_F(AssetBundleUtilityTest, PathsUnderTheTwoRoots) {
  EXPECT_EQ(U::GetPersistentDataPath(""), persistent);
  EXPECT_EQ(U::GetPersistentFilePath(""), "file://" + persistent);
  EXPECT_EQ(U::GetStreamingAssetsFilePath(""), packaged);
  EXPECT_EQ(U::GetPersistentDataPath("Hall_AB/res_version.bytes"),
            persistent + "/Hall_AB/res_version.bytes");
  EXPECT_EQ(U::GetPersistentFilePath("update_notice.bytes"),
            "file://" + persistent + "/update_notice.bytes");
  EXPECT_EQ(U::GetStreamingAssetsFilePath("Hall_AB/hall/lua.assetbundle"),
            packaged + "/Hall_AB/hall/lua.assetbundle");
  EXPECT_EQ(U::GetStreamingAssetsDataPath("Hall_AB/x"), U::GetStreamingAssetsFilePath("Hall_AB/x"));
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

TEST_F(AssetBundleUtilityTest, APersistentFileWinsOverThePackagedOne) {
  const std::string manifest = "Hall_AB/Hall_AB";
  EXPECT_FALSE(U::CheckPersistentFileExsits(manifest));
  // The package folder is empty here: the packaged address is the fallback and is given without a
  // check that the file exists.
  EXPECT_EQ(U::GetAssetBundleFileUrl(manifest), packaged + "/" + manifest);

  fs::create_directories(engine.GetPaths().persistentRoot / manifest);  // a folder is no file
  EXPECT_EQ(U::GetAssetBundleFileUrl(manifest), packaged + "/" + manifest);
  // The empty folder has to go before a file of the same name can be created; its parent Hall_AB
  // stays and receives the file.
  fs::remove(engine.GetPaths().persistentRoot / manifest);

  std::ofstream(engine.GetPaths().persistentRoot / manifest) << "m";
  EXPECT_TRUE(U::CheckPersistentFileExsits(manifest));
  EXPECT_EQ(U::GetAssetBundleFileUrl(manifest), "file://" + persistent + "/" + manifest);
}

TEST_F(AssetBundleUtilityTest, PathsThatCouldLeaveTheirRootAreRefused) {
  // This file really exists beside the persistent root, so a false from the existence check on
  // "../outside" means refusal and not merely a missing file.
  std::ofstream(engine.GetPaths().persistentRoot.parent_path() / "outside") << "o";
  // The last path is built with its length, 11, because a plain literal would end at the embedded
  // zero byte and lose the "y".
  const std::string paths[] = {"../outside", "Hall_AB/../../outside", "/etc/passwd", "Hall_AB\\x",
                               std::string("Hall_AB/x\0y", 11)};
  for (const std::string& path : paths) {
    // Without this reset, record 0 below would still be the one of the previous path.
    LoggerInspection::Reset();
    EXPECT_EQ(U::GetPersistentDataPath(path), std::nullopt) << path;
    EXPECT_EQ(U::GetPersistentFilePath(path), std::nullopt) << path;
    EXPECT_EQ(U::GetStreamingAssetsFilePath(path), std::nullopt) << path;
    EXPECT_FALSE(U::CheckPersistentFileExsits(path)) << path;
    EXPECT_EQ(U::GetAssetBundleFileUrl(path), std::nullopt) << path;
    ASSERT_FALSE(LoggerInspection::ErrorList().empty());
    EXPECT_NE(LoggerInspection::ErrorList()[0].find("Refused content path \"" + path + "\""),
              std::string::npos);
  }
}

TEST_F(AssetBundleUtilityTest, PlatformNames) {
  EXPECT_EQ(U::GetPlatformName(U::CurrentPlatform()), "Android");
  EXPECT_EQ(U::GetPlatformName(PlayerPlatform::IPhone), "iOS");
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
  EXPECT_EQ(U::GetPlatformName(PlayerPlatform::Desktop), std::nullopt);
  ASSERT_EQ(LoggerInspection::ErrorList().size(), 1u);
  EXPECT_TRUE(LoggerInspection::ErrorList()[0].ends_with("\n Error platform!!! "));
}

TEST_F(AssetBundleUtilityTest, BundleNamesAndPackagePaths) {
  EXPECT_EQ(U::AssetBundlePathToAssetBundleName("Hall/My Folder/a.b.c"),
            "hall/myfolder/a_b_c.assetbundle");
  EXPECT_EQ(U::AssetBundlePathToAssetBundleName("Assets/AssetsPackage/Hall/AssetsMap.bytes"),
            "hall/assetsmap_bytes.assetbundle");
  EXPECT_EQ(U::AssetBundlePathToAssetBundleName(""), std::nullopt);
  EXPECT_EQ(U::PackagePathToAssetsPath("Hall/Lua"), "Assets/AssetsPackage/Hall/Lua");
  EXPECT_TRUE(U::IsPackagePath("Assets/AssetsPackage/Hall"));
  // The package prefix is matched with its case: a lower-case "assets" is outside.
  EXPECT_FALSE(U::IsPackagePath("assets/AssetsPackage/Hall"));
  EXPECT_EQ(U::AssetsPathToPackagePath("Assets/AssetsPackage/"), "");
  // Still zero, so the single error counted below can come only from the path outside the package.
  EXPECT_EQ(log.Count(platform::LogType::Error), 0u);

  // Outside the package: named from the path as it is, with an engine-log error that is no error
  // record (it is not reported to the server).
  EXPECT_EQ(U::AssetBundlePathToAssetBundleName("Assets/Other/X"), "assets/other/x.assetbundle");
  EXPECT_EQ(log.Count(platform::LogType::Error, "Asset path is not a package path!"), 1u);
  EXPECT_TRUE(LoggerInspection::ErrorList().empty());
}

}  // namespace
}  // namespace quill
