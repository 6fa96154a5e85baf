// JSON from outside within its bounds: the size before the parse, the depth during it, and a value
// that passes can be written out again (whose code recurses once per level).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/BoundedJson.h"

namespace quill::platform {
namespace {

// Repeats the brackets on both sides of the inner text, so Nested(2, "1") gives [[1]]. The count
// must not be negative, because the cast to size_t would turn it into an enormous length.
std::string Nested(int levels, const std::string& inside = "") {
  return std::string(static_cast<size_t>(levels), '[') + inside + std::string(static_cast<size_t>(levels), ']');
}

TEST(BoundedJsonTest, RefusesPastTheSizeAndDepthWithTheReason) {
  // An object around 100000 arrays, 200007 bytes in all. That fits in 1 << 20 bytes, so the depth
  // has to stop it, while under a limit of 1000 bytes the size is reported instead.
  const std::string deep = "{\"k\": " + Nested(100000) + "}";
  // Objects count as levels too: two objects around kMaxJsonDepth - 1 arrays make 65, one too
  // many. The size limit is inclusive, since {"a": 1} is exactly 8 bytes and passes, and {"a": 12}
  // is 9 and fails.
  const struct {
    std::string text;
    size_t maxBytes;
    std::string why;  // empty: accepted
  } cases[] = {
      {Nested(kMaxJsonDepth, "1"), 1 << 20, ""},
      {Nested(kMaxJsonDepth + 1), 1 << 20, "JSON nested deeper than 64 levels"},
      {"{\"a\": {\"b\": " + Nested(kMaxJsonDepth - 1) + "}}", 1 << 20, "JSON nested deeper than 64 levels"},
      {deep, 1 << 20, "JSON nested deeper than 64 levels"},
      {deep, 1000, "JSON larger than its limit of 1000 bytes"},
      {"{\"a\": 1}", 8, ""},
      {"{\"a\": 12}", 8, "JSON larger than its limit of 8 bytes"},
      {"{\"a\": ", 100, "not valid JSON"},
      {"", 100, "not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " within " + std::to_string(c.maxBytes));
    // A marker that shows an accepted parse leaves the caller's string alone.
    std::string why = "untouched";
    const auto value = ParseBoundedJson(c.text, c.maxBytes, &why);
    if (c.why.empty()) {
      ASSERT_TRUE(value) << why;
      EXPECT_EQ(why, "untouched");
      // Written out and read back as it came.
      EXPECT_EQ(nlohmann::json::parse(value->dump()), *value);
    } else {
      EXPECT_FALSE(value);
      EXPECT_EQ(why, c.why);
    }
  }
}

TEST(BoundedJsonTest, AFileIsRefusedByItsSizeOrReadWhole) {
  const char* tmp = std::getenv("QUILL_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "bounded-json";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "small.json") << R"({"update": {"root": "https://cdn/"}})";
  // This is valid JSON of 2002 bytes, an empty array full of spaces, so only its size can be the
  // reason for a refusal.
  std::ofstream(dir / "large.json") << "[" << std::string(2000, ' ') << "]";
  std::string why;
  const auto small = ReadBoundedJsonFile(dir / "small.json", 100, &why);
  ASSERT_TRUE(small) << why;
  EXPECT_EQ((*small)["update"]["root"], "https://cdn/");
  EXPECT_FALSE(ReadBoundedJsonFile(dir / "large.json", 1000, &why));
  EXPECT_EQ(why, "JSON larger than its limit of 1000 bytes");
  EXPECT_FALSE(ReadBoundedJsonFile(dir / "missing.json", 1000, &why));
  EXPECT_EQ(why, "cannot read " + (dir / "missing.json").string());
}

}  // namespace
}  // namespace quill::platform
