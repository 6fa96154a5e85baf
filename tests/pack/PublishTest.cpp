// Publishing onto an update service that already has a version: version checks and the report of
// what changed.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "pack/PackBuild.h"
#include "pack/PackFixture.h"
#include "pack/Publishing.h"
#include "platform_bundle/Fixtures.h"

namespace quill::pack {
namespace {

namespace fs = std::filesystem;

TEST(PackPublish, VersionsAreThreeOrMoreDotSeparatedNumbers) {
  using Fields = std::array<int32_t, 3>;
  EXPECT_EQ(ParseVersion("1.4.2"), (Fields{1, 4, 2}));
  EXPECT_EQ(ParseVersion("1.10.0.17"), (Fields{1, 10, 0}));  // later fields are not compared
  for (const char* bad : {"", "1.0", "1..3", "1.0.x", "a.b.c", "-1.0.0", "+1.0.0", " 1.0.0",
                          "1.0.0.", "1.0.0.beta", "99999999999.0.0"}) {
    EXPECT_FALSE(ParseVersion(bad)) << bad;
  }
}

BuildOptions ServerOnly(const testing::ContentTree& tree, const fs::path& server,
                        const std::string& version) {
  BuildOptions o;
  o.assetsRoot = tree.assets;
  o.serverRoot = server;
  o.modules = {"Hall"};
  o.resVersion = version;
  o.appVersion = "1.0.0";
  return o;
}

std::string PublishedHall(const fs::path& server) {
  std::ifstream in(server / "version/version_android_1.0.0.json");
  return nlohmann::json::parse(in).at("res_version").get<std::string>();
}

TEST(PackPublish, TheSameOrALowerVersionIsRefusedUnlessAskedFor) {
  const fs::path dir = testing::TestDir();
  const auto tree = testing::MakeContent(dir);
  const fs::path server = dir / "server";
  ASSERT_TRUE(RunBuild(ServerOnly(tree, server, "1.0.0")));
  const auto before = testing::FilesBelow(server);

  struct Case {
    std::string version;
    bool force, allowDowngrade;
    const char* refusal;  // empty: published
  };
  const Case cases[] = {
      {"1.0.0", false, false, "Hall 1.0.0 is already on the server; give --force"},
      {"0.9.9", false, false, "Hall 0.9.9 is lower than the published 1.0.0; give --allow-downgrade"},
      {"0.10.0", true, false, "lower than the published"},  // --force does not allow a downgrade
      {"1.0.0", true, false, ""},
      {"0.9.9", false, true, ""},
      {"1.0.0", false, true, "already on the server"},
  };
  for (const Case& c : cases) {
    BuildOptions options = ServerOnly(tree, server, c.version);
    options.force = c.force;
    options.allowDowngrade = c.allowDowngrade;
    auto report = RunBuild(options);
    if (c.refusal[0] == '\0') {
      ASSERT_TRUE(report) << c.version << ": " << report.Error().message;
      EXPECT_EQ(PublishedHall(server), c.version);
      continue;
    }
    ASSERT_FALSE(report) << c.version;
    EXPECT_NE(report.Error().message.find(c.refusal), std::string::npos) << report.Error().message;
    if (&c < &cases[3]) {
      EXPECT_TRUE(testing::FilesBelow(server) == before) << c.version;
    }
  }
}

TEST(PackPublish, TheReportListsTheChangesAndTheBytesAPlayerDownloads) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const fs::path server = dir / "server";
  auto first = RunBuild(ServerOnly(tree, server, "1.0.0"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->lines.at(1), "  first version on the server");

  testing::WriteFile(tree.module("Hall") / "Lua/GameMain.lua.bytes", "return {}\n");
  fs::remove_all(tree.module("Hall") / "Sound");
  fs::create_directories(tree.module("Hall") / "UI/Extra");
  fs::copy(tree.module("Hall") / "UI/Common/Icon.png", tree.module("Hall") / "UI/Extra/Badge.png");
  auto second = RunBuild(ServerOnly(tree, server, "1.0.1"));
  ASSERT_TRUE(second) << second.Error().message;
  std::string text;
  for (const auto& line : second->lines) text += line + "\n";

  EXPECT_NE(text.find("    added   hall/ui/extra.assetbundle\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    changed hall/lua.assetbundle\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    removed hall/sound/click_wav.assetbundle\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("ui/common"), std::string::npos) << text;  // unchanged bundles are not named
  // The download is every added and changed bundle file of the new version.
  uint64_t bytes = 0;
  size_t listed = 0;
  for (const auto& line : second->lines) {
    for (const char* kind : {"    added   ", "    changed "}) {
      if (line.starts_with(kind)) {
        bytes += fs::file_size(server / "Android/Hall/1.0.1" / line.substr(12));
        ++listed;
      }
    }
  }
  EXPECT_GE(listed, 2u);
  EXPECT_NE(text.find("  against 1.0.0: 1 added, " + std::to_string(listed - 1) +
                      " changed, 1 removed; a player on 1.0.0 downloads " +
                      std::to_string(bytes) + " bytes\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace quill::pack
