// The name index of manifests: every name found at its position however the probes collide and
// wrap, absent names and repeats refused.
#include "platform/bundle/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill::platform {
namespace {

TEST(NameIndexTest, FindsEveryNameAtItsPositionAndNothingElse) {
  for (size_t count : {size_t{0}, size_t{1}, size_t{7}, size_t{5000}}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) names.push_back("hall/b" + std::to_string(i) + ".assetbundle");
    auto nameAt = [&](size_t i) -> std::string_view { return names[i]; };
    NameIndex index;
    index.Reset(count);
    for (const std::string& name : names) ASSERT_TRUE(index.Add(name, nameAt));
    ASSERT_EQ(index.Size(), count);

    for (size_t i = 0; i < count; ++i) {
      EXPECT_EQ(index.Find(names[i], NameIndex::Hash(names[i]), nameAt), i);
      EXPECT_EQ(index.HashAt(i), NameIndex::Hash(names[i]));
    }
    for (const std::string absent : {"", "hall/b.assetbundle", "hall/b5000.assetbundle"}) {
      EXPECT_EQ(index.Find(absent, NameIndex::Hash(absent), nameAt), NameIndex::npos) << absent;
    }
    if (count > 0) {
      const std::string repeat = names.back();
      EXPECT_FALSE(index.Add(repeat, nameAt));
      EXPECT_EQ(index.Size(), count);
    }
  }
}

}  // namespace
}  // namespace quill::platform
