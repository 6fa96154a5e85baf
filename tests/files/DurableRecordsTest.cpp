// Small records written off the calling thread: one after another in the order they were made, so
// the last one made is the one on disk; the caller reads its own writes at once; a step queued
// after them finds them on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/Scratch.h"
#include "foundation/BackgroundWriterRecords.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using testing::Contents;

TEST(DurableRecordsTest, WritesLandInTheirOrderAndTheCallerReadsItsOwnAtOnce) {
  const fs::path dir = testing::ScratchFolder();
  const std::string record = (dir / "records/launch_record.json").string();
  for (int i = 0; i < 100; ++i) {
    DurableRecords::Write(record, std::to_string(i));
    EXPECT_EQ(DurableRecords::Read(record), std::to_string(i));
  }
  std::string seen;
  const auto after = DurableRecords::Then([&] {
    seen = Contents(record);
    return std::string();
  });
  DurableRecords::Drain();
  ASSERT_TRUE(after->IsDone());
  EXPECT_EQ(seen, "99");
  EXPECT_EQ(Contents(record), "99");
  EXPECT_EQ(DurableRecords::Read(record), "99");
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
}

TEST(DurableRecordsTest, AWriteThatFailsTellsWhyAndTheFileKeepsWhatItHeld) {
  const fs::path dir = testing::ScratchFolder();
  testing::Put(dir / "file", "a file, not a folder");
  const auto failed = DurableRecords::Write((dir / "file/record.json").string(), "new");
  DurableRecords::Drain();
  ASSERT_TRUE(failed->IsDone());
  EXPECT_NE(failed->Error(), "");
  EXPECT_EQ(DurableRecords::Read((dir / "file/record.json").string()), std::nullopt);
  EXPECT_EQ(Contents(dir / "file"), "a file, not a folder");
}

}  // namespace
}  // namespace quill
