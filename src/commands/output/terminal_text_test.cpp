/*
 * Tests the terminal escaping of outside text. It checks one_line_text, block_text and file_text
 * on the same inputs, and checks that tables, field blocks, reply readers and group headers escape
 * their cells. It also checks that terminal_json_text keeps JSON text parseable to the same value.
 */
#include "commands/output/terminal_text.h"

#include <gtest/gtest.h>

#include "commands/output/group_table.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {
namespace {

TEST(TerminalText, ControlCharactersFromOutsideAreShownEscaped) {
  struct Case {
    std::string name;
    std::string text;
    std::string one_line;
    std::string block;
  };
  // Each case gives the one-line result and the block result. These inputs hold no CR LF, so
  // file_text must equal block_text.
  const std::vector<Case> cases = {
      {"plain text stays", "web-01 café", "web-01 café", "web-01 café"},
      {"an OSC title sequence", "a\x1b]0;pwned\x07z", "a\\x1b]0;pwned\\x07z", "a\\x1b]0;pwned\\x07z"},
      {"clear screen and colour", "\x1b[2J\x1b[31mred", "\\x1b[2J\\x1b[31mred", "\\x1b[2J\\x1b[31mred"},
      {"line feeds forge lines in one-line places", "ok\nerror: forged", "ok\\x0aerror: forged", "ok\nerror: forged"},
      {"carriage return", "a\rb", "a\\x0db", "a\\x0db"},
      {"tab stays", "a\tb", "a\tb", "a\tb"},
      {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
      {"C1 control CSI (U+009B)",
       "a\xc2\x9b"
       "2J",
       "a\\x9b2J", "a\\x9b2J"},
      {"NUL", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
      {"bytes that are not UTF-8", "a\xff\x9b", "a\\xff\\x9b", "a\\xff\\x9b"},
      {"U+00A0 is no control",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b",
       "a\xc2\xa0"
       "b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(one_line_text(c.text), c.one_line) << c.name;
    EXPECT_EQ(block_text(c.text), c.block) << c.name;
    // file_text differs from block_text only for a carriage return right before a line feed.
    EXPECT_EQ(file_text(c.text), c.block) << c.name;
  }
}

TEST(TerminalText, FileTextKeepsCarriageReturnsThatEndLines) {
  EXPECT_EQ(file_text("a\r\nb\x1b\r\n"), "a\r\nb\\x1b\r\n");
  // A carriage return that does not precede a line feed is escaped, even at the very end of the
  // text.
  EXPECT_EQ(file_text("a\rb\r"), "a\\x0db\\x0d");
  // block_text keeps the line feed but escapes the carriage return before it.
  EXPECT_EQ(block_text("a\r\n"), "a\\x0d\n");
}

TEST(TerminalText, TablesAndFieldBlocksShowCellsEscaped) {
  EXPECT_EQ(render_table({"NAME", "STATE"}, {{"a\x1b[2Jb", "x"}, {"line\nfeed", "y"}}),
            "NAME          STATE\n"
            "a\\x1b[2Jb     x\n"
            "line\\x0afeed  y\n");
  // Field values are one-line places, so the line feed in "one\ntwo" is escaped.
  EXPECT_EQ(render_fields({{"name", "evil\x1b]0;t\x07"}, {"detail", "one\ntwo"}}),
            "name:   evil\\x1b]0;t\\x07\n"
            "detail: one\\x0atwo\n");
}

// What a view reads from a reply comes escaped unless it asks for the raw
// text; a clean text is the same either way.
TEST(TerminalText, ReplyReadersGiveEscapedTextUnlessAskedForRaw) {
  const core::Json reply = {{"evil", "a\x1b[31m\nb\xc2\x9b"},
                            {"clean", "web-01 caf\xc3\xa9"},
                            {"number",
                             "\x7f"
                             "1"},
                            {"team", {{"display_name", "ops\r"}}},
                            {"labels", {{"k\x1b", "v\x07"}}},
                            {"list", {"x\n", 1}}};
  EXPECT_EQ(string_member(reply, "evil"), "a\\x1b[31m\\x0ab\\x9b");
  EXPECT_EQ(raw_string_member(reply, "evil"), "a\x1b[31m\nb\xc2\x9b");
  EXPECT_EQ(string_member(reply, "clean"), "web-01 caf\xc3\xa9");
  // The compact JSON keeps DEL raw, and one_line_text then escapes it as "\x7f".
  EXPECT_EQ(json_text(reply, "number"), "\"\\x7f1\"");
  EXPECT_EQ(json_text(reply, "evil"), "\"a\\u001b[31m\\nb\\x9b\"");
  EXPECT_EQ(cell(reply, "evil"), "a\\x1b[31m\\x0ab\\x9b");
  // An object with a string display_name shows that name, and its carriage return is escaped.
  EXPECT_EQ(cell(reply, "team"), "ops\\x0d");
  EXPECT_EQ(cell(reply, "labels"), "k\\x1b=v\\x07");
  EXPECT_EQ(cell(reply, "list"), "x\\x0a,1");
  // raw_cell_text builds the same "k=v" text without escaping.
  EXPECT_EQ(raw_cell_text(reply.at("labels")), "k\x1b=v\x07");
  EXPECT_EQ(cell(reply, "clean"), "web-01 caf\xc3\xa9");
  // Labels of a field block may be member names of a reply.
  EXPECT_EQ(render_fields({{"a\nb", "1"}, {"c", "2"}}), "a\\x0ab: 1\nc:      2\n");
  // Headers are upper-cased before escaping, so the escape's hex letters stay lower case.
  EXPECT_EQ(group_headers({"env\x1b"}), std::vector<std::string>{"ENV\\x1b"});
}

TEST(TerminalText, JsonTextKeepsItsValueAndLosesItsControls) {
  struct Case {
    std::string json;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"{\n  \"a\": \"caf\xc3\xa9\"\n}", "{\n  \"a\": \"caf\xc3\xa9\"\n}"},
      {"\"a\x7f\xc2\x9b\xc2\x80\xc2\x9f\xc2\xa0\"", "\"a\\u007f\\u009b\\u0080\\u009f\xc2\xa0\""},
      {"\"\x9b\"", "\"\\ufffd\""},
      {"\"\\u001b\"", "\"\\u001b\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal_json_text(c.json), c.shown) << c.json;
    // For inputs that parse as JSON, the shown text must parse to the same value.
    if (std::optional<core::Json> value = core::parse_json(c.json)) {
      EXPECT_EQ(core::parse_json(terminal_json_text(c.json)), value) << c.json;
    }
  }
}

}  // namespace
}  // namespace qm::commands
