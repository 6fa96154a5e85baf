// `quill-pack new` and the build settings `quill-pack build --out` writes into the package.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pack/PackCli.h"
#include "pack/PackFixture.h"
#include "platform_bundle/Fixtures.h"

namespace quill::pack {
namespace {

namespace fs = std::filesystem;

// Outcome of one run inside the test process. The two streams are kept apart so a test can tell
// progress text from warnings and errors.
struct Result {
  int code;
  std::string out, err;
};

// Calls the command's entry point directly, with string streams in place of stdout and stderr. The
// arguments start at the subcommand; no program name comes first.
Result Pack(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = RunPackCommand(args, out, err);
  return {code, out.str(), err.str()};
}

// A file that cannot be opened yields an empty string instead of a failure, so a missing file
// shows up only in the comparison or parse that follows.
std::string Text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(NewGame, WritesAGameThatBuildsWithItsSettingsAndNeverReplacesAFolder) {
  const fs::path dir = testing::TestDir();
  const fs::path game = dir / "game";
  const Result made = Pack({"new", game.string()});
  ASSERT_EQ(made.code, 0) << made.err;
  for (const char* file : {"Hall/Lua/GameMain.lua.bytes", "Hall/UI/Launch/Prefabs/UILaunch.prefab",
                           "Hall/UI/Common/Prefabs/UINetworkTip.prefab",
                           "Hall/UI/Common/Prefabs/UIDownloadTip.prefab", "Hall/Textures/logo.png",
                           "Hall/Sound/click.wav", "build_settings.json"}) {
    EXPECT_TRUE(fs::is_regular_file(game / file)) << file;
  }
  // A folder that is not empty is left alone.
  testing::WriteFile(game / "Hall/Lua/GameMain.lua.bytes", "-- mine");
  // The marker text written above is what proves the refusal: had the second run rewritten the
  // template before failing, "-- mine" would be gone even though the exit code is 1.
  const Result again = Pack({"new", game.string()});
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("exists and is not empty"), std::string::npos) << again.err;
  EXPECT_EQ(Text(game / "Hall/Lua/GameMain.lua.bytes"), "-- mine");
  // With the folder gone the same path is accepted again, and the build below works on the
  // untouched template instead of the marker script.
  fs::remove_all(game);
  ASSERT_EQ(Pack({"new", game.string()}).code, 0);

  // The module folders themselves are an authoring folder; the package gets the game's settings,
  // the --setting values and the signing key's public half.
  const Result key = Pack({"keygen", "--out", (dir / "game-key").string()});
  ASSERT_EQ(key.code, 0) << key.err;
  // The key is the last word keygen prints. Taking exactly 64 characters after the last space
  // gives the 32 key bytes in hex and drops the line end.
  const std::string hex = key.out.substr(key.out.rfind(' ') + 1, 64);
  // Base command for the good build and for each refused case below. It stays unchanged; every run
  // adds its options to a copy.
  const std::vector<std::string> build = {"build", "--assets", game.string(), "--out", (dir / "package").string(),
                                          "--res-version", "1.0.0", "--app-version", "1.0.0", "--sign",
                                          (dir / "game-key.key").string()};
  std::vector<std::string> withSettings = build;
  for (const char* s : {"--setting", "remoteConfig.url=http://127.0.0.1:8000/config.json", "--setting",
                        "launch.crashWindowSeconds=0"}) {
    withSettings.push_back(s);
  }
  const Result built = Pack(withSettings);
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_TRUE(fs::is_directory(dir / "package/Hall_AB"));
  const fs::path written = dir / "package/build_settings.json";
  const nlohmann::json settings = nlohmann::json::parse(Text(written));
  // Neither the command line nor a --setting value names this key, so the build has to derive it
  // from the private key given to --sign.
  EXPECT_EQ(settings["update"]["manifestPublicKey"], hex);
  EXPECT_EQ(settings["update"]["host"], "updates.example.com");  // from the game's file
  EXPECT_EQ(settings["remoteConfig"]["url"], "http://127.0.0.1:8000/config.json");
  // Compared as a number: a setting given as the text 0 has to arrive in the JSON as 0, while the
  // URL above stays a string.
  EXPECT_EQ(settings["launch"]["crashWindowSeconds"], 0);

  // Settings that are wrong stop the build before it writes anything.
  struct Case {
    std::string file;                  // the game's build_settings.json
    std::vector<std::string> extra;    // further options
    // Part of the error text that has to appear on stderr.
    std::string named;
  };
  // The first three cases have a bad file and no extra option, the last three a usable file and a
  // bad option. In the fifth, update.host is already the string "a", so there is no object to put
  // "name" into; in the last, the two dots enclose an empty key.
  const std::vector<Case> cases = {
      {"{\"update\": ", {}, "not valid JSON"},
      {"[1, 2]", {}, "not a JSON object"},
      {R"({"update": {"manifestPublicKey": "00"}})", {}, "not the public key of --sign"},
      {"{}", {"--setting", "noequals"}, "--setting wants KEY=VALUE"},
      {R"({"update": {"host": "a"}})", {"--setting", "update.host.name=b"}, "not an object"},
      {"{}", {"--setting", "update..host=b"}, "no dotted key"},
  };
  // Snapshot of the good build's settings. The refused builds aim at the same package folder, so
  // any early write would change this text.
  const std::string before = Text(written);
  for (const Case& c : cases) {
    // Rewritten for every case, so that none of them sees the broken settings of the one before.
    testing::WriteFile(game / "build_settings.json", c.file);
    std::vector<std::string> args = build;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Result refused = Pack(args);
    EXPECT_EQ(refused.code, 1) << c.file;
    EXPECT_NE(refused.err.find(c.named), std::string::npos) << c.file << "\n" << refused.err;
    EXPECT_EQ(Text(written), before) << c.file;
  }
}

// A build says what it does as it goes: each module's steps, each large bundle as it is packed;
// --verbose adds every bundle, --quiet keeps only warnings and errors.
TEST(NewGame, BuildsPrintTheirStepsAndQuietOrVerboseChooseHowMuch) {
  const fs::path dir = testing::TestDir();
  ASSERT_EQ(Pack({"new", (dir / "game").string()}).code, 0);
  // 1300 KiB is 1300 / 1024 = 1.27 MiB, printed below as 1.3 MiB. A run of one letter would shrink
  // to almost nothing when compressed, so the builds use --compress none to keep this bundle
  // large.
  testing::WriteFile(dir / "game/Hall/Texts/big.txt", std::string(1300 * 1024, 'x'));
  // Runs the same build at a chosen output level; an empty string stands for the default level.
  const auto build = [&](const char* level) {
    std::vector<std::string> args = {"build", "--assets", (dir / "game").string(), "--out", (dir / "package").string(),
                                     "--res-version", "1.0.0", "--app-version", "1.0.0", "--compress", "none"};
    // An empty level must be left out altogether, or it would be passed on as an extra, empty
    // argument.
    if (*level != 0) args.emplace_back(level);
    return Pack(args);
  };
  const Result normal = build("");
  ASSERT_EQ(normal.code, 0) << normal.err;
  // The file count covers what the new command puts into Hall as well as big.txt, so a change to
  // the template can call for another number here.
  for (const char* line : {"packing Hall: 9 files into ", "  packed hall/texts.assetbundle: 1.3 MiB (",
                           "writing Hall\n", "Hall 1.0.0: "}) {
    EXPECT_NE(normal.out.find(line), std::string::npos) << line << "\n" << normal.out;
  }
  EXPECT_EQ(normal.out.find("packed hall/lua.assetbundle"), std::string::npos) << "small bundles are detail";

  // The bundle that was absent from the normal output is the one looked for here, which shows that
  // the option makes the difference and not the content.
  const Result verbose = build("--verbose");
  EXPECT_NE(verbose.out.find("  packed hall/lua.assetbundle: "), std::string::npos) << verbose.out;

  const Result quiet = build("--quiet");
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  // Quiet means no progress at all on stdout, not merely less of it.
  EXPECT_EQ(quiet.out, "");
  // The command has no --sign, which is what provokes this warning; it has to survive --quiet.
  EXPECT_NE(quiet.err.find("warning: the manifests are not signed"), std::string::npos) << quiet.err;
}

}  // namespace
}  // namespace quill::pack
