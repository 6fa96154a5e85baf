// Publishing onto an update service that already has a version: version checks and the report of
// what changed.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <nlohmann/json.hpp>

#include "pack/PackBuild.h"
#include "pack/PackFixture.h"
#include "pack/Inspect.h"
#include "pack/Publishing.h"
#include "pack/Release.h"
#include "pack/SigningKey.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/FramePatch.h"
#include "platform/image/ImageCodec.h"
#include "platform_bundle/Fixtures.h"

namespace quill::pack {
namespace {

namespace fs = std::filesystem;

// ParseVersion keeps the first three fields and gives nothing for text it cannot read in full.
// Refused here are too few fields, an empty field, letters, a sign, a leading space and a trailing
// dot.
TEST(PackPublish, VersionsAreThreeOrMoreDotSeparatedNumbers) {
  using Fields = std::array<int32_t, 3>;
  EXPECT_EQ(ParseVersion("1.4.2"), (Fields{1, 4, 2}));
  EXPECT_EQ(ParseVersion("1.10.0.17"), (Fields{1, 10, 0}));  // later fields are not compared
  for (const char* bad : {"", "1.0", "1..3", "1.0.x", "a.b.c", "-1.0.0", "+1.0.0", " 1.0.0",
                          "1.0.0.", "1.0.0.beta", "99999999999.0.0"}) {
    EXPECT_FALSE(ParseVersion(bad)) << bad;
  }
}

// Options for an unsigned build of Hall alone that writes to the server and no package. The app
// version is fixed at 1.0.0 because it is part of the name of the list that PublishedHall reads.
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

// Reads the version that devices are told to use, which need not be the newest one on the server.
// A missing list or key makes the JSON library throw, so the test fails instead of comparing an
// empty string.
std::string PublishedHall(const fs::path& server) {
  std::ifstream in(server / "version/version_android_1.0.0.json");
  return nlohmann::json::parse(in).at("res_version").get<std::string>();
}

// The cases share one server and run in order, so a case that publishes sets the scene for the
// next. After the fifth the list names 0.9.9, yet 1.0.0 is still refused in the sixth: what counts
// there is that the version is already on the server, not that it is the published one.
TEST(PackPublish, TheSameOrALowerVersionIsRefusedUnlessAskedFor) {
  const fs::path dir = testing::TestDir();
  const auto tree = testing::MakeContent(dir);
  const fs::path server = dir / "server";
  ASSERT_TRUE(RunBuild(ServerOnly(tree, server, "1.0.0")));
  // Taken before the refused builds, so that comparing with it shows that a refusal leaves no new,
  // changed or deleted file behind.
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
    // The first three cases are refusals against the untouched server. The fourth publishes again,
    // so from there on the snapshot is no longer what the server should hold.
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

  // One change of each sort: the script's new text changes the lua bundle, deleting Sound removes
  // the click_wav bundle, and the new folder UI/Extra becomes a bundle of its own. UI/Common is
  // read but not altered, so it must stay out of the report.
  testing::WriteFile(tree.module("Hall") / "Lua/GameMain.lua.bytes", "return {}\n");
  fs::remove_all(tree.module("Hall") / "Sound");
  fs::create_directories(tree.module("Hall") / "UI/Extra");
  fs::copy(tree.module("Hall") / "UI/Common/Icon.png", tree.module("Hall") / "UI/Extra/Badge.png");
  auto second = RunBuild(ServerOnly(tree, server, "1.0.1"));
  ASSERT_TRUE(second) << second.Error().message;
  // Joined with line ends, so that the searches below can require a bundle name to be the last
  // thing on its line.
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
        // Both prefixes are 12 characters long, 4 + 5 + 3 for added and 4 + 7 + 1 for changed, so
        // substr(12) leaves the bundle's path relative to the version folder.
        bytes += fs::file_size(server / "Android/Hall/1.0.1" / line.substr(12));
        ++listed;
      }
    }
  }
  EXPECT_GE(listed, 2u);
  // UI/Extra is the one added bundle, so the rest of those listed are changed ones: with 2 listed,
  // the line reads 1 added, 1 changed, 1 removed. The byte count comes from the files on disk,
  // independently of the report's own sum.
  EXPECT_NE(text.find("  against 1.0.0: 1 added, " + std::to_string(listed - 1) +
                      " changed, 1 removed; a player on 1.0.0 downloads " +
                      std::to_string(bytes) + " bytes\n"),
            std::string::npos)
      << text;
}

// Reads Hall's manifest for a version through its Hall_AB bundle. The function returns a value, so
// it can't use ASSERT; a manifest that can't be read marks the test failed and yields an empty
// list.
std::vector<platform::ManifestEntry> ManifestOn(const fs::path& server, const std::string& version) {
  auto entries = ReadManifestEntries(server / "Android/Hall" / version / "Hall_AB");
  EXPECT_TRUE(entries) << entries.Error().message;
  return entries ? *entries : std::vector<platform::ManifestEntry>{};
}

// The name has to be in the list, since the result of the search is dereferenced directly. The
// reference points into the caller's vector: keep that vector in a variable, or copy the wanted
// field within the same expression.
const platform::ManifestEntry& Named(const std::vector<platform::ManifestEntry>& entries, const std::string& name) {
  return *std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
}

// Three versions of a growing script are published, then the patches in the last manifest are
// applied to the files the two earlier versions left on the server.
TEST(PackPublish, ChangedBundlesGetPatchesFromTheLastVersionsOnTheServer) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const fs::path server = dir / "server";
  const fs::path script = tree.module("Hall") / "Lua/GameMain.lua.bytes";
  std::string source = "local M = {}\n";
  uint64_t state = 7;  // text that compresses badly, so only the earlier file makes a patch small
  for (int i = 0; i < 300; ++i) {
    // Unsigned arithmetic wraps at 64 bits, so this simple generator gives the same 300 numbers on
    // each run and the test stays repeatable.
    state = state * 6364136223846793005u + 1442695040888963407u;
    source += "M.f" + std::to_string(i) + " = \"" + std::to_string(state) + "\"\n";
  }
  for (const char* version : {"1.0.0", "1.0.1", "1.0.2"}) {
    // The version line stays in source for the next round, while the closing return goes only into
    // the written file. Each script is thus the previous one with one more line before its return.
    source += "-- " + std::string(version) + "\n";
    testing::WriteFile(script, source + "return M\n");
    BuildOptions options = ServerOnly(tree, server, version);
    // Reaches two versions back, so 1.0.2 gets patches from both 1.0.1 and 1.0.0.
    options.patchVersions = 2;
    // Stored uncompressed, the bundle changes where the script does, so the patch is small.
    options.compression = platform::Compression::None;
    auto report = RunBuild(options);
    ASSERT_TRUE(report) << report.Error().message;
    // The first two builds have fewer than two earlier versions to make patches from, so the
    // report is checked for the last one.
    if (std::string(version) != "1.0.2") continue;
    std::string text;
    for (const auto& line : report->lines) text += line + "\n";
    EXPECT_NE(text.find("  2 patches from 1.0.1, 1.0.0\n"), std::string::npos) << text;
    // Two patches were made, but a player holds one old file and fetches the one patch that fits
    // it, hence 1 here and 2 above.
    EXPECT_NE(text.find("  with 1 patches a player on 1.0.1 downloads "), std::string::npos) << text;
  }

  // Only the changed bundle has patches, one from each earlier version, and each rebuilds the new
  // file from exactly the file that version published.
  const auto next = ManifestOn(server, "1.0.2");
  for (const auto& entry : next) {
    if (entry.name != "hall/lua.assetbundle") {
      EXPECT_TRUE(entry.patches.empty()) << entry.name;
    }
  }
  const auto& lua = Named(next, "hall/lua.assetbundle");
  ASSERT_EQ(lua.patches.size(), 2u);
  const auto target = testing::ReadFile(server / "Android/Hall/1.0.2/hall/lua.assetbundle");
  for (const char* from : {"1.0.1", "1.0.0"}) {
    const auto earlier = ManifestOn(server, from);  // Named returns a reference into it
    const auto& old = Named(earlier, lua.name);
    // A patch is looked up by the size and SHA-256 of the file a device holds, not by a version
    // number. The pointer leads into lua's entry and is null when no patch starts from that file.
    const auto* patch = lua.PatchFrom(old.size, old.sha256);
    ASSERT_NE(patch, nullptr) << from;
    const auto bytes = testing::ReadFile(server / "Android/Hall/1.0.2" / platform::PatchFileName(lua.name, *patch));
    EXPECT_EQ(bytes.size(), patch->size);
    EXPECT_EQ(platform::Sha256(bytes), patch->sha256);
    // The manifest's size and hash describe the patch file itself; the rebuilt bundle is compared
    // separately below. A quarter of the bundle is a loose bound for a change of one or two lines.
    EXPECT_LT(patch->size, lua.size / 4);
    // The output has to have the full size of the new bundle before the patch is applied, and that
    // size comes from the manifest entry.
    std::vector<uint8_t> out(lua.size);
    ASSERT_TRUE(platform::ApplyPatchFile(patch->format, testing::ReadFile(server / "Android/Hall" / from / lua.name),
                                         bytes, out));
    EXPECT_EQ(out, target) << from;
  }

  // inspect lists them; the size list names bundles only.
  std::ostringstream out, err;
  ASSERT_EQ(RunInspect({server / "Android/Hall/1.0.2/Hall_AB", {}, {}}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("    patch hall/lua.assetbundle."), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("      from size "), std::string::npos) << out.str();
  std::ifstream sizes(server / "Android/Hall/1.0.2/assetbundls_size.bytes");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sizes), {}).find(".patch"), std::string::npos);
}


// A 512x512 picture of noise, which no codec shrinks: the kind of asset a zstd bundle stores as it is.
std::vector<uint8_t> NoisePng(uint32_t seed) {
  // The standard fixes the numbers mt19937 gives for a seed, so the same seed draws the same
  // picture and a different seed a different one.
  std::mt19937 random(seed);
  // Four bytes a pixel, 512 * 512 * 4 = 1048576 bytes, so the pictures dominate the size of the
  // bundle they are packed in.
  std::vector<uint8_t> pixels(512 * 512 * 4);
  for (uint8_t& b : pixels) b = static_cast<uint8_t>(random());
  return *platform::EncodePng(512, 512, pixels);
}

// One changed picture inside a large zstd bundle of pictures and text: the patch costs about that
// picture, is listed where only shells that read frame patches look, and rebuilds the new file.
TEST(PackPublish, OneChangedPictureInABigCompressedBundleCostsAboutItsOwnSize) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const fs::path server = dir / "server";
  const fs::path pictures = tree.module("Hall") / "Pictures";
  // Seeds 0 to 11 make twelve different pictures, so none can be compressed by pointing at
  // another.
  for (uint32_t i = 0; i < 12; ++i) testing::WriteFile(pictures / ("p" + std::to_string(i) + ".png"), NoisePng(i));
  std::string notes;
  // Adds lines until there is at least 1 MiB of text that compresses well. The numbers jump about
  // but repeat on each run: note 0, note 919, note 838.
  for (int i = 0; notes.size() < (1u << 20); ++i) notes += "note " + std::to_string(i * 7919 % 1000) + " of the lobby\n";
  testing::WriteFile(pictures / "notes.txt", notes);
  ASSERT_TRUE(RunBuild(ServerOnly(tree, server, "1.0.0")));
  // Seed 99 is not among those used above, so the new picture has nothing in common with the old
  // files. The other pictures and the notes keep their bytes.
  testing::WriteFile(pictures / "p5.png", NoisePng(99));
  // Compression and the number of patch versions are left at their defaults, so this covers what a
  // build does when nothing about patches is asked for.
  auto report = RunBuild(ServerOnly(tree, server, "1.0.1"));
  ASSERT_TRUE(report) << report.Error().message;

  const auto next = ManifestOn(server, "1.0.1");
  const auto earlier = ManifestOn(server, "1.0.0");
  const auto& entry = Named(next, "hall/pictures.assetbundle");
  const auto& old = Named(earlier, entry.name);
  const auto* patch = entry.PatchFrom(old.size, old.sha256);
  ASSERT_NE(patch, nullptr);
  EXPECT_EQ(patch->format, platform::PatchFormat::Frames);
  const auto target = testing::ReadFile(server / "Android/Hall/1.0.1" / entry.name);
  auto layout = platform::Bundle::ReadLayout(target);
  ASSERT_TRUE(layout);
  // The bundle's layout gives the stored size of the one changed picture, which serves as the
  // yardstick for the two bounds below.
  const auto changed = std::find_if(layout->entries.begin(), layout->entries.end(),
                                    [](const auto& e) { return e.name.ends_with("/p5.png"); });
  ASSERT_NE(changed, layout->entries.end());
  EXPECT_GT(entry.size, 12 * changed->storedSize);
  // With a stored picture of size S the bundle is over 12 S and the patch at most 2 S, so the
  // patch stays below a sixth of the full download.
  EXPECT_LE(patch->size, 2 * changed->storedSize);

  const auto bytes = testing::ReadFile(server / "Android/Hall/1.0.1" / platform::PatchFileName(entry.name, *patch));
  EXPECT_EQ(platform::Sha256(bytes), patch->sha256);
  std::vector<uint8_t> out(entry.size);
  ASSERT_TRUE(platform::ApplyFramePatch(testing::ReadFile(server / "Android/Hall/1.0.0" / entry.name), bytes, out));
  EXPECT_EQ(out, target);

  // Listed as "frame_patches" only: a shell that knows only "patches" fetches the whole bundle.
  auto manifestBundle = platform::Bundle::ReadFile(server / "Android/Hall/1.0.1/Hall_AB");
  ASSERT_TRUE(manifestBundle);
  auto stored = (*manifestBundle)->ReadPayload(platform::kManifestAssetName);
  auto envelope = platform::BundleManifest::ReadEnvelope(*stored);
  ASSERT_TRUE(envelope);
  // The decoded entries above give the frame patch through PatchFrom like any other patch, so the
  // raw JSON is needed to see which key it is listed under.
  const auto body = nlohmann::json::parse(envelope->body.begin(), envelope->body.end());
  for (const auto& item : body.at("bundles")) {
    if (item.at("name") != entry.name) continue;
    EXPECT_FALSE(item.contains("patches")) << item.dump();
    EXPECT_EQ(item.at("frame_patches").size(), 1u) << item.dump();
  }
}

// A signed server with Hall 1.0.0 published to everyone and 1.0.1 rolled out to 10 % of the devices.
class PublisherMistakesTest : public ::testing::Test {
 protected:
  // The order matters: 1.0.0 is published first, 1.0.1 is then staged, which puts it on the server
  // without offering it, and the promotion to 10 % needs it to be there already.
  void SetUp() override {
    dir = testing::TestDir();
    tree = testing::MakeContent(dir);
    server = dir / "server";
    auto key = SigningKey::Generate();
    ASSERT_TRUE(key);
    testing::WriteFile(dir / "sign.key", key->PrivatePem());
    ASSERT_TRUE(RunBuild(Signed("1.0.0")));
    BuildOptions staged = Signed("1.0.1");
    staged.stage = true;
    ASSERT_TRUE(RunBuild(staged));
    ASSERT_TRUE(ReleasePromote({server, "1.0.0", dir / "sign.key"}, "1.0.1", 10));
  }

  BuildOptions Signed(const std::string& version) const {
    BuildOptions options = ServerOnly(tree, server, version);
    options.signingKey = dir / "sign.key";
    return options;
  }

  // Reads the file anew on each call, so a test sees the list as the latest build left it.
  nlohmann::json List() const {
    std::ifstream in(server / "version/version_android_1.0.0.json");
    return nlohmann::json::parse(in);
  }

  fs::path dir, server;
  testing::ContentTree tree;
};

TEST_F(PublisherMistakesTest, AreRefusedWithTheirReasonAndChangeNothing) {
  // The change is applied to signed options for 1.0.2, a version not yet on the server, so a case
  // differs from an ordinary build only in what it sets.
  struct Case {
    const char* what;
    std::function<void(BuildOptions&)> change;
    const char* refusal;  // a part of the message
  };
  const fs::path script = tree.module("Hall") / "Lua/GameMain.lua.bytes";
  const Case cases[] = {
      {"an unsigned build over the signed list", [](BuildOptions& o) { o.signingKey.reset(); },
       "is signed, and every device with a key would refuse the unsigned list"},
      {"an unsigned staged build over the signed list",
       [](BuildOptions& o) { o.signingKey.reset(); o.stage = true; }, "give --sign KEY, or --unsigned"},
      {"a module version for no module",
       [](BuildOptions& o) { o.moduleVersions["poker"] = "1.0.2"; },
       "--module-version poker: there is no module poker (modules: Hall, Poker)"},
      {"a plain build during a rollout", [](BuildOptions&) {},
       "1.0.1 is rolling out to 10 % of the devices: give --rollout end"},
      {"the published version rebuilt with other bytes",
       [&](BuildOptions& o) {
         // 1.0.0 is already on the server and a rollout is running. Force and the rollout choice
         // answer those two refusals, which leaves the different bytes as the reason to refuse.
         o.resVersion = "1.0.0";
         o.force = true;
         o.rollout = RolloutChoice::End;
         testing::WriteFile(script, "return 1\n"); },
       "Hall 1.0.0 is published: devices on it never fetch its bundles again"},
      {"the rollout's version rebuilt with other bytes",
       [&](BuildOptions& o) { o.resVersion = "1.0.1"; o.force = true; o.stage = true; testing::WriteFile(script, "return 1\n"); },
       "Hall 1.0.1 is published"},
  };
  const auto before = testing::FilesBelow(server);
  // Two of the cases rewrite the script. Its bytes are kept and written back after each case, so
  // the next one builds from the same content.
  const auto source = testing::ReadFile(script);
  for (const Case& c : cases) {
    BuildOptions options = Signed("1.0.2");
    c.change(options);
    auto report = RunBuild(options);
    EXPECT_FALSE(report) << c.what;
    // The checks in this loop don't end the test, so a case that wrongly succeeds must not be
    // asked for its error, and the script is still restored.
    if (!report) {
      EXPECT_NE(report.Error().message.find(c.refusal), std::string::npos) << c.what << ": " << report.Error().message;
    }
    EXPECT_TRUE(testing::FilesBelow(server) == before) << c.what;
    testing::WriteFile(script, source);
  }
}

// Carry hands the running 10 % over to the new version and leaves 1.0.0 published for the others.
// End publishes the new version to everyone and drops the rollout from the list. The second build
// starts from the rollout of 1.0.2 that the first one left.
TEST_F(PublisherMistakesTest, ABuildDuringARolloutEndsOrCarriesItAsAskedFor) {
  BuildOptions carry = Signed("1.0.2");
  carry.rollout = RolloutChoice::Carry;
  ASSERT_TRUE(RunBuild(carry));
  EXPECT_EQ(List()["res_version"], "1.0.0");
  EXPECT_EQ(List()["rollout"], (nlohmann::json{{"res_version", "1.0.2"}, {"percent", 10}}));

  BuildOptions end = Signed("1.0.3");
  end.rollout = RolloutChoice::End;
  ASSERT_TRUE(RunBuild(end));
  EXPECT_EQ(List()["res_version"], "1.0.3");
  EXPECT_FALSE(List().contains("rollout"));
}

TEST_F(PublisherMistakesTest, WhatIsAskedForInSoManyWordsIsDone) {
  // A staged version nobody was offered may be rebuilt in place; a published one with the same
  // bundles too (signed again, say).
  const fs::path script = tree.module("Hall") / "Lua/GameMain.lua.bytes";
  BuildOptions staged = Signed("1.0.4");
  // A staged build needs no choice about the rollout from SetUp, whereas a plain one is refused
  // without it.
  staged.stage = true;
  ASSERT_TRUE(RunBuild(staged));
  // Copied out before the rebuild, which replaces the manifest of 1.0.4 in place.
  const auto first = Named(ManifestOn(server, "1.0.4"), "hall/lua.assetbundle").sha256;
  testing::WriteFile(script, "return 4\n");
  staged.force = true;
  ASSERT_TRUE(RunBuild(staged));
  EXPECT_NE(Named(ManifestOn(server, "1.0.4"), "hall/lua.assetbundle").sha256, first);
  // Puts back the script that 1.0.0 was built with. The rebuild of that published version goes
  // through because its bundles come out the same.
  testing::WriteFile(script, "return { start = function() end }\n");
  BuildOptions again = Signed("1.0.0");
  again.force = true;
  again.stage = true;
  ASSERT_TRUE(RunBuild(again)) << "the same bundles";

  // An unsigned list, when asked for: its signature goes.
  BuildOptions unsignedBuild = ServerOnly(tree, server, "1.0.5");
  unsignedBuild.publishUnsigned = true;
  // This build publishes, so it has to say what becomes of the rollout that SetUp started.
  unsignedBuild.rollout = RolloutChoice::End;
  auto report = RunBuild(unsignedBuild);
  ASSERT_TRUE(report) << report.Error().message;
  EXPECT_FALSE(fs::exists(server / "version/version_android_1.0.0.json.sig"));
  EXPECT_EQ(List()["res_version"], "1.0.5");
}

}  // namespace
}  // namespace quill::pack
