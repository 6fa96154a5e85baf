/*
 * Checks index-based placeholder filling against a table of formats, arguments and expected texts,
 * and the conversion of mixed argument types to strings.
 */
#include <gtest/gtest.h>

#include "foundation/Format.h"

namespace quill {
namespace {

struct FormatCase {
  const char* format;
  std::vector<std::string> arguments;
  const char* expected;
};

TEST(FormatTest, FillsPlaceholdersByIndex) {
  // Width and format parts have no effect here; an index without an argument, or an unpaired
  // brace, stays as written.
  const FormatCase cases[] = {
      {"a {0}", {"b"}, "a b"},
      {"{1}-{0}-{1}", {"x", "y"}, "y-x-y"},
      {"{{0}} {0}", {"v"}, "{0} v"},
      {"{0,5} {1:x}", {"a", "b"}, "a b"},
      {"{2} stays", {"a"}, "{2} stays"},
      {"open { and }", {"a"}, "open { and }"},
      {"{x} {", {"a"}, "{x} {"},
      {"", {"a"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatComposite(c.format, c.arguments), c.expected) << c.format;
  }
  EXPECT_EQ(FormatArguments(3, true, "s", std::string("t")),
            (std::vector<std::string>{"3", "True", "s", "t"}));
}

}  // namespace
}  // namespace quill
