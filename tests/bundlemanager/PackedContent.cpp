/*
 * Writes a small authoring tree into a fresh folder and runs the real pack build over it, so the
 * manager's tests read bundles as a game would. Both prefabs name the same icon, which gives two
 * bundles one shared dependency.
 */
#include "bundlemanager/PackedContent.h"

#include <gtest/gtest.h>

#include "pack/PackBuild.h"
#include "platform_bundle/Fixtures.h"

namespace quill::testing {

PackedContent PackHall(const std::string& name) {
  const std::filesystem::path root = FreshDir(name);
  PackedContent content{root / "package", root / "persistent", root / "Assets"};
  const auto hall = content.authoring / "AssetsPackage" / "Hall";
  WriteFile(hall / "Lua/Common/Main.lua.bytes", "return 'main'\n");
  WriteFile(hall / "Lua/Common/Util.lua.bytes", "return 'util'\n");
  WriteFile(hall / "Atlas/icon.png", MakePng(4, 4));
  WriteFile(hall / "UI/panel.prefab",
            R"({"name":"Panel","components":[{"type":"PictureWidget","sprite":"Hall/Atlas/icon.png"}]})");
  WriteFile(hall / "Hud/badge.prefab",
            R"({"name":"Badge","components":[{"type":"PictureWidget","sprite":"Hall/Atlas/icon.png"}]})");
  for (int i = 1; i <= 6; ++i) {
    WriteFile(hall / ("B" + std::to_string(i)) / "file.txt", "bundle " + std::to_string(i));
  }
  pack::BuildOptions options;
  options.assetsRoot = content.authoring;
  options.modules = {"Hall"};
  options.packageRoot = content.packagedRoot;
  options.resVersion = "1.0.0";
  options.appVersion = "1.0.0";
  // The function returns a value, so a fatal ASSERT cannot be used here: a failed build marks the
  // test failed and the content paths are still returned.
  auto built = pack::RunBuild(options);
  EXPECT_TRUE(built) << (built ? "" : built.Error().ToString());
  return content;
}

}  // namespace quill::testing
