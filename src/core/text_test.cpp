/*
 * Checks the ASCII byte classifiers and string helpers against expected results: only ASCII
 * letters, digits and the listed punctuation are classed or changed, and every byte at or above
 * 0x80 passes through untouched.
 */
#include "core/text.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

TEST(Text, AsciiClassesLeaveOtherBytesAlone) {
  // One row per byte, with one expected field per helper; value is the hex digit's value or -1.
  // The punctuation rows sit right beside the digit and letter ranges ('/' and ':' around digits,
  // '@' and '[' around upper case, '`' and '{' around lower case), so an off-by-one range bound
  // fails here.
  struct Case {
    char c;
    bool digit, alpha, lower_or_digit, word, hex;
    int value;
    char lower;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {'0',    true,  false, true,  true,  true,  0,  '0'},
      {'9',    true,  false, true,  true,  true,  9,  '9'},
      {'a',    false, true,  true,  true,  true,  10, 'a'},
      {'F',    false, true,  false, true,  true,  15, 'f'},
      {'g',    false, true,  true,  true,  false, -1, 'g'},
      {'Z',    false, true,  false, true,  false, -1, 'z'},
      {'_',    false, false, false, true,  false, -1, '_'},
      {'-',    false, false, false, false, false, -1, '-'},
      {'/',    false, false, false, false, false, -1, '/'},
      {':',    false, false, false, false, false, -1, ':'},
      {'@',    false, false, false, false, false, -1, '@'},
      {'[',    false, false, false, false, false, -1, '['},
      {'`',    false, false, false, false, false, -1, '`'},
      {'{',    false, false, false, false, false, -1, '{'},
      {'\xC3', false, false, false, false, false, -1, '\xC3'},  // a UTF-8 lead byte is no letter
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(is_ascii_digit(c.c), c.digit) << c.c;
    EXPECT_EQ(is_ascii_alpha(c.c), c.alpha) << c.c;
    EXPECT_EQ(is_ascii_lower_or_digit(c.c), c.lower_or_digit) << c.c;
    EXPECT_EQ(is_ascii_word_byte(c.c), c.word) << c.c;
    EXPECT_EQ(is_ascii_hex_digit(c.c), c.hex) << c.c;
    EXPECT_EQ(hex_digit_value(c.c), c.value) << c.c;
    EXPECT_EQ(ascii_lower(c.c), c.lower) << c.c;
  }
}

TEST(Text, CaseDigitsTrimmingJoiningEncoding) {
  EXPECT_EQ(ascii_lower("Content-TYPE \xC3\x84"), "content-type \xC3\x84");
  EXPECT_TRUE(equals_ignoring_ascii_case("Location", "lOCATION"));
  // The two strings differ only in a non-ASCII byte, which ASCII case folding leaves alone, so
  // they stay unequal.
  EXPECT_FALSE(equals_ignoring_ascii_case("\xC3\x84", "\xC3\xA4"));
  EXPECT_FALSE(equals_ignoring_ascii_case("abc", "ab"));

  EXPECT_TRUE(all_ascii_digits("0123"));
  EXPECT_FALSE(all_ascii_digits(""));
  EXPECT_FALSE(all_ascii_digits("12a"));
  EXPECT_FALSE(all_ascii_digits("-1"));

  // Every trailing copy goes, down to an empty result, while a separator inside the text stays.
  EXPECT_EQ(trim_trailing("https://qm///", '/'), "https://qm");
  EXPECT_EQ(trim_trailing("///", '/'), "");
  EXPECT_EQ(trim_trailing("a/b", '/'), "a/b");

  EXPECT_EQ(join(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(join(std::vector<std::string>{"a"}, ", "), "a");
  // An empty element still takes a separator on each side, so two separators meet with nothing
  // between them.
  EXPECT_EQ(join(std::vector<std::string>{"a", "", "c"}, " >> "), "a >>  >> c");
  EXPECT_EQ(join(std::vector<std::string>{"", "b"}, ", "), ", b");
  EXPECT_EQ(join(std::vector<std::string_view>{"x", "y"}, ","), "x,y");

  std::string encoded;
  // Every byte becomes '%' and two upper-case hex digits, printable ones such as '/' (0x2F) and
  // NUL alike.
  for (unsigned char byte : {0x00, 0x2F, 0xC3, 0xFF}) append_percent_encoded(encoded, byte);
  EXPECT_EQ(encoded, "%00%2F%C3%FF");
}

}  // namespace
}  // namespace qm::core
