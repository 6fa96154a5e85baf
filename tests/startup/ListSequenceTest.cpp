// The publish sequences a device keeps for its server lists (list_sequence.json in the persistent
// root): which verified list is an older copy, per list, across starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/Engine.h"
#include "foundation/BackgroundWriterRecords.h"
#include "startup/ListSequence.h"
#include "support/LogCapture.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ListSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QUILL_TEST_TMP");
    persistent = fs::path(tmp != nullptr ? tmp : "/tmp/quill-test") / "ListSequenceTest" /
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(persistent);
    platform::Paths paths;
    paths.persistentRoot = persistent;
    engine = std::make_unique<platform::Engine>(nullptr, paths);
  }
  // The record once its writes are on disk.
  json Record() const {
    DurableRecords::Drain();
    std::ifstream in(persistent / ListSequence::kFileName);
    return json::parse(in, nullptr, false);
  }

  fs::path persistent;
  std::unique_ptr<platform::Engine> engine;
};

TEST_F(ListSequenceTest, OnlyAListBelowTheNewestVerifiedOfTheSameListIsAnOlderCopy) {
  const std::string a = "version/version_android_1.0.0.json";
  const std::string b = "version/version_android_1.1.0.json";
  const struct {
    const std::string& path;
    json list;
    bool older;
  } steps[] = {
      {a, {{"publish_sequence", 3}}, false},
      {a, {{"publish_sequence", 2}}, true},
      {a, {{"publish_sequence", 3}}, false},    // the same publish again
      {a, json::object(), false},               // from a publisher before numbering
      {a, {{"publish_sequence", "9"}}, false},  // no number: used, and not remembered
      {a, {{"publish_sequence", -4}}, false},
      {b, {{"publish_sequence", 1}}, false},    // each list counts on its own
      {a, {{"publish_sequence", 5}}, false},
      {a, {{"publish_sequence", 4}}, true},
      {b, {{"publish_sequence", 1}}, false},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(ListSequence::IsOlderThanVerified(step.path, step.list), step.older) << step.path << " " << step.list;
  }
  EXPECT_EQ(Record(), (json{{a, 5}, {b, 1}}));
}

TEST_F(ListSequenceTest, ARecordThatCannotBeReadIsStartedAnew) {
  const std::string a = "version/version_android_1.0.0.json";
  fs::create_directories(persistent);
  std::ofstream(persistent / ListSequence::kFileName) << "{\"version/version_android_1.0.0.json\": 7";
  testing::LogCapture log;
  EXPECT_FALSE(ListSequence::IsOlderThanVerified(a, {{"publish_sequence", 2}}));
  EXPECT_EQ(log.Count(platform::LogType::Warning, "starting a new one"), 1u);
  EXPECT_EQ(Record(), (json{{a, 2}}));
  EXPECT_TRUE(ListSequence::IsOlderThanVerified(a, {{"publish_sequence", 1}}));
}

}  // namespace
}  // namespace quill
