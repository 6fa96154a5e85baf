// Files written on one processor are read on the other: this build's quill-pack and the other
// processor's (QUILL_OTHER_PACK_EXE, a cross build's build-machine programs) pack the same demo
// into the same files, and each processor's shell updates from the other one's server folder to
// the same run and the same device files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "app/QuillProcess.h"
#include "platform_bundle/Fixtures.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Has;
using testing::Quoted;
using testing::Ran;
using testing::Serve;
using testing::Shell;
using testing::Text;

struct Processor {
  const char* name;
  const char* folder;  // of its packs, under the test's root
  std::string quill;
  std::string pack;
};

const Processor kThis{"this processor", "this", QUILL_EXE, QUILL_PACK_EXE};
const Processor kOther{"the other processor", "other", QUILL_OTHER_EXE, QUILL_OTHER_PACK_EXE};

// Every regular file under `folder` by its path below it.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = Text(entry.path());
  }
  return files;
}

// The paths whose bytes differ between `a` and `b`, or that only one of them holds.
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : a) {
    const auto it = b.find(path);
    if (it == b.end() || it->second != bytes) paths.push_back(path);
  }
  for (const auto& [path, bytes] : b) {
    if (!a.contains(path)) paths.push_back(path);
  }
  return paths;
}

// The release history records when each step was taken; everything else in it must match.
std::string WithoutTimes(const std::string& history) {
  nlohmann::json steps = nlohmann::json::parse(history, nullptr, false);
  if (!steps.is_array()) return history;
  for (auto& step : steps) {
    if (step.is_object()) step.erase("time");
  }
  return steps.dump();
}

class CrossProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_TRUE(testing::LayOutDemoSources(root));  // one key for both packers
    PackWith(kThis);
    PackWith(kOther);
  }

  // root/<processor>/{package,server}: 1.0.0 packaged and published, then 1.0.1 published with
  // patches from 1.0.0, all signed.
  void PackWith(const Processor& processor) {
    const fs::path out = root / processor.folder;
    const std::string common = " --app-version 1.0.0 --sign " + Quoted(root / "demo.key") + " --server-root " +
                               Quoted(out / "server");
    const Ran first = Shell(processor.pack + " build --assets " + Quoted(root / "v1") + " --out " +
                            Quoted(out / "package") + " --res-version 1.0.0 --channel Default" + common);
    ASSERT_EQ(first.status, 0) << processor.name << "\n" << first.output;
    const Ran second = Shell(processor.pack + " build --assets " + Quoted(root / "v2") + " --res-version 1.0.1" + common);
    ASSERT_EQ(second.status, 0) << processor.name << "\n" << second.output;
    ASSERT_TRUE(Has(second, "patches from 1.0.0")) << second.output;
  }

  // `shell` serves and runs what `packer` packed, from root/run (the same paths for every pair), on
  // the virtual clock. The outcome leaves out what differs from one run to the next on any
  // processor: the service's port; the wall-clock stamps of the log lines; the launch screen's
  // frames and the virtual time the update took, which count the frames drawn while the download
  // ran on the real clock; the device's random identity (printed, and kept with the analytics
  // events under sdk/ and native/); and the settings store, a database whose pages lie as they
  // were written.
  struct Outcome {
    std::string output;
    std::map<std::string, std::string> device;
  };
  Outcome RunPackedBy(const Processor& packer, const Processor& shell) {
    const fs::path run = root / "run";
    fs::remove_all(run);
    fs::create_directories(run);
    fs::copy(root / packer.folder, run, fs::copy_options::recursive);
    std::string key;
    std::ifstream(root / "demo.pub") >> key;
    std::ofstream(run / "package/build_settings.json", std::ios::binary | std::ios::trunc)
        << R"({"update": {"manifestPublicKey": ")" << key << R"("}})";
    Outcome outcome;
    Serve serve(run / "server", {}, shell.quill);
    EXPECT_GT(serve.Port(), 0) << shell.name;
    const Ran ran = Shell(shell.quill + " run --packaged-root " + Quoted(run / "package") + " --persistent-root " +
                          Quoted(run / "persistent") + " --cache " + Quoted(run / "cache") +
                          " --update-root http://127.0.0.1:" + std::to_string(serve.Port()) +
                          "/ --network-dialog quit --virtual-clock --seconds 60");
    EXPECT_EQ(ran.status, 0) << shell.name << " on the files of " << packer.name << "\n" << ran.output;
    const std::regex stamp("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d -- ");
    const std::regex launchScreen("^(----|Quill demo - checking for updates|\\.|\\[[#.]+\\] \\d+%)$");
    const std::regex varying("127\\.0\\.0\\.1:" + std::to_string(serve.Port()) +
                             "|DeviceID = [0-9a-f]+|use [0-9.]+ s|LastTime=[0-9.]+");
    std::istringstream lines(ran.output);
    for (std::string line; std::getline(lines, line);) {
      line = std::regex_replace(line, stamp, "");
      if (!std::regex_match(line, launchScreen)) outcome.output += std::regex_replace(line, varying, "*") + "\n";
    }
    for (auto& [path, bytes] : Files(run / "persistent")) {
      const bool random = path.starts_with("sdk/") || path.starts_with("native/") ||
                          path.starts_with("settings.sqlite3");
      if (!random) outcome.device[path] = std::move(bytes);
    }
    return outcome;
  }

  fs::path root;
};

TEST_F(CrossProcessorTest, BothPackersWriteTheSameBundlesManifestsPatchesAndSignatures) {
  auto ours = Files(root / "this");
  auto theirs = Files(root / "other");
  size_t patches = 0, signatures = 0;
  for (auto& [path, bytes] : ours) {
    if (path.find("release/history_") != std::string::npos) {
      bytes = WithoutTimes(bytes);
      if (theirs.contains(path)) theirs[path] = WithoutTimes(theirs[path]);
    }
    patches += path.ends_with(".patch");
    signatures += path.ends_with(".sig");
  }
  EXPECT_EQ(Differing(ours, theirs), std::vector<std::string>());
  // What the comparison covered: the 1.0.1 patches and the detached signatures among the files.
  EXPECT_GT(patches, 0u);
  EXPECT_GT(signatures, 0u);
}

TEST_F(CrossProcessorTest, EachShellUpdatesFromTheOtherProcessorsFilesAsFromItsOwn) {
  const Outcome mine = RunPackedBy(kThis, kThis);
  ASSERT_TRUE(Has({0, mine.output}, "Hall.GameMain: content 1.0.1 is running")) << mine.output;
  ASSERT_FALSE(mine.device.empty());
  for (const auto& [packer, shell] : {std::pair{kOther, kThis}, std::pair{kThis, kOther}}) {
    SCOPED_TRACE(std::string(shell.name) + " on the files of " + packer.name);
    const Outcome crossed = RunPackedBy(packer, shell);
    EXPECT_EQ(crossed.output, mine.output);
    EXPECT_EQ(Differing(crossed.device, mine.device), std::vector<std::string>());
  }
}

}  // namespace
}  // namespace quill
