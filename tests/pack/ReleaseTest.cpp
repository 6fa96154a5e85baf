// `quill-pack release` and `quill-pack verify` over a server folder built by quill-pack.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "pack/PackBuild.h"
#include "pack/PackFixture.h"
#include "pack/Publishing.h"
#include "pack/Release.h"
#include "pack/ServiceFiles.h"
#include "pack/SigningKey.h"
#include "pack/Verify.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/BundleWriter.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/bundle/Digest.h"
#include "platform/bundle/ManifestWriter.h"
#include "platform/bundle/FramePatch.h"
#include "platform/bundle/Zstd.h"
#include "platform_bundle/Fixtures.h"

namespace quill::pack {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Relative to the server root and with forward slashes, since the same string is also handed to
// the signature check as the path of the signed file.
const std::string kList = "version/version_android_1.0.0.json";

// Fixture with a signed server on which 1.0.1 is published and 1.0.2 only staged, and a package
// built along with 1.0.1. The release commands are run on that server, and verify compares package
// and server.
class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testing::TestDir();
    auto made = SigningKey::Generate();
    ASSERT_TRUE(made);
    // The key is made at run time and may fail, so the member is an optional that is filled once
    // the result has been checked.
    key.emplace(std::move(*made));
    testing::WriteFile(dir / "sign.key", key->PrivatePem());
    tree = testing::MakeContent(dir / "content");
    Build("1.0.1", true);
    Build("1.0.2", false, /*stage=*/true);
    // Verify takes the public key from the package's settings, so they must hold the partner of
    // the key that signs the server files.
    testing::WriteFile(dir / "package/build_settings.json",
                       json{{"update", {{"manifestPublicKey", key->PublicKeyHex()}}}}.dump());
  }

  // Builds and signs Hall. An ASSERT in here ends just this helper, so a failed build is recorded
  // but the calling test goes on.
  void Build(const std::string& version, bool package, bool stage = false) {
    BuildOptions o;
    o.assetsRoot = tree.assets;
    o.serverRoot = dir / "server";
    if (package) o.packageRoot = dir / "package";
    o.modules = {"Hall"};
    o.resVersion = version;
    o.appVersion = "1.0.0";
    o.signingKey = dir / "sign.key";
    o.stage = stage;
    auto built = RunBuild(o);
    ASSERT_TRUE(built) << built.Error().ToString();
  }

  json List() const {
    std::ifstream in(dir / "server" / kList);
    return json::parse(in);
  }
  // True when the signature file next to the list fits the list's current bytes and path, checked
  // with the fixture's public key.
  bool ListSigned() const {
    const auto bytes = testing::ReadFile(dir / "server" / kList);
    const auto signature = testing::ReadFile(dir / "server" / (kList + ".sig"));
    return platform::VerifyDetachedSignature(key->PublicKey(), kList, bytes,
                                             std::string(signature.begin(), signature.end()))
        .Ok();
  }
  json History() const {
    std::ifstream in(ReleaseHistoryPath(dir / "server", "1.0.0"));
    return json::parse(in);
  }
  // With sign set to false no key is given, which is how a test tries a release step on a signed
  // list without being able to sign it.
  ReleaseOptions Options(bool sign = true) const {
    return {dir / "server", "1.0.0", sign ? std::optional<fs::path>(dir / "sign.key") : std::nullopt};
  }

  // The package's script bundle replaced by one holding `script`, its manifest made to match.
  void PackageWithScript(const std::string& script) {
    const fs::path hall = dir / "package/Hall_AB";
    auto manifestBundle = platform::Bundle::ReadFile(hall / "Hall_AB");
    ASSERT_TRUE(manifestBundle);
    // The manifest is read before anything is replaced, because its entries are the starting point
    // for the new one.
    auto manifest = (*manifestBundle)->Load<platform::BundleManifest>(platform::kManifestAssetName);
    ASSERT_TRUE(manifest);
    platform::BundleWriter scripts;
    scripts.Add("Hall/Lua/Broken.lua.bytes", platform::AssetType::Bytes, testing::Bytes(script));
    auto bytes = scripts.Finish();
    ASSERT_TRUE(bytes);
    testing::WriteFile(hall / "hall/lua.assetbundle", *bytes);
    std::vector<platform::ManifestEntry> entries = (*manifest)->Entries();
    for (auto& entry : entries) {
      if (entry.name != "hall/lua.assetbundle") continue;
      // Size, SHA-256 and the hash derived from it have to change together. The new bundle then
      // agrees with its manifest, and what is left to complain about is the script inside.
      entry.size = bytes->size();
      entry.sha256 = platform::Sha256(*bytes);
      entry.hash = platform::BundleHash::FromSha256(entry.sha256);
    }
    // The versions are those the package was built with, resource version 1.0.1 for app 1.0.0, so
    // the replaced manifest does not fail for naming another version.
    const auto body = platform::EncodeManifestBody("Hall", entries, {"1.0.1", "1.0.0"});
    platform::BundleWriter writer;
    writer.Add(std::string(platform::kManifestAssetName), platform::AssetType::Manifest, platform::EncodeManifestStored(body));
    auto stored = writer.Finish();
    ASSERT_TRUE(stored);
    testing::WriteFile(hall / "Hall_AB", *stored);
  }

  // The break runs after the layout has been saved, and the named text may appear anywhere in the
  // failures, so a break that causes further failures still passes.
  struct BreakCase {
    std::string what;
    std::function<void()> breakIt;
    std::string named;  // a part of the failure line
  };
  // Each case breaks a copy of the layout; verify must name what it broke.
  void ExpectEachBreakNamed(const std::vector<BreakCase>& cases) {
    for (const BreakCase& c : cases) {
      // The renames at the end of a round leave this folder empty. Clearing and recreating it
      // gives the two copies a parent folder to go into.
      fs::remove_all(dir / "saved");
      fs::create_directories(dir / "saved");
      fs::copy(dir / "server", dir / "saved/server", fs::copy_options::recursive);
      fs::copy(dir / "package", dir / "saved/package", fs::copy_options::recursive);
      // The break is made in the folders themselves, where the paths held by the cases point. The
      // saved copies stay intact.
      c.breakIt();
      const VerifyReport report = RunVerify({dir / "package", dir / "server"});
      std::string failures;
      for (const auto& line : report.failures) failures += line + "\n";
      EXPECT_NE(failures.find(c.named), std::string::npos) << c.what << ":\n" << failures;
      // A folder can't be renamed onto one that still has files in it, so the broken folders go
      // first. Each case thus starts from the same sound layout.
      fs::remove_all(dir / "server");
      fs::remove_all(dir / "package");
      fs::rename(dir / "saved/server", dir / "server");
      fs::rename(dir / "saved/package", dir / "package");
    }
  }

  fs::path dir;
  testing::ContentTree tree;
  std::optional<SigningKey> key;
};

// Walks one server through the release steps and then checks that the history holds exactly the
// steps that took effect.
TEST_F(ReleaseTest, PromoteRollBackAndHaltWriteASignedListAndKeepTheHistory) {
  // 1.0.2 is on the server, not published; nothing was promoted to roll back.
  ASSERT_EQ(List()["res_version"], "1.0.1");
  // The one published version came from the first build, so there is no earlier state to return
  // to.
  EXPECT_FALSE(ReleaseRollback(Options()));
  // A staged rollout of 1.0.2 over 1.0.1.
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 25));
  EXPECT_EQ(List()["res_version"], "1.0.1");
  EXPECT_EQ(List()["rollout"], (json{{"res_version", "1.0.2"}, {"percent", 25}}));
  EXPECT_TRUE(ListSigned());
  // The rollout stops; then 1.0.2 goes to everyone, and a rollback publishes 1.0.1 again.
  ASSERT_TRUE(ReleaseRollback(Options()));
  EXPECT_FALSE(List().contains("rollout"));
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 100));
  EXPECT_EQ(List()["res_version"], "1.0.2");
  ASSERT_TRUE(ReleaseHalt(Options()));
  EXPECT_EQ(List()["halt"], true);
  // The list is halted at 1.0.2 here. Rolling back goes past the halt to the version before, not
  // to 1.0.2 without the halt.
  ASSERT_TRUE(ReleaseRollback(Options()));
  EXPECT_EQ(List()["res_version"], "1.0.1");
  EXPECT_TRUE(ListSigned());
  // Refused, and nothing changes: an unknown or older version, a signed list without the key.
  EXPECT_FALSE(ReleasePromote(Options(), "1.0.9", 100));
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 100));
  // Promotion goes upwards only: 1.0.1 is on the server, but lower than the published 1.0.2. The
  // way back is a rollback, as above.
  EXPECT_FALSE(ReleasePromote(Options(), "1.0.1", 100));
  EXPECT_FALSE(ReleaseHalt(Options(false)));
  EXPECT_EQ(List()["res_version"], "1.0.2");
  // The history, oldest first, and the list command's view of it.
  const json history = History();
  // The seven are the build of 1.0.1, the promotion to 25 %, a rollback, the promotion to 100 %,
  // the halt, a rollback and the last promotion. The staged build and the refused steps leave no
  // entry.
  ASSERT_EQ(history.size(), 7u);
  EXPECT_EQ(history[0]["action"], "build");
  EXPECT_EQ(history[1]["action"], "promote");
  EXPECT_EQ(history[1]["percent"], 25);
  EXPECT_EQ(history[4]["action"], "halt");
  EXPECT_EQ(history[5]["res_version"], "1.0.1");
  auto lines = ReleaseList(Options());
  ASSERT_TRUE(lines);
  std::string all;
  for (const auto& line : *lines) all += line + "\n";
  EXPECT_NE(all.find("published: 1.0.2"), std::string::npos) << all;
  EXPECT_NE(all.find("on the server: 1.0.1 1.0.2"), std::string::npos) << all;
  EXPECT_NE(all.find("promote 1.0.2 at 25 %"), std::string::npos) << all;
}

// Every step that publishes is in the history, whichever command made it, so a rollback finds
// what each replaced: after a halt and the promotion that ends it, and after a plain build.
TEST_F(ReleaseTest, RollbackUndoesAnyPublishingStep) {
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 100));
  ASSERT_TRUE(ReleaseHalt(Options()));
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 100));
  // Before this the history reads build 1.0.1, promote 1.0.2, halt, promote 1.0.2. Taking the
  // entry just before the last would land on 1.0.2 again, so the rollback has to look for the
  // version that 1.0.2 replaced.
  auto back = ReleaseRollback(Options());
  ASSERT_TRUE(back) << back.Error().message;
  EXPECT_EQ(List()["res_version"], "1.0.1");
  // 1.0.1 was published by a build over nothing: there is nothing before it.
  auto nothing = ReleaseRollback(Options());
  ASSERT_FALSE(nothing);
  EXPECT_NE(nothing.Error().message.find("nothing to roll back"), std::string::npos) << nothing.Error().message;

  Build("1.0.3", false);
  EXPECT_EQ(History().back()["action"], "build");
  // A plain build records the version it replaced, and the rollback that follows returns to that
  // one, not to 1.0.2, which is also on the server.
  EXPECT_EQ(History().back()["previous"], "1.0.1");
  back = ReleaseRollback(Options());
  ASSERT_TRUE(back) << back.Error().message;
  EXPECT_EQ(List()["res_version"], "1.0.1");
  EXPECT_TRUE(ListSigned());
}

TEST_F(ReleaseTest, EachWriteOfTheListTakesTheNextSequenceAndEveryCopyKeepsItsSignature) {
  // Two builds wrote the list so far (1.0.1, the staged 1.0.2).
  std::vector<std::vector<uint8_t>> copies{testing::ReadFile(dir / "server" / kList)};
  // Staging counts as well: it wrote the list, so the number went from 1 to 2, although the
  // published version stayed 1.0.1.
  ASSERT_EQ(List()["publish_sequence"], 2);
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 25));
  copies.push_back(testing::ReadFile(dir / "server" / kList));
  EXPECT_EQ(List()["publish_sequence"], 3);
  ASSERT_TRUE(ReleaseHalt(Options()));
  copies.push_back(testing::ReadFile(dir / "server" / kList));
  EXPECT_EQ(List()["publish_sequence"], 4);
  // A refused step writes nothing.
  EXPECT_FALSE(ReleasePromote(Options(), "1.0.9", 100));
  // The number moves only with a written list, so the refused promotion leaves it at 4.
  EXPECT_EQ(List()["publish_sequence"], 4);
  // An edge cache may still hand out any earlier copy: each keeps the signature named by its bytes,
  // and the newest one's is in place before the list itself.
  for (const auto& copy : copies) {
    // The path is worked out from the bytes of the copy, so a later list gets a signature file of
    // its own and does not overwrite the one an older copy needs.
    const std::string named = platform::ContentNamedSignaturePath(kList, copy);
    const auto signature = testing::ReadFile(dir / "server" / named);
    EXPECT_TRUE(platform::VerifyDetachedSignature(key->PublicKey(), kList, copy,
                                                  std::string(signature.begin(), signature.end())))
        << named;
  }
  const fs::path newest = dir / "server" / platform::ContentNamedSignaturePath(kList, copies.back());
  // Whoever sees the new list must already be able to fetch its signature. Equal times are
  // allowed, since both files may be written within one tick of the file system's clock.
  EXPECT_LE(fs::last_write_time(newest), fs::last_write_time(dir / "server" / kList));
}

TEST_F(ReleaseTest, VerifyPassesASoundLayoutAndNamesWhatFailsInABrokenOne) {
  // Publishes 1.0.2, so that it is the version the list names and the breaks made in its folder
  // below are in what verify reads.
  ASSERT_TRUE(ReleasePromote(Options(), "1.0.2", 100));
  const VerifyOptions options{dir / "package", dir / "server"};
  const VerifyReport sound = RunVerify(options);
  // The layout has to pass before it is broken, or a failure found later might have been there
  // from the start. The message after the check is evaluated only when the check fails, so front()
  // is not called on an empty list.
  EXPECT_TRUE(sound.failures.empty()) << sound.failures.front();
  EXPECT_FALSE(sound.checked.empty());

  const fs::path v2 = dir / "server/Android/Hall/1.0.2";
  // Writes a service file again together with its signature. After an edit the signature still
  // fits, so verify gets as far as the content.
  const auto resign = [&](const std::string& path) {
    const auto bytes = testing::ReadFile(dir / "server" / path);
    ASSERT_TRUE(WriteServiceFile(dir / "server" / path, path, bytes, &*key));
  };
  // Changes the list as JSON and signs it again, so the cases that use it fail for what the list
  // says, not for its signature.
  const auto editList = [&](const std::function<void(json&)>& edit) {
    json list = List();
    edit(list);
    testing::WriteFile(dir / "server" / kList, list.dump());
    resign(kList);
  };
  const std::vector<BreakCase> cases = {
      {"a listed bundle is missing", [&] { fs::remove(v2 / "hall/lua.assetbundle"); }, "hall/lua.assetbundle is missing"},
      {"a bundle of another size",
       [&] { std::ofstream(v2 / "hall/lua.assetbundle", std::ios::app) << "x"; }, "bytes, the manifest lists"},
      {"a bundle with other bytes",
       [&] {
         auto bytes = testing::ReadFile(v2 / "hall/lua.assetbundle");
         // Flipping a byte in the middle keeps the length, so the size check passes and the
         // SHA-256 has to find the difference.
         bytes[bytes.size() / 2] ^= 0xFF;
         testing::WriteFile(v2 / "hall/lua.assetbundle", bytes);
       },
       "differs from its SHA-256"},
      {"no size list", [&] { fs::remove(v2 / "assetbundls_size.bytes"); }, "no size list"},
      {"the server list is not signed", [&] { fs::remove(dir / "server" / (kList + ".sig")); }, "not signed"},
      {"the server list changed after signing: no signature is named by its bytes",
       [&] { std::ofstream(dir / "server" / kList, std::ios::app) << " "; },
       "not signed (no version/version_android_1.0.0."},
      {"the list asks for a newer package", [&] { editList([](json& l) { l["app_version"] = "1.1.0"; }); },
       "newer than the package's 1.0.0"},
      {"a rollout of a version not on the server",
       [&] { editList([](json& l) { l["rollout"] = {{"res_version", "1.0.7"}, {"percent", 10}}; }); },
       "server 1.0.7: the manifest"},
      {"a rollout of an older version than the published one",
       [&] { editList([](json& l) { l["rollout"] = {{"res_version", "1.0.1"}, {"percent", 10}}; }); },
       "the rollout's 1.0.1 is older than the published 1.0.2"},
      {"the manifest of another version",
       [&] { fs::copy_file(dir / "server/Android/Hall/1.0.1/Hall_AB", v2 / "Hall_AB", fs::copy_options::overwrite_existing); },
       "the manifest is resource version 1.0.1, the server list names 1.0.2"},
      {"a package with another key",
       [&] {
         // A second key pair that signed nothing on the server: the signatures there are sound,
         // but not for the key the package now holds.
         auto other = SigningKey::Generate();
         testing::WriteFile(dir / "package/build_settings.json",
                            json{{"update", {{"manifestPublicKey", other->PublicKeyHex()}}}}.dump());
       },
       "does not verify against the package's key"},
      {"a package without a key", [&] { testing::WriteFile(dir / "package/build_settings.json", "{}"); },
       "no usable update.manifestPublicKey"},
      {"a script that does not compile", [&] { PackageWithScript("local broken = "); },
       "package: script does not compile: Hall/Lua/Broken.lua.bytes:1:"},
      {"a package bundle missing", [&] { fs::remove(dir / "package/Hall_AB/hall/lua.assetbundle"); },
       "package: hall/lua.assetbundle is missing"},
  };
  ExpectEachBreakNamed(cases);
}

// Hall and Poker at 1.0.3 and 1.0.4, stored uncompressed so that the script change between them
// makes Hall's script bundle a patch.
TEST_F(ReleaseTest, VerifyChecksEveryPatchAndEverySubGame) {
  // Publishes both modules twice, checks that a sound layout passes with its patches counted, and
  // then breaks patches and Poker's files one at a time.
  const fs::path script = tree.module("Hall") / "Lua/GameMain.lua.bytes";
  std::string source = "local M = {}\n";
  uint64_t state = 11;
  for (int i = 0; i < 300; ++i) {
    // The product wraps at 64 bits, which gives the same script on each run. Its digits compress
    // badly, so a patch pays off against the whole bundle.
    state = state * 6364136223846793005u + 1442695040888963407u;
    source += "M.f" + std::to_string(i) + " = \"" + std::to_string(state) + "\"\n";
  }
  for (const char* version : {"1.0.3", "1.0.4"}) {
    // The line stays in source, so the script of 1.0.4 is that of 1.0.3 with one more line before
    // the return.
    source += "-- " + std::string(version) + "\n";
    testing::WriteFile(script, source + "return M\n");
    // No module is named, so the build takes in Poker as well as Hall, and nothing is staged, so
    // 1.0.4 ends up published.
    BuildOptions o;
    o.assetsRoot = tree.assets;
    o.serverRoot = dir / "server";
    o.resVersion = version;
    o.appVersion = "1.0.0";
    o.signingKey = dir / "sign.key";
    o.compression = platform::Compression::None;
    auto built = RunBuild(o);
    ASSERT_TRUE(built) << built.Error().ToString();
  }
  const fs::path v4 = dir / "server/Android/Hall/1.0.4";
  auto entries = ReadManifestEntries(v4 / "Hall_AB");
  ASSERT_TRUE(entries);
  auto lua = std::find_if(entries->begin(), entries->end(), [](const auto& e) { return e.name == "hall/lua.assetbundle"; });
  ASSERT_FALSE(lua->patches.empty());
  const auto v3 = testing::ReadFile(dir / "server/Android/Hall/1.0.3/hall/lua.assetbundle");
  // The bundle may have patches from several earlier versions. The one wanted is found by the
  // SHA-256 of the file it starts from, here the bundle published with 1.0.3.
  const auto fromV3 = std::find_if(lua->patches.begin(), lua->patches.end(),
                                   [&](const auto& p) { return p.baseSha256 == platform::Sha256(v3); });
  ASSERT_NE(fromV3, lua->patches.end());
  const std::string patchName = platform::PatchFileName(lua->name, *fromV3);

  const VerifyReport sound = RunVerify({dir / "package", dir / "server"});
  EXPECT_TRUE(sound.failures.empty()) << sound.failures.front();
  std::string passed;
  for (const auto& line : sound.checked) passed += line + "\n";
  size_t patches = 0;
  // Counts the patches of all of Hall's bundles, because the line from verify gives one total for
  // the version.
  for (const auto& entry : *entries) patches += entry.patches.size();
  EXPECT_NE(passed.find("server 1.0.4: 6 bundles as the manifest lists them, " + std::to_string(patches) +
                        " patches rebuild their bundles exactly"),
            std::string::npos)
      << passed;
  EXPECT_NE(passed.find("server Poker 1.0.4: 2 bundles"), std::string::npos) << passed;

  // A patch that matches its listed size and SHA-256, in a signed manifest, and rebuilds a bundle
  // one byte off.
  const auto rebuildsOtherBytes = [&] {
    auto target = testing::ReadFile(v4 / lua->name);
    // One flipped bit in the middle: the wrong bundle has the right size, so it can be told apart
    // only by its hash after the patch is applied.
    target[target.size() / 2] ^= 0x01;
    platform::FramePatchPlan plan(v3, target);
    // The plan splits the work into jobs, and each has to be compressed before Encode puts the
    // patch together.
    for (size_t job = 0; job < plan.JobCount(); ++job) ASSERT_TRUE(plan.Compress(job, 3));
    // The entry keeps its listed format, so the replacement has to be of the same kind as the
    // patch it stands in for.
    const auto patch = fromV3->format == platform::PatchFormat::Frames ? std::optional(plan.Encode())
                                                                        : std::optional(*platform::ZstdCreatePatch(v3, target, 3));
    testing::WriteFile(v4 / patchName, *patch);
    // Works on a copy, because lua and fromV3 are iterators into the original entries and are used
    // by the code around.
    auto changed = *entries;
    for (auto& entry : changed) {
      for (auto& p : entry.patches) {
        if (entry.name == lua->name && p.baseSha256 == fromV3->baseSha256) {
          // The manifest now describes the replaced patch correctly, so its own size and hash
          // checks pass and the fault shows only in the bundle it rebuilds. The bundle's SHA-256
          // stays that of the real 1.0.4 file.
          p.size = patch->size();
          p.sha256 = platform::Sha256(*patch);
        }
      }
    }
    // Resource version 1.0.4 and app version 1.0.0 are those of the build, and the body is signed
    // with the fixture's key, so neither version nor signature gives verify another reason to
    // stop.
    const auto body = platform::EncodeManifestBody("Hall", changed, {"1.0.4", "1.0.0"});
    platform::BundleWriter writer;
    writer.Add(std::string(platform::kManifestAssetName), platform::AssetType::Manifest,
               platform::EncodeManifestStored(body, key->Sign(body)));
    auto stored = writer.Finish();
    ASSERT_TRUE(stored);
    testing::WriteFile(v4 / "Hall_AB", *stored);
  };
  // The Poker cases repeat checks made on Hall and expect the module's name in the message, which
  // shows that verify also looks into the sub-game's own folder.
  const fs::path poker = dir / "server/Android/Poker/1.0.4";
  ExpectEachBreakNamed({
      {"a patch missing", [&] { fs::remove(v4 / patchName); }, "server 1.0.4: " + patchName + " is missing"},
      {"a patch of other bytes", [&] { std::ofstream(v4 / patchName, std::ios::app) << "x"; }, "bytes, the manifest lists"},
      {"a patch that rebuilds other bytes", rebuildsOtherBytes,
       "rebuilds other bytes than hall/lua.assetbundle's SHA-256 in the manifest"},
      {"a sub-game bundle missing", [&] { fs::remove(poker / "poker/lua.assetbundle"); },
       "server Poker 1.0.4: poker/lua.assetbundle is missing"},
      {"a sub-game manifest of another version",
       [&] { fs::copy_file(dir / "server/Android/Poker/1.0.3/Poker_AB", poker / "Poker_AB", fs::copy_options::overwrite_existing); },
       "server Poker 1.0.4: the manifest is resource version 1.0.3, the server list names 1.0.4"},
      {"a sub-game size list not signed", [&] { fs::remove(poker / "assetbundls_size.bytes.sig"); },
       "Android/Poker/1.0.4/assetbundls_size.bytes: not signed"},
  });
}

}  // namespace
}  // namespace quill::pack
