// Folder rules: which bundle each file of a module goes to.
#include <gtest/gtest.h>

#include "pack/PackRules.h"

namespace quill::pack {
namespace {

TEST(PackRules, PlacesFilesByTheLongestMatchingRule) {
  auto rules = PackRules::Parse(
      "# rules of the test module\n"
      "UI            folders\n"
      "UI/Icons      files\n"
      "Art/HD/       bundle variant=hd\n"
      "Editor        ignore   # authoring only\n"
      "Lua/Tests     ignore\n"
      "\n");
  ASSERT_TRUE(rules) << rules.Error().ToString();
  struct Case {
    const char* file;
    const char* bundlePath;  // nullptr: not packed
    const char* variant;
  } cases[] = {
      {"Lua/Common/Main.lua.bytes", "Lua", ""},       // default: top-level folder
      {"Readme.txt", "Readme.txt", ""},               // default: top-level file on its own
      {"UI/Common/Panel.prefab", "UI/Common", ""},    // folders: the direct subfolder
      {"UI/Common/Deep/x.png", "UI/Common", ""},
      {"UI/Root.png", "UI", ""},                      // folders: files directly inside
      {"UI/Icons/a.png", "UI/Icons/a.png", ""},       // longer rule wins
      {"UI/IconsOld/a.png", "UI/IconsOld", ""},       // not inside "UI/Icons"
      {"Art/HD/bg.jpg", "Art/HD", "hd"},
      {"Art/SD/bg.jpg", "Art", ""},
      {"Editor/tool.txt", nullptr, ""},
      {"Lua/Tests/spec.lua.bytes", nullptr, ""},
  };
  for (const Case& c : cases) {
    auto placement = rules->Place(c.file);
    if (c.bundlePath == nullptr) {
      EXPECT_FALSE(placement) << c.file;
      continue;
    }
    ASSERT_TRUE(placement) << c.file;
    EXPECT_EQ(placement->bundlePath, c.bundlePath) << c.file;
    EXPECT_EQ(placement->variant, c.variant) << c.file;
  }
}

TEST(PackRules, RejectsMalformedLinesNamingTheLine) {
  const char* bad[] = {
      "UI everything\n",        // unknown kind
      "../Other bundle\n",      // leaves the module
      "/abs bundle\n",
      "UI bundle variant=\n",
      "UI bundle variant=a/b\n",
      "UI bundle colour=red\n",
      "UI bundle variant=hd extra\n",
      "UI bundle\nUI files\n",  // two rules for one folder
      "Lua files\n",           // the scripts stay one bundle
      "Lua/Game folders\n",
  };
  for (const char* text : bad) {
    auto rules = PackRules::Parse(text);
    ASSERT_FALSE(rules) << text;
    EXPECT_NE(rules.Error().message.find("line "), std::string::npos) << rules.Error().message;
  }
}

}  // namespace
}  // namespace quill::pack
