/*
 * Table tests for the TOML writers: each Case pairs a text with the exact string expected, and its
 * label is printed when a row fails.
 */
#include "core/toml_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::core {
namespace {

struct Case {
  const char* what;
  std::string text;
  std::string written;
};

TEST(TomlText, Keys) {
  const std::vector<Case> cases = {
      {"letters, digits, _ and -", "a_b-1", "a_b-1"},
      {"upper case", "Key", "Key"},
      {"a dot", "inputs.cpu", "\"inputs.cpu\""},
      {"empty", "", "\"\""},
      {"a blank", "a b", "\"a b\""},
      {"non-ASCII", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"a quote", "a\"b", "\"a\\\"b\""},
      {"DEL",
       "a\x7f"
       "b",
       "\"a\\u007Fb\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toml_key(c.text), c.written) << c.what;
    // A key is bare exactly when its written form equals the text, since only bare keys pass
    // through unquoted.
    EXPECT_EQ(is_bare_toml_key(c.text), c.written == c.text) << c.what;
  }
}

// Literals are split as "a\x7f" "b" because a hex escape would otherwise swallow the hex digit b,
// and strings holding NUL are built with explicit lengths. The U+00A0 row checks that the first
// character past the C1 range stays raw.
TEST(TomlText, BasicStringOfFiles) {
  const std::vector<Case> cases = {
      {"plain", "plain", "\"plain\""},
      {"short escapes", "\b\t\n\f\r\"\\", "\"\\b\\t\\n\\f\\r\\\"\\\\\""},
      {"other C0 controls", std::string("\x01\x0b\x1b\x1f", 4) + std::string(1, '\0'),
       "\"\\u0001\\u000B\\u001B\\u001F\\u0000\""},
      {"DEL",
       "a\x7f"
       "b",
       "\"a\\u007Fb\""},
      {"C1 controls", "\xc2\x80\xc2\x85\xc2\x9f", "\"\\u0080\\u0085\\u009F\""},
      {"the first character past C1", "\xc2\xa0", "\"\xc2\xa0\""},
      {"non-ASCII letters", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80", "\"\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80\""},
      {"a byte that is not UTF-8",
       "a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"a truncated character", "\xc3", "\"\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) EXPECT_EQ(toml_basic_string(c.text), c.written) << c.what;
}

// Unlike the file form, hex digits are lower case and C1 controls stay raw. The row with DEL
// beside an escape checks that only raw 0x7F bytes are rewritten and the newline's escape is left
// as it is.
TEST(TomlText, BasicStringThatIsJsonToo) {
  const std::vector<Case> cases = {
      {"plain", "plain", "\"plain\""},
      {"quote and backslash", "q\"b\\", "\"q\\\"b\\\\\""},
      {"short escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"other C0 controls", std::string("\x01\x1f", 2) + std::string(1, '\0'), "\"\\u0001\\u001f\\u0000\""},
      {"DEL, which TOML refuses raw",
       "a\x7f"
       "b",
       "\"a\\u007fb\""},
      {"DEL beside an escape", "\x7f\n\x7f", "\"\\u007f\\n\\u007f\""},
      {"C1 controls stand", "\xc2\x85", "\"\xc2\x85\""},
      {"non-ASCII", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const Case& c : cases) EXPECT_EQ(toml_json_string(c.text), c.written) << c.what;
}

}  // namespace
}  // namespace qm::core
