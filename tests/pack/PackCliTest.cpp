// The quill-pack command line: argument errors, and the real executable end to end.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "pack/PackBuild.h"
#include "pack/PackCli.h"
#include "pack/PackFixture.h"
#include "platform_bundle/Fixtures.h"

namespace quill::pack {
namespace {

namespace fs = std::filesystem;

// Exit code 2 stands for a command line that cannot be carried out as written; the other tests
// expect 1 when the command was understood but the work failed.
TEST(PackCli, UsageErrorsExitWithTwoAndNameTheFault) {
  const fs::path dir = testing::TestDir();
  const std::string d = dir.string();
  // A file that exists, so the inspect cases using it get past the check of the path and fail on
  // the argument after it.
  testing::WriteFile(dir / "file", "x");
  struct Case {
    std::vector<std::string> args;
    std::string named;  // part of the message
  };
  // Most cases pass the existing test folder as --assets, so that the option under test is the
  // only thing wrong. The message has to name the option or value at fault, not merely report an
  // error.
  const std::vector<Case> cases = {
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"build"}, "--assets is required"},
      {{"build", "--assets", d, "--colour", "red"}, "unknown option --colour"},
      {{"build", "--assets", d, "--compress", "lzma"}, "--compress"},
      {{"build", "--assets", d, "--out", "a", "--out", "b"}, "--out"},
      {{"build", "--assets", d, "--module-version", "Poker"}, "NAME=VERSION, not 'Poker'"},
      {{"build", "--assets"}, "--assets"},  // option without a value
      {{"build", "--assets", d + "/missing"}, "missing"},
      {{"build", "--assets", d, "--sign", d}, "--sign"},  // a folder is no key file
      {{"build", "--assets", d, "--verifying", "ftp://x"}, "not an http"},
      {{"keygen"}, "--out is required"},
      {{"inspect"}, "file is required"},
      {{"inspect", d}, "directory"},
      {{"inspect", d + "/file", "b"}, "unexpected argument 'b'"},
      {{"inspect", d + "/file", "--public-key", "not-hex-and-no-such-file"}, "not-hex"},
      {{"release", "--server-root", d, "--app-version", "1.0.0"}, "A subcommand is required"},
      {{"release", "promote", "1.0.1", "--percent", "0", "--server-root", d, "--app-version", "1.0.0"}, "--percent"},
      {{"verify", "--package", d}, "--server is required"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPackCommand(c.args, out, err), 2) << c.args[0] << " " << err.str();
    EXPECT_NE(err.str().find(c.named), std::string::npos) << err.str();
  }
}

// Asking for help is no error: the text goes to stdout, stderr stays empty and the exit code is 0.
TEST(PackCli, HelpAndVersionGoToStdoutAndSucceed) {
  // The first entry is an empty command line, which has to behave like --help.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--help"}, {"build", "--help"}, {"keygen", "-h"},
        {"inspect", "--help"}}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPackCommand(args, out, err), 0);
    EXPECT_NE(out.str().find("Usage: quill-pack"), std::string::npos) << out.str();
    EXPECT_EQ(err.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(RunPackCommand({"--version"}, out, err), 0);
  EXPECT_NE(out.str().find("bundle format 2, manifest format 1"), std::string::npos) << out.str();
}

// Runs the installed executable through the shell; returns its exit code and stdout.
std::pair<int, std::string> RunPack(const std::string& arguments) {
  // A pipe opened for reading carries stdout only, so stderr is merged into it; that is why the
  // tests below find error messages in the same string. The shell splits the arguments, so paths
  // in them must not contain spaces.
  std::string command = std::string(QUILL_PACK_EXE) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  // This is a wait status, not yet the exit code, which has to be extracted from it.
  int status = pclose(pipe);
  // A process ended by a signal has no exit code. It is reported as -1, which none of the tests
  // expects, so a crash fails them.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// One pass through the installed program: make a key, build signed, inspect the results, then
// inspect with the wrong key and with a damaged file.
TEST(PackCli, ExecutableBuildsSignsAndInspects) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const std::string d = dir.string();
  // The --out value is a path without extension; the later commands use k.key for signing and
  // k.pub for checking.
  auto [keygenCode, keygenOut] = RunPack("keygen --out " + d + "/keys/k");
  ASSERT_EQ(keygenCode, 0) << keygenOut;
  auto [buildCode, buildOut] = RunPack("build --assets " + tree.assets.string() + " --out " + d + "/pkg --server-root " +
                                   d + "/srv --res-version 2.0.0 --app-version 1.0.0 --sign " + d + "/keys/k.key");
  ASSERT_EQ(buildCode, 0) << buildOut;
  // The six are the bundles listed in the manifest. The manifest file, itself a bundle, is not
  // counted.
  EXPECT_NE(buildOut.find("Hall 2.0.0: 6 bundles, signed"), std::string::npos) << buildOut;

  auto [okCode, okOut] = RunPack("inspect " + d + "/pkg/Hall_AB/Hall_AB --public-key " + d + "/keys/k.pub");
  EXPECT_EQ(okCode, 0) << okOut;
  EXPECT_NE(okOut.find("signature ed25519 (verified)"), std::string::npos) << okOut;
  EXPECT_NE(okOut.find("dependencies hall/sound/click_wav.assetbundle, hall/ui/common.assetbundle"),
            std::string::npos) << okOut;

  auto [bundleCode, bundleOut] = RunPack("inspect " + d + "/pkg/Hall_AB/hall/ui/common.assetbundle");
  EXPECT_EQ(bundleCode, 0) << bundleOut;
  EXPECT_NE(bundleOut.find("texture none"), std::string::npos) << bundleOut;

  // A second, well-formed pair that signed nothing, so the failure below comes from the signature
  // and not from an unreadable key.
  ASSERT_EQ(RunPack("keygen --out " + d + "/keys/other").first, 0);
  auto [wrongCode, wrongOut] = RunPack("inspect " + d + "/pkg/Hall_AB/Hall_AB --public-key " + d + "/keys/other.pub");
  EXPECT_EQ(wrongCode, 1) << wrongOut;
  EXPECT_NE(wrongOut.find("FAILED"), std::string::npos) << wrongOut;

  auto manifest = testing::ReadFile(dir / "pkg/Hall_AB/Hall_AB");
  // A single missing byte at the end is enough: the reader has to notice that the file is too
  // short instead of showing what it can still decode.
  manifest.resize(manifest.size() - 1);
  testing::WriteFile(dir / "cut", manifest);
  auto [cutCode, cutOut] = RunPack("inspect " + d + "/cut");
  EXPECT_EQ(cutCode, 1) << cutOut;
  EXPECT_NE(cutOut.find("Truncated"), std::string::npos) << cutOut;
}

// A staged version promoted to a share of the devices, checked by verify, all from the command
// line with the options before or after the release subcommand's own words.
TEST(PackCli, ExecutableStagesPromotesAndVerifies) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  const std::string d = dir.string();
  auto [keygenCode, keygenOut] = RunPack("keygen --out " + d + "/keys/k");
  ASSERT_EQ(keygenCode, 0) << keygenOut;
  // The prefix "public key " is 11 characters long, and the 64 after it are the key in hex.
  const std::string hex = keygenOut.substr(keygenOut.find("public key ") + 11, 64);
  // Puts the public half of the key into the package's settings ahead of the build, spliced in
  // between two raw string pieces.
  testing::WriteFile(dir / "pkg/build_settings.json", R"({"update": {"manifestPublicKey": ")" + hex + R"("}})");
  // Starts with a space and leaves out the version and the --out option, so each build can append
  // it and add its own.
  const std::string common = " --assets " + tree.assets.string() + " --server-root " + d +
                             "/srv --app-version 1.0.0 --module Hall --sign " + d + "/keys/k.key";
  ASSERT_EQ(RunPack("build --out " + d + "/pkg --res-version 2.0.0" + common).first, 0);
  // A staged version reaches the server without being published, which is why the list further
  // down still shows 2.0.0 as published.
  ASSERT_EQ(RunPack("build --stage --res-version 2.0.1" + common).first, 0);
  const std::string where = " --server-root " + d + "/srv --app-version 1.0.0";
  // Here the release options follow the subcommand's words; the list call below puts them in
  // front, and both orders have to work.
  auto [promoteCode, promoteOut] = RunPack("release promote 2.0.1 --percent 10" + where + " --sign " + d + "/keys/k.key");
  EXPECT_EQ(promoteCode, 0) << promoteOut;
  auto [listCode, listOut] = RunPack("release" + where + " list");
  EXPECT_EQ(listCode, 0) << listOut;
  EXPECT_NE(listOut.find("published: 2.0.0"), std::string::npos) << listOut;
  EXPECT_NE(listOut.find("rollout:   2.0.1 at 10 %"), std::string::npos) << listOut;
  auto [verifyCode, verifyOut] = RunPack("verify --package " + d + "/pkg --server " + d + "/srv");
  EXPECT_EQ(verifyCode, 0) << verifyOut;
  EXPECT_NE(verifyOut.find("ok    server 2.0.1:"), std::string::npos) << verifyOut;
  // Halting changes the signed list, so without the key it must be refused with exit code 1 and a
  // hint at the missing option.
  auto [haltCode, haltOut] = RunPack("release halt" + where);
  EXPECT_EQ(haltCode, 1) << haltOut;
  EXPECT_NE(haltOut.find("give --sign KEY"), std::string::npos) << haltOut;

  // A build over the signed list during the rollout: refused without the key, and without saying
  // what becomes of the rollout; carried when asked.
  const std::string unsignedBuild = " --assets " + tree.assets.string() + " --server-root " + d +
                                    "/srv --app-version 1.0.0 --module Hall --res-version 2.0.2";
  auto [unsignedCode, unsignedOut] = RunPack("build" + unsignedBuild);
  EXPECT_EQ(unsignedCode, 1) << unsignedOut;
  EXPECT_NE(unsignedOut.find("give --sign KEY, or --unsigned"), std::string::npos) << unsignedOut;
  // With the key given, the open question about the rollout is what stops the build.
  auto [plainCode, plainOut] = RunPack("build --res-version 2.0.2" + common);
  EXPECT_EQ(plainCode, 1) << plainOut;
  EXPECT_NE(plainOut.find("give --rollout end"), std::string::npos) << plainOut;
  ASSERT_EQ(RunPack("build --rollout carry --res-version 2.0.2" + common).first, 0);
  // The carried rollout keeps its share and moves on to the new version: 2.0.1 at 10 % has become
  // 2.0.2 at 10 %.
  EXPECT_NE(RunPack("release" + where + " list").second.find("rollout:   2.0.2 at 10 %"), std::string::npos);
}

// Builds once in the test process, then points inspect at each kind of output file, at damaged
// ones, and at single assets.
TEST(PackCli, InspectReadsEveryFileKindItWritesAndDumpsByAssetPath) {
  const fs::path dir = testing::TestDir();
  auto tree = testing::MakeContent(dir);
  // Filled in by hand, with no version for Poker and no channel. That is why Poker is expected
  // below at 1.2.0, the common version, and the channel stamp reads "Default".
  BuildOptions options;
  options.assetsRoot = tree.assets;
  options.packageRoot = dir / "pkg";
  options.serverRoot = dir / "srv";
  options.resVersion = "1.2.0";
  options.appVersion = "1.0.0";
  ASSERT_TRUE(RunBuild(options));
  const fs::path hall = dir / "pkg/Hall_AB";
  struct Case {
    fs::path file;
    std::string shows;
  };
  // The server list appears twice because each case holds one expected text. The last one spans a
  // line break, so it also fixes that the signature is shown right after the sequence number.
  const std::vector<Case> cases = {
      {hall / "Hall_AB", "module Hall, resources 1.2.0"},
      {hall / "hall/assetsmap_bytes.assetbundle", "Hall/UI/Common/Icon.png  in hall/ui/common.assetbundle"},
      {hall / "assetbundls_size.bytes", "bundles, "},
      {hall / "res_version.bytes", "stamp \"1.2.0\""},
      {hall / "channel_name.bytes", "stamp \"Default\""},
      {dir / "srv/version/version_android_1.0.0.json", "game Poker 1.2.0"},
      {dir / "srv/version/version_android_1.0.0.json", "publish_sequence 1\n  signature version_android_1.0.0."},
  };
  for (const Case& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPackCommand({"inspect", c.file.string()}, out, err), 0) << c.file << err.str();
    EXPECT_NE(out.str().find(c.shows), std::string::npos) << c.file << "\n" << out.str();
  }

  // Files the shell would misread are reported, not described as fine.
  testing::WriteFile(dir / "bad/res_version.bytes", "1.2.0\n");
  // The first line is well formed and the second has no comma and size, so the whole file has to
  // be checked and not just its beginning. The stamp above differs from a good one only by its
  // line end.
  testing::WriteFile(dir / "bad/assetbundls_size.bytes", "hall/lua.assetbundle,12\nno size\n");
  testing::WriteFile(dir / "bad/notes.txt", "hello");
  for (const char* name : {"res_version.bytes", "assetbundls_size.bytes", "notes.txt"}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPackCommand({"inspect", (dir / "bad" / name).string()}, out, err), 1) << name;
    EXPECT_FALSE(err.str().empty()) << name;
  }

  // --dump takes the asset path scripts use, from the module's manifest bundle or its own bundle.
  const auto icon = testing::ReadFile(tree.module("Hall") / "UI/Common/Icon.png");
  // The module's manifest bundle does not hold the icon, so inspect has to find the bundle that
  // does; the second file is that bundle, where the asset is read directly.
  for (const fs::path& file : {hall / "Hall_AB", hall / "hall/ui/common.assetbundle"}) {
    std::ostringstream out, err;
    EXPECT_EQ(RunPackCommand({"inspect", file.string(), "--dump", "Hall/UI/Common/Icon.png"}, out, err), 0)
        << err.str();
    // The output must be the asset's bytes and nothing else, without heading or final line end, so
    // that it can be redirected into a file.
    EXPECT_EQ(out.str(), std::string(icon.begin(), icon.end())) << file;
  }
  std::ostringstream out, err;
  // An asset that does not exist gives exit code 1, and the message repeats the path as it was
  // typed.
  EXPECT_EQ(RunPackCommand({"inspect", (hall / "Hall_AB").string(), "--dump", "Hall/Nope.png"}, out, err), 1);
  EXPECT_NE(err.str().find("no asset Hall/Nope.png"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace quill::pack
