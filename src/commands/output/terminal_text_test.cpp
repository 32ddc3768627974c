#include "commands/output/terminal_text.h"

#include <gtest/gtest.h>

#include "commands/output/table.h"

namespace qm::commands {
namespace {

TEST(TerminalText, ControlCharactersFromOutsideAreShownEscaped) {
  struct Case {
    std::string name;
    std::string text;
    std::string one_line;
    std::string block;
  };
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
    EXPECT_EQ(file_text(c.text), c.block) << c.name;
  }
}

TEST(TerminalText, FileTextKeepsCarriageReturnsThatEndLines) {
  EXPECT_EQ(file_text("a\r\nb\x1b\r\n"), "a\r\nb\\x1b\r\n");
  EXPECT_EQ(file_text("a\rb\r"), "a\\x0db\\x0d");
  EXPECT_EQ(block_text("a\r\n"), "a\\x0d\n");
}

TEST(TerminalText, TablesAndFieldBlocksShowCellsEscaped) {
  EXPECT_EQ(render_table({"NAME", "STATE"}, {{"a\x1b[2Jb", "x"}, {"line\nfeed", "y"}}),
            "NAME          STATE\n"
            "a\\x1b[2Jb     x\n"
            "line\\x0afeed  y\n");
  EXPECT_EQ(render_fields({{"name", "evil\x1b]0;t\x07"}, {"detail", "one\ntwo"}}),
            "name:   evil\\x1b]0;t\\x07\n"
            "detail: one\\x0atwo\n");
}

}  // namespace
}  // namespace qm::commands
