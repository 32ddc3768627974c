#include "spec/quoted.h"

#include <gtest/gtest.h>

namespace qm::spec {
namespace {

TEST(QuotedTest, QuotedForm) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},             // NEL
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},      // é stays
      {"e\xCC\x81", R"("e\u{301}")"},          // combining acute accent
      {"\xE2\x80\x8B", R"("\u{200b}")"},       // zero width space (format)
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  // The expected quoted form labels a failure, as it shows unprintable inputs readably.
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quote_text(text), quoted) << quoted;
}

TEST(QuotedTest, StringValueFormKeepsCombiningMarks) {
  EXPECT_EQ(quote_string_value("e\xCC\x81"), "\"e\xCC\x81\"");
  EXPECT_EQ(quote_string_value("a\"\t\x01"), R"("a\"\t\u{1}")");
}

}  // namespace
}  // namespace qm::spec
