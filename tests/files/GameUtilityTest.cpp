// Path helpers and folder listings of GameUtility.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "files/Scratch.h"
#include "foundation/GameUtility.h"
#include "platform/Engine.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// The path tests feed tables of strings to the static GameUtility helpers and compare the results,
// with an engine needed just where the data folder is involved. The listing tests build a small
// tree of files in a scratch folder and compare what the folder queries return, relative to its
// root. Their order matters too, because the expected lists are matched element by element.
TEST(GameUtilityPathTest, FileExtensions) {
  const struct {
    std::string path, extension;
  } cases[] = {
      {"A/B.PNG", ".png"},    {"A/B", ""},
      {"a.b/c", ""},          {"x.", ""},
      {"a.tar.GZ", ".gz"},    {".hidden", ".hidden"},
      {"dir\\f.Txt", ".txt"}, {"", ""},
  };
  // The extension starts at the last dot after the last slash of either kind and comes back in
  // lower case: "a.b/c" has none, and "a.tar.GZ" gives ".gz". A lone trailing dot counts as none,
  // while ".hidden" is an extension as a whole.
  for (const auto& c : cases)
    EXPECT_EQ(GameUtility::GetFileExtension(c.path), c.extension) << c.path;
}

TEST(GameUtilityPathTest, SlashConversions) {
  EXPECT_EQ(GameUtility::FormatToEnginePath("a\\b/c\\"), "a/b/c/");
  EXPECT_EQ(GameUtility::FormatToSysFilePath("a/b\\c/"), "a\\b\\c\\");
}

TEST(GameUtilityPathTest, SafeRelativePaths) {
  const struct {
    std::string path;
    bool safe;
  } cases[] = {
      {"Hall_AB/hall/lua.assetbundle", true},
      {"save", true},
      {"a..b/c.txt", true},  // dots inside a name are no way out
      {"./a", true},
      {"", false},
      {"..", false},
      {"../a", false},
      {"a/../../b", false},
      {"a/..", false},
      {"/etc/passwd", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
  };
  // "a/.." is refused even though it would resolve to the base folder itself and not above it.
  for (const auto& c : cases) EXPECT_EQ(GameUtility::IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST(GameUtilityPathTest, FullPathToAssetPathNeedsAWholeFolderPrefix) {
  platform::Paths paths;
  paths.dataFolder = "/proj/Assets";
  // The helper reads the data folder from the running engine, so the engine must exist before the
  // calls. "Assets" stays in the result: the part cut off is "/proj/".
  platform::Engine engine(nullptr, paths);
  const struct {
    std::string full;
    std::optional<std::string> asset;
  } cases[] = {
      {"/proj/Assets/UI/a.png", "Assets/UI/a.png"},
      {"\\proj\\Assets\\UI\\a.png", "Assets/UI/a.png"},
      {"/proj/Assets", "Assets"},
      {"/proj/AssetsOther/x", std::nullopt},
      {"/elsewhere/x", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GameUtility::FullPathToAssetPath(c.full), c.asset) << c.full;

  // With no data folder set, the empty prefix must not match every path.
  engine.SetPaths({});
  EXPECT_EQ(GameUtility::FullPathToAssetPath("/proj/Assets/UI/a.png"), std::nullopt);
}

class GameUtilityListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"a.txt", "B.META", "sub/c.meta", "sub/d.png", "sub/deeper/e.Meta"}) {
      testing::Put(p / file, "x");
    }
  }
  // The listed paths relative to p.
  std::vector<std::string> Relative(const std::optional<std::vector<std::string>>& listed) {
    std::vector<std::string> names;
    // value() throws when the listing is nullopt, so a refused folder fails the test.
    for (const std::string& path : listed.value()) {
      EXPECT_TRUE(path.starts_with(root)) << path;
      // The extra 1 skips the slash after the root.
      names.push_back(path.substr(root.size() + 1));
    }
    return names;
  }
  fs::path p = testing::ScratchFolder() / "p";
  std::string root = p.generic_string();
};

TEST_F(GameUtilityListingTest, ByExtensionInAnyLetterCase) {
  const std::vector<std::string> meta = {".meta"};
  // With true the extensions are left out of the listing; with false they are the ones kept.
  EXPECT_THAT(Relative(GameUtility::GetSpecifyFilesInFolder(root, meta, true)),
              ElementsAre("a.txt", "sub/d.png"));
  EXPECT_THAT(Relative(GameUtility::GetSpecifyFilesInFolder(root, meta, false)),
              ElementsAre("B.META", "sub/c.meta", "sub/deeper/e.Meta"));
  // Sorting goes by character code, so "B" comes before "a".
  EXPECT_THAT(Relative(GameUtility::GetAllFilesInFolder(root)),
              ElementsAre("B.META", "a.txt", "sub/c.meta", "sub/d.png", "sub/deeper/e.Meta"));
  EXPECT_EQ(GameUtility::GetAllFilesInFolder(""), std::nullopt);
}

TEST_F(GameUtilityListingTest, ByWildcard) {
  EXPECT_THAT(Relative(GameUtility::GetSpecifyFilesInFolder(root, "*.png")),
              ElementsAre("sub/d.png"));
  // The pattern is matched against the file name alone, so "sub/" does not count against the
  // single "?".
  EXPECT_THAT(Relative(GameUtility::GetSpecifyFilesInFolder(root, "?.m*")),
              ElementsAre("sub/c.meta"));  // letter case counts
  EXPECT_THAT(Relative(GameUtility::GetSpecifyFilesInFolder(root, "*.*")), ::testing::SizeIs(5));
  EXPECT_EQ(GameUtility::GetSpecifyFilesInFolder("", "*"), std::nullopt);
}

TEST_F(GameUtilityListingTest, FoldersAndErrors) {
  // The link is listed as a folder but not entered, or "/link/deeper" would appear too.
  fs::create_symlink(p / "sub", p / "link");
  EXPECT_THAT(GameUtility::GetAllDirsInFolder(root),
              ElementsAre(root + "/link", root + "/sub", root + "/sub/deeper"));
  // A missing folder throws, unlike the empty path, which gives nullopt.
  EXPECT_THROW(GameUtility::GetAllFilesInFolder(root + "/missing"), fs::filesystem_error);
  EXPECT_THROW(GameUtility::GetAllDirsInFolder(root + "/missing"), fs::filesystem_error);
}

}  // namespace
}  // namespace quill
