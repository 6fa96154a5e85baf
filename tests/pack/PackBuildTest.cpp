// quill-pack build: module folders, manifests, maps, stamps, server layout and server list, read
// back with the runtime's own decoders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

#include "assetbundles/BundleNaming.h"
#include "pack/ModuleScan.h"
#include "pack/PackBuild.h"
#include "pack/PackFiles.h"
#include "pack/PackFixture.h"
#include "pack/SigningKey.h"
#include "platform/bundle/Bundle.h"
#include "platform/bundle/BundleManifest.h"
#include "platform/bundle/DetachedSignature.h"
#include "platform/bundle/Texture.h"
#include "platform_bundle/Fixtures.h"

namespace quill::pack {
namespace {

namespace fs = std::filesystem;
using platform::Bundle;
using platform::BundleManifest;
using testing::ReadFile;

// Common starting point: package and server output together, no module list, so both Hall and
// Poker are built, and no signing key. Tests change single fields of the result.
BuildOptions Options(const testing::ContentTree& tree, const fs::path& out) {
  BuildOptions o;
  o.assetsRoot = tree.assets;
  o.packageRoot = out / "package";
  o.serverRoot = out / "server";
  o.resVersion = "1.2.0";
  // Poker's own entry wins over resVersion, which then applies to Hall. A test that raises only
  // resVersion therefore builds Poker at 0.9.0 once more.
  o.moduleVersions["Poker"] = "0.9.0";
  o.appVersion = "1.0.0";
  return o;
}

// Takes the runtime's route: the manifest file is itself a bundle, and the manifest is an asset
// inside it under a fixed name. On failure the cause is recorded as a test failure and null is
// returned.
std::shared_ptr<BundleManifest> ReadManifest(const fs::path& file) {
  auto bundle = Bundle::ReadFile(file);
  EXPECT_TRUE(bundle) << bundle.Error().ToString();
  if (!bundle) return nullptr;
  auto manifest = (*bundle)->Load<BundleManifest>(platform::kManifestAssetName);
  EXPECT_TRUE(manifest) << manifest.Error().ToString();
  return manifest ? *manifest : nullptr;
}

// Copies the bytes without trimming anything, so comparisons with it also catch a stray line end.
std::string ReadText(const fs::path& file) {
  auto bytes = ReadFile(file);
  return {bytes.begin(), bytes.end()};
}

// Works outward from Hall's manifest: first the names and relations it states, then every entry
// against the bundle file on disk and its copy in the server folder.
TEST(PackBuild, ModuleFolderRoundTripsThroughTheRuntimeDecoders) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  auto report = RunBuild(Options(tree, dir));
  ASSERT_TRUE(report) << report.Error().ToString();
  const fs::path hall = dir / "package/Hall_AB";

  auto manifest = ReadManifest(hall / "Hall_AB");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->Module(), "Hall");
  // The order is part of the check, and the names come sorted. They are lower-case forms of the
  // content paths: Hall/Sound/Click.wav, packed on its own, becomes
  // hall/sound/click_wav.assetbundle, with the dot of the extension turned into an underscore.
  EXPECT_EQ(manifest->BundleNames(),
            (std::vector<std::string>{"hall/art/hd.assetbundle", "hall/assetsmap_bytes.assetbundle",
                                      "hall/lua.assetbundle", "hall/sound/click_wav.assetbundle",
                                      "hall/ui/common.assetbundle", "hall/ui/prefabs.assetbundle"}));
  // Dependencies are stated between bundles, not files: the prefab bundle needs the bundles that
  // hold the sound and the shared UI art.
  EXPECT_EQ(manifest->DirectDependencies("hall/ui/prefabs.assetbundle"),
            (std::vector<std::string>{"hall/sound/click_wav.assetbundle", "hall/ui/common.assetbundle"}));
  EXPECT_EQ(manifest->NamesWithVariant(), (std::vector<std::string>{"hall/art/hd.assetbundle"}));
  // Rebuilds the expected size list from the manifest, one "name,size" line per entry in manifest
  // order. The list files must match it exactly, including the last line end.
  std::string sizeList;
  for (const auto& entry : manifest->Entries()) {
    auto file = ReadFile(hall / entry.name);
    // The manifest's hash and size have to describe the finished file as it lies on disk, not the
    // assets that went into it.
    EXPECT_EQ(platform::Sha256(file), entry.sha256) << entry.name;
    EXPECT_EQ(file.size(), entry.size) << entry.name;
    EXPECT_EQ(ReadFile(dir / "server/Android/Hall/1.2.0" / entry.name), file) << entry.name;
    sizeList += entry.name + "," + std::to_string(entry.size) + "\n";
  }
  EXPECT_EQ(ReadText(hall / "assetbundls_size.bytes"), sizeList);
  EXPECT_EQ(ReadText(dir / "server/Android/Hall/1.2.0/assetbundls_size.bytes"), sizeList);
  // The manifest has no entry for itself, so the loop above does not cover its server copy.
  EXPECT_EQ(ReadFile(dir / "server/Android/Hall/1.2.0/Hall_AB"), ReadFile(hall / "Hall_AB"));
}

// Follows the asset map the way a lookup does, from path to bundle to asset, and compares what
// comes out with the source file.
TEST(PackBuild, EveryMappedAssetLoadsFromItsBundle) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  ASSERT_TRUE(RunBuild(Options(tree, dir)));
  const fs::path hall = dir / "package/Hall_AB";
  // The map is stored as an asset in a bundle of its own, under a name formed from the module's.
  auto mapBundle = Bundle::ReadFile(hall / "hall/assetsmap_bytes.assetbundle");
  ASSERT_TRUE(mapBundle);
  auto map = (*mapBundle)->Load<platform::BytesAsset>("Assets/AssetsPackage/Hall/AssetsMap.bytes");
  ASSERT_TRUE(map) << map.Error().ToString();

  std::vector<std::string> mapped;
  std::istringstream lines{std::string((*map)->Text())};
  // Each line is "bundle,path" and is split at the first comma:
  // "hall/ui/common.assetbundle,Hall/UI/Common/Icon.png" gives the bundle file to open and the
  // asset to ask it for. This needs names without commas, and a build refuses a file that has one.
  for (std::string line; std::getline(lines, line);) {
    const std::string bundleName = line.substr(0, line.find(','));
    const std::string path = line.substr(line.find(',') + 1);
    mapped.push_back(path);
    auto bundle = Bundle::ReadFile(hall / bundleName);
    ASSERT_TRUE(bundle) << bundleName;
    // The map holds paths as scripts write them, while bundles store assets under
    // "Assets/AssetsPackage/" plus that path, hence the conversion. The type to load is chosen
    // from the file name.
    auto asset = (*bundle)->Load(PackagePathToAssetsPath(path), AssetTypeForFile(path));
    EXPECT_TRUE(asset) << path << ": " << asset.Error().ToString();
    auto source = ReadFile(tree.assets / "AssetsPackage" / path);
    // A successful load shows that the asset decodes; this shows that the stored payload is still
    // the source file, byte for byte.
    EXPECT_EQ(*(*bundle)->ReadPayload(PackagePathToAssetsPath(path)), source) << path;
  }
  // Rules, ignored folders and hidden files are not content.
  EXPECT_EQ(mapped, (std::vector<std::string>{"Hall/Art/HD/bg.jpg", "Hall/Lua/Common/Main.lua.bytes",
                                              "Hall/Lua/GameMain.lua.bytes", "Hall/Sound/Click.wav",
                                              "Hall/UI/Common/Icon.png", "Hall/UI/Prefabs/Panel.prefab"}));
  auto ui = Bundle::ReadFile(hall / "hall/ui/common.assetbundle");
  ASSERT_TRUE(ui);
  auto icon = (*ui)->Load<platform::TextureAsset>("Assets/AssetsPackage/Hall/UI/Common/Icon.png");
  ASSERT_TRUE(icon);
  // Goes past the payload to the decoded pixels: 4 by 4 pixels of four bytes each, 64 bytes in
  // all.
  EXPECT_EQ(std::vector<uint8_t>((*icon)->Pixels().begin(), (*icon)->Pixels().end()), testing::RgbaPattern(4, 4));
}

// Checks the small text stamps in the module folders and the list a first publish creates on an
// empty server.
TEST(PackBuild, StampsAndServerList) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  BuildOptions options = Options(tree, dir);
  options.channel = "GooglePlay";
  options.serverList.appDownload = "https://example.invalid/app.apk";
  ASSERT_TRUE(RunBuild(options));
  EXPECT_EQ(ReadText(dir / "package/Hall_AB/res_version.bytes"), "1.2.0");
  EXPECT_EQ(ReadText(dir / "package/Hall_AB/app_version.bytes"), "1.0.0");
  EXPECT_EQ(ReadText(dir / "package/Hall_AB/channel_name.bytes"), "GooglePlay");
  EXPECT_EQ(ReadText(dir / "package/Poker_AB/res_version.bytes"), "0.9.0");
  // The application version is stamped into Hall alone; Poker's folder carries just its resource
  // version here.
  EXPECT_FALSE(fs::exists(dir / "package/Poker_AB/app_version.bytes"));
  EXPECT_TRUE(fs::exists(dir / "server/Android/Poker/0.9.0/Poker_AB"));

  // The platform is lower-case in the list's file name but capitalised in the server's folder
  // names.
  auto list = nlohmann::json::parse(ReadText(dir / "server/version/version_android_1.0.0.json"));
  // Hall is not among the games: its version is the top-level res_version, and the other modules
  // are listed by name. Parsing both sides makes key order and spacing irrelevant.
  EXPECT_EQ(list, nlohmann::json::parse(R"({"app_version":"1.0.0","res_version":"1.2.0","publish_sequence":1,
      "app_download":"https://example.invalid/app.apk",
      "games":[{"name":"Poker","res_version":"0.9.0"}]})"));
}

// Publishes Poker and Hall in separate runs and expects each run to change its own part of the
// list and keep the rest.
TEST(PackBuild, ModulesBuiltOneAtATimeMergeIntoOneServerList) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const fs::path listFile = dir / "server/version/version_android_1.0.0.json";
  // The seeded list holds a field and a game that are not in the content tree. Both have to
  // survive the two builds.
  testing::WriteFile(listFile, R"({"logserver":"https://log.invalid/","games":[{"name":"Zoo","res_version":"3"}]})");
  BuildOptions options = Options(tree, dir);
  // Without a package root the runs write the server folder only.
  options.packageRoot.reset();
  options.modules = {"Poker"};
  ASSERT_TRUE(RunBuild(options));
  options.modules = {"Hall"};
  options.resVersion = "1.3.0";
  ASSERT_TRUE(RunBuild(options));
  // The seed had no publish_sequence, so the two builds count it to 1 and then 2. Arrays compare
  // in order: Poker has to stand before Zoo although Zoo was in the list first.
  EXPECT_EQ(nlohmann::json::parse(ReadText(listFile)),
            nlohmann::json::parse(R"({"app_version":"1.0.0","res_version":"1.3.0","logserver":"https://log.invalid/",
                "publish_sequence":2,
                "games":[{"name":"Poker","res_version":"0.9.0"},{"name":"Zoo","res_version":"3"}]})"));

  testing::WriteFile(listFile, "not json");
  EXPECT_FALSE(RunBuild(options));
  EXPECT_EQ(ReadText(listFile), "not json");  // never replaced by a list that lost its content
}

// Builds equal content twice, from different folders and in a different module order, and compares
// whole output trees. A path, a time or an iteration order that leaked into a file would show
// here.
TEST(PackBuild, OutputIsByteIdenticalForTheSameInputs) {
  const fs::path dir = testing::TestDir();
  auto key = SigningKey::Generate();
  ASSERT_TRUE(key);
  // Both builds sign with this one key. Ed25519 signatures are deterministic, so signed files can
  // be compared byte for byte too.
  testing::WriteFile(dir / "k.key", key->PrivatePem());
  for (auto compression : {platform::Compression::Zstd, platform::Compression::None}) {
    // The second copy of the content sits elsewhere and is built in the other module order.
    auto first = testing::MakeContent(dir / "a");
    auto second = testing::MakeContent(dir / "b" / "deeper");
    const std::string round = compression == platform::Compression::Zstd ? "zstd" : "none";
    // Each compression has its own output folders; otherwise the second round would publish the
    // same versions over the first.
    const fs::path outA = dir / "outA" / round, outB = dir / "outB" / round;
    BuildOptions a = Options(first, outA), b = Options(second, outB);
    a.compression = b.compression = compression;
    a.signingKey = b.signingKey = dir / "k.key";
    // The first build names no modules and takes the order the scan gives; this one names them in
    // an order of its own.
    b.modules = {"Poker", "Hall"};
    ASSERT_TRUE(RunBuild(a));
    ASSERT_TRUE(RunBuild(b));
    // Files are keyed by their path below the output root, which lets trees in different places be
    // compared.
    auto filesA = testing::FilesBelow(outA), filesB = testing::FilesBelow(outB);
    // The release history records when each build published.
    EXPECT_EQ(filesA.erase("server/release/history_android_1.0.0.json"), 1u);
    // Erasing returns the number of entries removed, so expecting 1 also checks that each build
    // wrote a history.
    EXPECT_EQ(filesB.erase("server/release/history_android_1.0.0.json"), 1u);
    // Both module folders, both server folders, the list, 3 signatures under both names.
    EXPECT_EQ(filesA.size(), 35u);
    // Two trees lacking the same file would be equal as well; the count above rules that out.
    EXPECT_TRUE(filesA == filesB);
  }
}

// A build writes format 1, which every shell reads, unless it asks for format 2: then a large
// compressed asset is cut into frames; every other bundle is format 1 either way.
TEST(PackBuild, BundleFormatOneKeepsLargeAssetsInOneFrame) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  std::string table;
  // Adds rows until the table reaches 5 MiB (5 << 20 = 5242880 bytes). The row numbers run from 0
  // to 9972 and then start over.
  for (int i = 0; table.size() < (5u << 20); ++i) table += "row " + std::to_string(i % 9973) + "\n";
  testing::WriteFile(tree.module("Hall") / "Data/table.txt", table);
  // The empty optional leaves the option at its default and so tests what a build does unasked;
  // the second round asks for the newer format explicitly.
  for (const std::optional<uint16_t> asked : {std::optional<uint16_t>(), std::optional(platform::bundle_format::kVersion)}) {
    const uint16_t format = asked.value_or(platform::bundle_format::kSingleFrameVersion);
    // The unasked round writes to "format0", which keeps its output apart from that of the other
    // round.
    const fs::path out = dir / ("format" + std::to_string(asked.value_or(0)));
    BuildOptions options = Options(tree, out);
    options.serverRoot.reset();
    options.modules = {"Hall"};
    if (asked) options.bundleFormat = *asked;
    ASSERT_TRUE(RunBuild(options));
    auto data = Bundle::ReadFile(out / "package/Hall_AB/hall/data.assetbundle");
    ASSERT_TRUE(data) << data.Error().ToString();
    EXPECT_EQ((*data)->FormatVersion(), format);
    // Compares two yes-or-no answers, so one line covers both rounds: several frames under the
    // newer format, and not more than one under the older.
    EXPECT_EQ((*data)->Find("Assets/AssetsPackage/Hall/Data/table.txt")->frames.size() > 1,
              format == platform::bundle_format::kVersion);
    // Cutting into frames must not show to a reader: the payload comes back whole in either
    // format.
    EXPECT_EQ(*(*data)->ReadPayload("Assets/AssetsPackage/Hall/Data/table.txt"), testing::Bytes(table));
    // The module's manifest and a small bundle stay at format 1 in both rounds, even when the
    // newer format was asked for.
    for (const char* other : {"Hall_AB", "hall/lua.assetbundle"}) {
      EXPECT_EQ((*Bundle::ReadFile(out / "package/Hall_AB" / other))->FormatVersion(), 1u) << other;
    }
  }
}

// Follows one key pair from its files through the signed manifest to the detached signatures, then
// checks that an unsigned rebuild clears up after itself.
TEST(PackBuild, SignedManifestVerifiesWithTheKeygenPublicKey) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  // The argument is a path without extension: content.key receives the private half and
  // content.pub the public one, in a folder that the call may have to create.
  auto hex = GenerateKeyFiles(dir / "keys/content");
  ASSERT_TRUE(hex) << hex.Error().ToString();
  // Masking with all leaves the nine permission bits. Exactly read and write for the owner must
  // remain, so group and others have no access to the private key.
  EXPECT_EQ(fs::status(dir / "keys/content.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(GenerateKeyFiles(dir / "keys/content"));  // never replaces a key

  BuildOptions options = Options(tree, dir);
  options.signingKey = dir / "keys/content.key";
  ASSERT_TRUE(RunBuild(options));
  auto manifest = ReadManifest(dir / "package/Hall_AB/Hall_AB");
  ASSERT_TRUE(manifest);
  // The key is read back from the .pub file, so the test also covers the form in which keygen
  // writes it.
  auto publicKey = ReadPublicKey((dir / "keys/content.pub").string());
  ASSERT_TRUE(publicKey);
  EXPECT_TRUE(manifest->VerifySignature(*publicKey));
  auto otherKey = SigningKey::Generate();
  // Without this, a check that accepted every signature would pass the line above.
  EXPECT_FALSE(manifest->VerifySignature(otherKey->PublicKey()));
  // The signed manifest names what it was built for.
  EXPECT_EQ(manifest->ResVersion(), "1.2.0");
  EXPECT_EQ(manifest->AppVersion(), "1.0.0");
  // Poker's manifest names its own version, not the one Hall was built with.
  EXPECT_EQ(ReadManifest(dir / "server/Android/Poker/0.9.0/Poker_AB")->ResVersion(), "0.9.0");

  // The service's plain lists carry detached signatures of their path and bytes, under the name
  // the shell derives from those bytes and under the older "<file>.sig".
  for (const char* path : {"version/version_android_1.0.0.json", "Android/Hall/1.2.0/assetbundls_size.bytes",
                           "Android/Poker/0.9.0/assetbundls_size.bytes"}) {
    const auto file = ReadFileBytes(dir / "server" / path);
    ASSERT_TRUE(file) << path;
    // The name depends on the bytes of the list, so a changed list looks for its signature under a
    // different name and cannot be paired with the old one.
    const std::string named = platform::ContentNamedSignaturePath(path, *file);
    const std::string signature = ReadText(dir / "server" / named);
    EXPECT_TRUE(platform::VerifyDetachedSignature(*publicKey, path, *file, signature)) << named;
    // The path is part of what is signed: the same bytes with the same signature must fail under
    // another path, so one signed list cannot stand in for another.
    EXPECT_FALSE(platform::VerifyDetachedSignature(*publicKey, "version/other.json", *file, signature)) << path;
    EXPECT_EQ(ReadText(dir / "server" / (std::string(path) + ".sig")), signature) << path;
  }
  // An unsigned rebuild, when asked for, leaves no signature that no longer matches.
  options.signingKey.reset();
  // The server already holds a signed list, and a build without a key is refused over it unless
  // this is set.
  options.publishUnsigned = true;
  // The versions are the same as in the first build, and publishing over an existing version has
  // to be asked for.
  options.force = true;
  ASSERT_TRUE(RunBuild(options));
  EXPECT_FALSE(fs::exists(dir / "server/version/version_android_1.0.0.json.sig"));
  EXPECT_FALSE(fs::exists(dir / "server/Android/Hall/1.2.0/assetbundls_size.bytes.sig"));
}

// Builds twice with a folder of content removed in between, and looks for leftovers of the first
// build in the package and on the server.
TEST(PackBuild, RebuildLeavesNoStaleBundles) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  BuildOptions options = Options(tree, dir);
  ASSERT_TRUE(RunBuild(options));
  // Removing the folder takes away the only sound, and with it the bundle
  // hall/sound/click_wav.assetbundle.
  fs::remove_all(tree.module("Hall") / "Sound");
  options.resVersion = "1.3.0";
  options.force = true;  // Poker keeps its version
  ASSERT_TRUE(RunBuild(options));
  // The package has one folder per module whatever the version, so the second build has to clear
  // out what the first left there. The server has one folder per version, so 1.3.0 starts without
  // the sound and 1.2.0 keeps it.
  EXPECT_FALSE(fs::exists(dir / "package/Hall_AB/hall/sound"));
  EXPECT_FALSE(fs::exists(dir / "server/Android/Hall/1.3.0/hall/sound"));
  EXPECT_TRUE(fs::exists(dir / "server/Android/Hall/1.2.0/hall/sound/click_wav.assetbundle"));  // old version stays
  // Finished module folders are named like Hall_AB; an entry with a leading dot would be something
  // the build left behind.
  for (const auto& entry : fs::directory_iterator(dir / "package")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

// Each case breaks one thing in an otherwise good tree or set of options. The build has to fail,
// name the culprit, and leave no Hall folder in the package.
TEST(PackBuild, BadContentOrOptionsFailWithoutOutput) {
  struct Case {
    const char* what;
    // Receives both the tree and the options, so a case can spoil either one or, as with the bad
    // signing key, both together.
    std::function<void(testing::ContentTree&, BuildOptions&)> change;
    const char* message;  // part of the error text
  };
  const Case cases[] = {
      {"broken png", [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "UI/Common/Icon.png", "junk"); },
       "Icon.png"},
      {"prefab not valid JSON",
       [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "UI/Prefabs/Panel.prefab", "{\"name\": \"P\",\n  \"components\": [}\n"); },
       "Hall/UI/Prefabs/Panel.prefab:2:18: prefab is not valid JSON"},
      {"prefab not an object", [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "UI/Prefabs/Panel.prefab", "[]"); },
       "Panel.prefab"},
      {"comma in a file name", [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "Lua/a,b.lua.bytes", "x"); },
       "a,b.lua.bytes"},
      {"bad rules", [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "pack.rules", "UI sideways\n"); },
       "line 1"},
      {"missing module", [](auto&, auto& o) { o.modules = {"Nope"}; }, "Nope"},
      {"unsafe module name", [](auto&, auto& o) { o.modules = {"../Hall"}; }, "module name"},
      {"unsafe version", [](auto&, auto& o) { o.resVersion = "../../etc"; }, "resource version"},
      {"no version", [](auto&, auto& o) { o.resVersion = ""; }, "resource version"},
      {"no app version", [](auto&, auto& o) { o.appVersion = ""; }, "application version"},
      {"no output", [](auto&, auto& o) { o.packageRoot.reset(); o.serverRoot.reset(); }, "--out"},
      {"bad signing key", [](auto& t, auto& o) { testing::WriteFile(t.assets / "k.key", "junk"); o.signingKey = t.assets / "k.key"; },
       "k.key"},
      {"script syntax error",
       [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "Lua/Bad.lua.bytes", "local x = 1\nfunction f(\nend\n"); },
       "script does not compile: Hall/Lua/Bad.lua.bytes:3:"},
      {"unreachable script that does not compile",
       [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "UI/tool.lua", "x ="); },
       "Hall/UI/tool.lua:1:"},
      {"precompiled script",
       [](auto& t, auto&) { testing::WriteFile(t.module("Hall") / "Lua/Pre.lua.bytes", "\x1bLua\x54\x00"); },
       "Hall/Lua/Pre.lua.bytes"},
  };
  for (const Case& c : cases) {
    // Every case needs a clean tree: a bad file left by an earlier case could cause the failure
    // instead of the intended fault.
    const fs::path dir = testing::TestDir();
    auto tree = testing::MakeContent(dir);
    BuildOptions options = Options(tree, dir);
    c.change(tree, options);
    auto report = RunBuild(options);
    ASSERT_FALSE(report) << c.what;
    EXPECT_NE(report.Error().message.find(c.message), std::string::npos) << c.what << ": " << report.Error().message;
    EXPECT_FALSE(fs::exists(dir / "package/Hall_AB")) << c.what;
  }
}

// These scripts compile, so the build succeeds and reports them as warnings. A second build with a
// key shows that the signing warning goes away.
TEST(PackBuild, ScriptsTheLoaderCannotReachAndUnsignedBuildsAreWarnedAbout) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const fs::path hall = tree.module("Hall");
  testing::WriteFile(hall / "Lua/Broken.lua", "return 1\n");           // no .bytes
  // A dot in a required name separates folders, so a require of "Rules.v2" looks for v2 inside a
  // folder Rules and does not find this file.
  testing::WriteFile(hall / "Lua/Rules.v2.lua.bytes", "return 2\n");   // require reads a folder
  testing::WriteFile(hall / "UI/Helper.lua.bytes", "return 3\n");      // outside Lua/
  BuildOptions options = Options(tree, dir);
  auto report = RunBuild(options);
  ASSERT_TRUE(report) << report.Error().ToString();
  // Tells whether any warning contains the text. It looks at the first report, not at the signed
  // one made later.
  auto warned = [&](const std::string& part) {
    return std::any_of(report->warnings.begin(), report->warnings.end(),
                       [&](const std::string& w) { return w.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(warned("Hall/Lua/Broken.lua can never be required: the module loader reads only "
                     "files ending in \".lua.bytes\""));
  EXPECT_TRUE(warned("Hall/Lua/Rules.v2.lua.bytes can never be required"));
  EXPECT_TRUE(warned("Hall/UI/Helper.lua.bytes can never be required: it lies outside Hall/Lua/"));
  // A script in a subfolder of Lua can be reached, so it must not be warned about.
  EXPECT_FALSE(warned("Hall/Lua/Common/Main.lua.bytes"));
  EXPECT_TRUE(warned("not signed"));

  // Only the path is set here; the key file is written two lines below, before the build reads it.
  options.signingKey = dir / "keys/content.key";
  options.force = true;  // the same version again, signed this time
  ASSERT_TRUE(GenerateKeyFiles((dir / "keys/content").string()));
  auto signedReport = RunBuild(options);
  ASSERT_TRUE(signedReport) << signedReport.Error().ToString();
  for (const std::string& warning : signedReport->warnings) {
    EXPECT_EQ(warning.find("not signed"), std::string::npos) << warning;
  }
}

// Faulty components give warnings, not errors: the build still succeeds, and each warning points
// at the place in the prefab's source text.
TEST(PackBuild, PrefabComponentsAreCheckedAgainstTheShellsRecordsWithTheirPositions) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  testing::WriteFile(tree.module("Hall") / "UI/Prefabs/Card.prefab", R"({"name": "Card",
  "components": [{"type": "LayoutRect", "sizeDelta": [40, 20]},
    {"type": "PictureWidget", "texture": "Hall/UI/Common/Icon.png"},
    {"type": "TextWidget", "fontSize": "big", "horizontalAlignment": "middle"},
    {"type": "Sparkle"}],
  "children": [{"name": "List", "components": [{"type": "TableView"}, {"type": "LuaInteract"}]}]}
)");
  auto report = RunBuild(Options(tree, dir));
  ASSERT_TRUE(report) << report.Error().ToString();
  std::vector<std::string> found;
  for (const std::string& warning : report->warnings) {
    // Leaves out warnings that are not about this prefab, such as the one for the unsigned build.
    if (warning.starts_with("Hall/UI/Prefabs/Card.prefab:")) found.push_back(warning);
  }
  // The match is on the complete set, in any order. So it also shows that LayoutRect and the two
  // components of the nested child, which are not listed, draw no warning.
  EXPECT_THAT(found, ::testing::UnorderedElementsAre(
      "Hall/UI/Prefabs/Card.prefab:3:31: PictureWidget has no property 'texture' (its properties: colour, "
      "blocksPointer, material, sprite)",
      "Hall/UI/Prefabs/Card.prefab:4:28: TextWidget.fontSize: a string where integer is expected",
      "Hall/UI/Prefabs/Card.prefab:4:47: TextWidget.horizontalAlignment: a string where one of left, centre, "
      "right is expected",
      "Hall/UI/Prefabs/Card.prefab:5:6: unknown component type 'Sparkle'"));
}

}  // namespace
}  // namespace quill::pack
