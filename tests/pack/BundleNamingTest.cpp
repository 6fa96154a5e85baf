// The bundle-name rule shared by quill-pack and the runtime.
#include <gtest/gtest.h>

#include "assetbundles/BundleNaming.h"
#include "platform/Log.h"

namespace quill {
namespace {

// Collects the platform log lines written while it lives.
class LogCapture {
 public:
  // The callback holds a pointer to this object, so the subscription must end before the lines
  // vector goes away. The destructor does that, since its body runs before the members are
  // destroyed.
  LogCapture() {
    platform::LogStream::Instance().SetConsoleOutput(false);
    id_ = platform::LogStream::Instance().Subscribe(
        [this](const platform::LogEntry& entry) { lines.push_back(entry.condition); });
  }
  ~LogCapture() { platform::LogStream::Instance().Unsubscribe(id_); }
  std::vector<std::string> lines;

 private:
  platform::LogStream::SubscriptionId id_;
};

TEST(BundleNaming, PathsBecomeLowerCaseBundleNames) {
  // The package prefix is removed when present, letters become lower case, spaces are dropped and
  // dots turn into underscores before ".assetbundle" is added. For example "Hall/My Folder/a.b.c"
  // gives "hall/myfolder/a_b_c.assetbundle".
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"Assets/AssetsPackage/Hall/Lua", "hall/lua.assetbundle"},
      {"Assets/AssetsPackage/Hall/AssetsMap.bytes", "hall/assetsmap_bytes.assetbundle"},
      {"Hall/UI/Common/Icon.png", "hall/ui/common/icon_png.assetbundle"},
      {"Hall/My Folder/a.b.c", "hall/myfolder/a_b_c.assetbundle"},
      {"Poker Game/Lua", "pokergame/lua.assetbundle"},
  };
  LogCapture log;
  for (const Case& c : cases) EXPECT_EQ(AssetBundlePathToAssetBundleName(c.path), c.name) << c.path;
  // Paths already relative to the package folder are accepted without a log line.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(AssetBundlePathToAssetBundleName(""), std::nullopt);
}

TEST(BundleNaming, PathOutsideThePackageFolderIsLoggedAndKept) {
  LogCapture log;
  // A path outside the package folder still gets a bundle name, made from the whole path.
  EXPECT_EQ(AssetBundlePathToAssetBundleName("Assets/Other/X"), "assets/other/x.assetbundle");
  // The prefix is compared with its exact case, so "assetspackage" does not match and the path
  // comes back unchanged. Together the two calls log two lines.
  EXPECT_EQ(AssetsPathToPackagePath("Assets/assetspackage/Hall/x"), "Assets/assetspackage/Hall/x");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Asset path is not a package path!",
                                                 "Asset path is not a package path!"}));
}

TEST(BundleNaming, PackagePathConversions) {
  EXPECT_EQ(PackagePathToAssetsPath("Hall/Lua/Main.lua.bytes"), "Assets/AssetsPackage/Hall/Lua/Main.lua.bytes");
  EXPECT_EQ(AssetsPathToPackagePath("Assets/AssetsPackage/Hall/Lua/Main.lua.bytes"), "Hall/Lua/Main.lua.bytes");
  // The prefix on its own leaves an empty package path.
  EXPECT_EQ(AssetsPathToPackagePath("Assets/AssetsPackage/"), "");
  EXPECT_TRUE(IsPackagePath("Assets/AssetsPackage/Hall"));
  EXPECT_FALSE(IsPackagePath("assets/AssetsPackage/Hall"));
  // The prefix includes its closing slash, so the folder's own name without one is not a package
  // path.
  EXPECT_FALSE(IsPackagePath("Assets/AssetsPackage"));
}

}  // namespace
}  // namespace quill
