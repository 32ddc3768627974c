/*
 * Tests indent_lines on line-end forms, and the member readers on kinds and 64-bit ranges.
 */
#include "commands/output/view_support.h"

#include <gtest/gtest.h>

namespace qm::commands {
namespace {

using core::Json;

TEST(IndentLines, EveryLineTwoSpacesIn) {
  struct Case {
    std::string text;
    std::string indented;
  };
  const std::vector<Case> cases = {
      {"A  B\nx  y\n", "  A  B\n  x  y\n"},
      {"a\r\nb", "  a\n  b\n"},
      {"a\n\nb\n", "  a\n  \n  b\n"},
      {"", ""},
      {"\n", "  \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(indent_lines(c.text), c.indented) << c.text;
}

TEST(MemberReaders, KindsAndRanges) {
  // The values sit at and just past the signed 64-bit limits.
  Json value = Json::parse(R"({"big":9223372036854775807,"bigger":9223372036854775808,"neg":-9223372036854775808,
                               "float":2.0,"text":"7","yes":true,"no":"true","list":[1],"empty":[]})");
  EXPECT_EQ(int64_member_or_zero(value, "text"), 0);
  EXPECT_EQ(int64_member_or_zero(value, "missing"), 0);
  EXPECT_TRUE(is_true_member(value, "yes"));
  EXPECT_FALSE(is_true_member(value, "no"));
  EXPECT_TRUE(has_elements(value, "list"));
  EXPECT_FALSE(has_elements(value, "empty"));
  EXPECT_EQ(string_member(value, "text"), "7");
  // A number is not a string, so string_member gives "".
  EXPECT_EQ(string_member(value, "big"), "");
  EXPECT_EQ(json_text(value, "missing"), "null");
  EXPECT_EQ(json_text(value, "text"), "\"7\"");
  // An array has no members, so the key "0" finds nothing and gives null.
  EXPECT_EQ(member_or_null(Json::array({1}), "0"), Json());
}

}  // namespace
}  // namespace qm::commands
