#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::core {
namespace {

TEST(UnicodeTest, WhiteSpaceIsTheFullPropertySet) {
  const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,  0x1680,
                                        0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t ch : spaces) EXPECT_TRUE(is_white_space(ch)) << std::hex << static_cast<std::uint32_t>(ch);
  // Look-alikes that are not White_Space.
  const std::vector<char32_t> others = {0x08, 0x0E, 0x1F, 'a', 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001};
  for (char32_t ch : others) EXPECT_FALSE(is_white_space(ch)) << std::hex << static_cast<std::uint32_t>(ch);
}

TEST(UnicodeTest, TrimRemovesWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {" a b ", "a b"},
      {"\u3000\u00a0x\u2028\u0085", "x"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width space is kept
      {"\xff x \xff", "\xff x \xff"},      // trimming stops at ill-formed bytes
      {" \xc2", "\xc2"},                   // a lone lead byte at the end
      {"\x85x", "\x85x"},                  // a bare continuation byte is no U+0085
  };
  for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeTest, TrimEndRemovesWhiteSpaceAtTheEndOnly) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"   ", ""},
      {" a b \t\r", " a b"},
      {"x\u3000\u00a0\u2028\u0085", "x"},
      {"x\u200b", "x\u200b"},   // zero width space is kept
      {"a \xff \n", "a \xff"},  // trimming stops at ill-formed bytes
      {"a\x80", "a\x80"},       // a bare continuation byte after a character
      {" \xc2", " \xc2"},       // a lone lead byte at the end
  };
  for (const Case& c : cases) EXPECT_EQ(trim_end_white_space(c.in), c.out) << c.in;
}

TEST(UnicodeTest, CharCountCountsScalarValues) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("\u00b5s\u2192\U0001F600"), 4u);
}

TEST(UnicodeTest, Utf8LossyReplacesMaximalSubparts) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\uFFFD";
  const std::vector<Case> cases = {
      {"plain \u00e9\U0001F600", "plain \u00e9\U0001F600"},
      {"\x80", r},
      {"a\xffz", "a" + r + "z"},
      {"\xc0\xaf", r + r},          // overlong lead bytes are never valid
      {"\xe0\x80\x80", r + r + r},  // E0 needs A0..BF next
      {"\xe0\xa0", r},              // truncated: one maximal subpart
      {"\xe2\x82z", r + "z"},
      {"\xed\xa0\x80", r + r + r},  // surrogate
      {"\xf0\x9f\x98", r},          // truncated four-byte sequence
      {"\xf0\x9f\x98z\x98", r + "z" + r},
      {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xf5\x80", r + r},
      // The classic WHATWG example: 61 F1 80 80 E1 80 C2 62 80 63 80 BF 64.
      {"a\xf1\x80\x80\xe1\x80\xc2"
       "b\x80"
       "c\x80\xbf"
       "d",
       "a" + r + r + r + "b" + r + "c" + r + r + "d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out);
    EXPECT_EQ(utf8_lossy(std::string(c.in)), c.out);
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out);
    // Inside ASCII runs read eight bytes at a time, at every offset.
    for (std::size_t before = 0; before < 17; ++before) {
      const std::string pad(before, 'p'), tail(9, 't');
      const std::string in = pad + c.in, out = pad + c.out;
      EXPECT_EQ(utf8_lossy(in + tail), out + tail) << before;
      EXPECT_EQ(is_valid_utf8(in + tail), c.in == c.out) << before;
    }
  }
}

TEST(UnicodeTest, SkipAsciiStopsAtTheFirstOtherByte) {
  const std::string text = std::string(20, 'a') + "\xC3\xA9" + std::string(3, 'b');
  for (std::size_t pos = 0; pos <= 20; ++pos) EXPECT_EQ(skip_ascii(text, pos), 20u) << pos;
  EXPECT_EQ(skip_ascii(text, 21), 21u);  // a continuation byte is not ASCII either
  EXPECT_EQ(skip_ascii(text, 22), text.size());
  EXPECT_EQ(skip_ascii("", 0), 0u);
  EXPECT_EQ(skip_ascii("abc\x80", 0), 3u);
}

TEST(UnicodeTest, DecodeAdvancesByCharacterOrOneByte) {
  const std::string text = "a\u00e9\xff\U0001F600";
  std::size_t pos = 0;
  EXPECT_EQ(decode_utf8(text, pos), U'a');
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(decode_utf8(text, pos), U'\u00e9');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(decode_utf8(text, pos), std::nullopt);
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(decode_utf8(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, 8u);
  EXPECT_EQ(decode_utf8(text, pos), std::nullopt);
  EXPECT_EQ(pos, 8u);
}

TEST(UnicodeTest, AppendUtf8EncodesEveryLength) {
  std::string out;
  for (char32_t ch : {U'a', U'\u00e9', U'\u2192', U'\U0001F600'}) append_utf8(out, ch);
  EXPECT_EQ(out, "a\u00e9\u2192\U0001F600");
  out.clear();
  append_utf8(out, 0xD800);
  append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(UnicodeTest, CharacterProperties) {
  // escaped: the quoted form writes the character as \u{hex}.
  struct Case {
    char32_t ch;
    bool printable, mark, escaped;
  };
  const std::vector<Case> cases = {
      {U'a', true, false, false},     {U' ', true, false, false},    {0x00, false, false, false},  // Cc, written \0
      {0x7F, false, false, true},                                                                  // Cc
      {0x85, false, false, true},                                                                  // Cc
      {0xA0, false, false, true},                                                                  // Zs
      {0x3000, false, false, true},                                                                // Zs
      {0x2028, false, false, true},                                                                // Zl
      {0x2029, false, false, true},                                                                // Zp
      {0x200B, false, false, true},                                                                // Cf
      {0xFEFF, false, false, true},                                                                // Cf
      {0xE000, false, false, true},                                                                // Co
      {0x0378, false, false, true},                                                                // Cn
      {0x10FFFF, false, false, true},                                                              // Cn
      {0xFFFD, true, false, false},   {0x0301, true, true, true},                                  // Mn
      {0x0903, true, true, true},    // Mc, not Grapheme_Extend
      {0x09BE, true, true, true},    // Mc, Other_Grapheme_Extend
      {0x20DD, true, true, true},    // Me
      {0x200C, false, false, true},  // ZWNJ: Cf and Grapheme_Extend
      {0xFF9E, true, false, false},  // Lm, Other_Grapheme_Extend: no mark
      {0x00E9, true, false, false},   {0x1F600, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(c.ch));
    EXPECT_EQ(is_printable(c.ch), c.printable);
    EXPECT_EQ(is_combining_mark(c.ch), c.mark);
    EXPECT_EQ(needs_unicode_escape(c.ch), c.escaped);
  }
  EXPECT_FALSE(is_printable(0x110000));
}

TEST(UnicodeTest, AlphabeticAndNumericCharacters) {
  struct Case {
    char32_t ch;
    bool alphabetic, numeric;
  };
  const std::vector<Case> cases = {
      {U'a', true, false},      {U'7', false, true}, {U'_', false, false}, {0x00F1, true, false},  // ñ
      {0x2160, true, true},    // Roman numeral one: Nl and Alphabetic
      {0x00BD, false, true},   // vulgar fraction one half: No
      {0x0663, false, true},   // Arabic-Indic digit three: Nd
      {0x0345, true, false},   // combining ypogegrammeni: Mn, Other_Alphabetic
      {0x0301, false, false},  // combining acute accent: Mn only
      {0x4E00, true, false},   // CJK ideograph
      {0x2026, false, false},  // ellipsis
      {0x110000, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(c.ch));
    EXPECT_EQ(is_alphabetic(c.ch), c.alphabetic);
    EXPECT_EQ(is_numeric(c.ch), c.numeric);
  }
}

TEST(UnicodeTest, LowerCaseUsesTheFullMapping) {
  EXPECT_EQ(to_lower_case(""), "");
  EXPECT_EQ(to_lower_case("KennWORT 42"), "kennwort 42");
  EXPECT_EQ(to_lower_case("CONTRASE\u00d1A"), "contrase\u00f1a");
  EXPECT_EQ(to_lower_case("\u212aENNWORT"), "kennwort");                   // Kelvin sign
  EXPECT_EQ(to_lower_case("\u0130"), "i\u0307");                           // dotted capital I: two characters
  EXPECT_EQ(to_lower_case("\u039f\u03a3 \u03a3"), "\u03bf\u03c2 \u03c3");  // final sigma
  EXPECT_EQ(to_lower_case("A\xff"
                          "B"),
            "a\ufffdb");
}

TEST(UnicodeTest, QuotedFormOfTexts) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"it's", "\"it's\""},
      {"\n\r\t", "\"\\n\\r\\t\""},
      {std::string("\0x", 2), "\"\\0x\""},
      {"\x1b[0m", "\"\\u{1b}[0m\""},
      {"\x7f", "\"\\u{7f}\""},
      {"a\u00a0b", "\"a\\u{a0}b\""},
      {"\u200b", "\"\\u{200b}\""},
      {"e\u0301", "\"e\\u{301}\""},  // combining marks are escaped everywhere
      {"\u0301", "\"\\u{301}\""},
      {"\u00e9\u2192\U0001F600", "\"\u00e9\u2192\U0001F600\""},
      {"\U0010FFFF", "\"\\u{10ffff}\""},
      {"\xff", "\"\uFFFD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quoted_form(c.in), c.out);
}

// The spec messages' cases of the quoted form.
TEST(UnicodeTest, QuotedFormOfSpecMessages) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},           // NEL
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},    // é stays
      {"e\xCC\x81", R"("e\u{301}")"},        // combining acute accent
      {"\xE0\xA4\x83", R"("\u{903}")"},      // a spacing combining mark (Mc)
      {"\xEF\xBE\x9E", "\"\xEF\xBE\x9E\""},  // a letter that extends graphemes (Lm)
      {"\xE2\x80\x8B", R"("\u{200b}")"},     // zero width space (format)
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quoted_form(text), quoted) << quoted;
}

TEST(UnicodeTest, QuotedFormKeepingMarks) {
  EXPECT_EQ(quoted_form_keeping_marks("e\xCC\x81"), "\"e\xCC\x81\"");
  EXPECT_EQ(quoted_form_keeping_marks("a\"\t\x01"), R"("a\"\t\u{1}")");
  EXPECT_EQ(quoted_form_keeping_marks(std::string("a\\\n\r\0\x7f\xC2\xA0", 8)), R"("a\\\n\r\0\u{7f}\u{a0}")");
  EXPECT_EQ(quoted_form_keeping_marks("\xff"), "\"\uFFFD\"");
}

TEST(UnicodeTest, QuotedFormOfCharacters) {
  EXPECT_EQ(quoted_char(U'x'), "'x'");
  EXPECT_EQ(quoted_char(U'\''), "'\\''");
  EXPECT_EQ(quoted_char(U'"'), "'\"'");
  EXPECT_EQ(quoted_char(U'\0'), "'\\0'");
  EXPECT_EQ(quoted_char(U'\\'), "'\\\\'");
  EXPECT_EQ(quoted_char(0x301), "'\\u{301}'");
  EXPECT_EQ(quoted_char(U'\u00b5'), "'\u00b5'");
}

}  // namespace
}  // namespace qm::core
