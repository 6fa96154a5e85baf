// Reading asset path maps and looking assets, bundles and modules up.
#include <gtest/gtest.h>

#include "assetbundles/AssetsPathMapping.h"
#include "foundation/Logger.h"
#include "platform/Engine.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

using Names = std::vector<std::string>;

// The content mixes both line ends with lines that break the expected form, and AddContent still
// returns true. The blank line and the line without a comma are skipped, and a third field such as
// extra is ignored, so X/Y.png still maps to a.assetbundle.
TEST(AssetsPathMappingTest, ReadsLinesFieldsAndLineEnds) {
  testing::LogCapture log;
  AssetsPathMapping map;
  ASSERT_TRUE(map.AddContent(
      "hall/lua.assetbundle,Hall/Lua/Common/Main.lua.bytes\r\n"
      "\r\n"
      "no comma here\n"
      "a.assetbundle,X/Y.png,extra\n"
      "hall/lua.assetbundle,Hall/Lua/Common/Util.lua.bytes\n"
      " spaced ,kept as is\rstill this line\n",
      "Hall"));
  std::optional<std::string> bundle, asset, module;
  ASSERT_TRUE(map.MapAssetPath("Hall/Lua/Common/Main.lua.bytes", bundle, asset, module));
  EXPECT_EQ(*bundle, "hall/lua.assetbundle");
  EXPECT_EQ(*asset, "Hall/Lua/Common/Main.lua.bytes");
  EXPECT_EQ(*module, "Hall");
  EXPECT_EQ(map.GetAssetBundleName("X/Y.png"), "a.assetbundle");
  EXPECT_EQ(map.GetAllAssetNames("hall/lua.assetbundle"),
            (Names{"Hall/Lua/Common/Main.lua.bytes", "Hall/Lua/Common/Util.lua.bytes"}));
  // Only a line feed, or a carriage return directly before one, ends a line. A carriage return
  // elsewhere belongs to the field, and spaces around the comma are not trimmed, so both must be
  // in the lookup key.
  EXPECT_EQ(map.GetAssetBundleName("kept as is\rstill this line"), " spaced ");
  EXPECT_FALSE(map.MapAssetPath("Hall/Missing.png", bundle, asset, module));
  // The earlier lookup left all three filled, so this shows that a failed lookup clears its
  // outputs.
  EXPECT_FALSE(bundle || asset || module);
  EXPECT_TRUE(map.GetAllAssetNames("nobody.assetbundle").empty());
}

TEST(AssetsPathMappingTest, WindowsAndUnixLineEndsReadTheSame) {
  AssetsPathMapping unix, windows;
  unix.AddContent("b1,P/1\nb2,P/2\n", "M");
  windows.AddContent("b1,P/1\r\nb2,P/2\r\n", "M");
  // Had the carriage return stayed on the path, the second map would hold P/1 with an extra
  // character and answer nullopt here.
  for (const char* path : {"P/1", "P/2"}) {
    EXPECT_EQ(unix.GetAssetBundleName(path), windows.GetAssetBundleName(path));
  }
}

TEST(AssetsPathMappingTest, TheFirstModuleOfABundleWinsAndARepeatedPathStopsTheMap) {
  AssetsPathMapping map;
  EXPECT_TRUE(map.AddContent("shared.assetbundle,A/1\n", "A"));
  // The second line repeats path A/1, so reading ends there with false. What the first line added
  // stays, and A/1 keeps its first bundle.
  EXPECT_FALSE(map.AddContent("shared.assetbundle,B/1\nx.assetbundle,A/1\nlater.assetbundle,B/2\n",
                              "B"));
  EXPECT_EQ(map.GetModuleName("shared.assetbundle"), "A");
  EXPECT_EQ(map.GetAssetBundleName("B/1"), "shared.assetbundle");  // before the repeat: kept
  EXPECT_EQ(map.GetAssetBundleName("B/2"), std::nullopt);          // after it: not read
  EXPECT_EQ(map.GetAssetBundleName("A/1"), "shared.assetbundle");
}

TEST(AssetsPathMappingTest, NamesTheMapOfAModule) {
  // The bundle name uses the module in lower case, while the asset name keeps its case.
  EXPECT_EQ(AssetsPathMapping::GetAssetbundleName("Hall"), "hall/assetsmap_bytes.assetbundle");
  EXPECT_EQ(AssetsPathMapping::GetAssetName("Hall"), "Assets/AssetsPackage/Hall/AssetsMap.bytes");
}

TEST(AssetsPathMappingTest, EmptyAndMalformedInputIsRecordedAsErrors) {
  // The error list is shared by the whole process, so it is emptied before counting and again at
  // the end.
  LoggerInspection::Reset();
  AssetsPathMapping map;
  EXPECT_TRUE(map.AddContent("", "Hall"));
  EXPECT_TRUE(map.AddContent("one field only\nb,P/1\n", "Hall"));
  EXPECT_EQ(map.GetAssetBundleName("P/1"), "b");
  const auto& errors = LoggerInspection::ErrorList();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("\n ResourceNameMap empty!! "), std::string::npos);
  EXPECT_NE(errors[1].find("\n splitArr length < 2 : one field only "), std::string::npos);
  LoggerInspection::Reset();
}

}  // namespace
}  // namespace quill
