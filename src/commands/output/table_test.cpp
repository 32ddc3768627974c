/*
 * Tests of the text-mode renderers. render_table pads each column to its widest cell, counted in
 * characters, and trims line ends. write_table must hand over the same text in whole-line pieces.
 * TableRows must render like render_table after rows are dropped. The cell readers turn JSON
 * elements into cell text: a leading "/" makes a path a JSON pointer, otherwise it is a member
 * name. render_fields and print_object_fields write label blocks, and the kind helpers filter
 * items by a string "kind" member.
 */
#include "commands/output/table.h"

#include <gtest/gtest.h>

#include "commands/output/table_rows.h"
#include "commands/testing/test_context.h"

namespace qm::commands {
namespace {

using core::Json;

// Columns are separated by two spaces after the widest cell; the header line is padded the same
// way as the rows.
TEST(RenderTable, PadsToTheWidestCellAndTrimsLineEnds) {
  // The widest first-column cell is "web-1" (5), so "NAME" gets one space of padding and two of
  // gap. The empty KIND cell leaves only padding, which is trimmed.
  EXPECT_EQ(render_table({"NAME", "KIND"}, {{"web-1", ""}}), "NAME   KIND\nweb-1\n");
  // The first column is 3 wide ("abc"), so "N" is followed by 2 + 2 = 4 spaces. The header is
  // wider than its cell, so the header sets the second column.
  EXPECT_EQ(render_table({"N", "LONG HEADER"}, {{"abc", "x"}}), "N    LONG HEADER\nabc  x\n");
  // "é" is two bytes but one character.
  EXPECT_EQ(render_table({"A", "B"}, {{"\xC3\xA9", "1"}, {"e", "2"}}), "A  B\n\xC3\xA9  1\ne  2\n");
  // With no rows, the header line alone is written.
  EXPECT_EQ(render_table({"A", "B"}, std::vector<TableRow>{}), "A  B\n");
  // A short row ends after its last cell; trailing white space of the last cell goes.
  EXPECT_EQ(render_table({"A", "B", "C"}, {{"x"}, {"y", "z \t"}}), "A  B    C\nx\ny  z\n");
  // Empty last cells leave only padding, which goes; so does other Unicode
  // white space (no-break space, ideographic space), but not other characters.
  EXPECT_EQ(
      render_table({"A", "B", "C"}, {{std::string(40, 'a'), "", ""}, {"b", "c\u00a0\u3000", ""}, {"d", "", "\u00e9"}}),
      "A" + std::string(41, ' ') + "B    C\n" + std::string(40, 'a') + "\nb" + std::string(41, ' ') + "c\nd" +
          std::string(46, ' ') + "\u00e9\n");
}

// Many rows force write_table to split its output. The pieces, joined, must equal render_table's
// text.
TEST(WriteTable, HandsOverRenderTablesTextInPiecesOfWholeLines) {
  std::vector<std::string> texts;
  // Every seventh name (i % 7 == 0) ends in ESC. The escape turns one character into four shown
  // ones and widens the NAME column.
  for (int i = 0; i < 5000; ++i) texts.push_back("row-" + std::to_string(i) + (i % 7 == 0 ? "\x1b" : ""));
  std::vector<TableRowView> rows;
  // The SYNTAX cell ends in a space that line-end trimming removes, and KIND is always empty.
  for (const std::string& text : texts) rows.push_back({text, "1.3.6", "", "x \u00e9 "});
  std::vector<std::string> pieces;
  write_table({"NAME", "OID", "KIND", "SYNTAX"}, rows, [&](std::string_view piece) { pieces.emplace_back(piece); });
  // At 5000 rows the text exceeds one piece, so more than one call must come.
  ASSERT_GT(pieces.size(), 1u);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_EQ(piece.back(), '\n');
    // Each piece ends a line and stays within 80 KiB (80 << 10 = 81920 bytes).
    EXPECT_LE(piece.size(), std::size_t{80} << 10);
    joined += piece;
  }
  EXPECT_EQ(joined, render_table({"NAME", "OID", "KIND", "SYNTAX"}, rows));
  // The widest name is "row-4998\x1b" as shown, twelve characters.
  EXPECT_EQ(joined.substr(0, joined.find("row-1 ")),
            "NAME          OID    KIND  SYNTAX\n"
            "row-0\\x1b     1.3.6        x \u00e9\n");

  pieces.clear();
  // Without rows the header alone arrives, as a single piece.
  write_table({"A"}, std::vector<TableRowView>{}, [&](std::string_view piece) { pieces.emplace_back(piece); });
  EXPECT_EQ(pieces, std::vector<std::string>{"A\n"});
}

// Dropping the last rows gives the table of the rows kept, their columns
// no wider than those rows need.
TEST(TableRows, KeepingTheFirstRowsNarrowsTheColumnsAgain) {
  // Widths here come from the rows held, so they must shrink when the long second row is dropped.
  TableRows rows({"NAME", "KIND"});
  rows.add(std::vector<std::string>{"web-1", "vm"});
  rows.add(std::vector<std::string>{"a-much-longer-name\x1b", "container"});
  rows.add(std::vector<std::string>{"db", "\xC3\xA9t\xC3\xA9"});
  // keep_first(1) keeps "web-1", and the text must match a fresh render of that row alone.
  rows.keep_first(1);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.text(), render_table({"NAME", "KIND"}, {{"web-1", "vm"}}));
  // Rows added after a keep_first join the narrowed table as if it had been built from scratch.
  rows.add(std::vector<std::string>{"db", "\xC3\xA9t\xC3\xA9"});
  EXPECT_EQ(rows.text(), render_table({"NAME", "KIND"}, {{"web-1", "vm"}, {"db", "\xC3\xA9t\xC3\xA9"}}));
  // keep_first(0) leaves the header, padded only to the header widths.
  rows.keep_first(0);
  EXPECT_EQ(rows.text(), "NAME  KIND\n");
}

TEST(RenderList, OneRowPerElement) {
  // Each column is a header plus a path: a plain member name or a JSON pointer into the element.
  std::vector<Column> columns = {{"NAME", "name"}, {"RUNNER", "/runner/name"}, {"LAST", "/last_run/finished_at"}};
  Json list = Json::array(
      {Json{
           {"name", "a"}, {"runner", {{"name", "r1"}}}, {"last_run", {{"finished_at", "2024-05-01T10:00:00.123456Z"}}}},
       Json{{"name", "b"}}});
  // The timestamp is cut to seconds. A missing member, as in element "b", shows as "-".
  EXPECT_EQ(render_list(list, columns),
            "NAME  RUNNER  LAST\n"
            "a     r1      2024-05-01T10:00:00Z\n"
            "b     -       -\n");
  // Anything but a non-empty array (null, an object, a string, an empty array) gives the header
  // line only.
  for (const Json& other : {Json(nullptr), Json::object(), Json("text"), Json::array()}) {
    EXPECT_EQ(render_list(other, columns), "NAME  RUNNER  LAST\n") << other;
  }
}

TEST(Cell, PointersAndMembers) {
  Json element{{"items", {{{"name", "first"}}}}, {"runners", {{"passed", 3}}}, {"a/b", 1}};
  EXPECT_EQ(cell(element, "/runners/passed"), "3");
  EXPECT_EQ(cell(element, "/items/0/name"), "first");
  // An out-of-range array index and a non-numeric index both give "-" rather than failing.
  EXPECT_EQ(cell(element, "/items/7/name"), "-");
  EXPECT_EQ(cell(element, "/items/x"), "-");
  // "~2" is not a valid pointer escape (only "~0" and "~1" are), so the cell is "-".
  EXPECT_EQ(cell(element, "/bad~2escape"), "-");
  // Without a leading "/" the whole text is one member name, so "a/b" finds the member of that
  // name.
  EXPECT_EQ(cell(element, "a/b"), "1");
  // An array has no members, so a member name on it gives "-".
  EXPECT_EQ(cell(Json::array({1}), "name"), "-");
}

TEST(CellTime, CutsTimestampsToSeconds) {
  struct Case {
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"2024-05-01T10:00:00.123456Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00+02:00", "2024-05-01T10:00:00Z"},
      {"2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z"},
      {"2024-05-01 10:00:00.5Z", "2024-05-01 10:00:00.5Z"},
      {"2024-05-01", "2024-05-01"},
      {12, "12"},
      {nullptr, "-"},
  };
  // Texts that are not in "T…Z" form, such as a space separator or a date alone, stay as they are;
  // numbers are written as text and null as "-".
  for (const Case& c : cases) EXPECT_EQ(cell_time(Json{{"at", c.value}}, "at"), c.text) << c.value;
}

TEST(CellText, EveryKindOfValue) {
  struct Case {
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullptr, "-"},
      {true, "yes"},
      {false, "no"},
      {42, "42"},
      {-7, "-7"},
      {2.0, "2.0"},
      {1e16, "1e+16"},
      {-1.5e-7, "-1.5e-7"},
      {0.00001, "0.00001"},
      {"", "-"},
      {"x", "x"},
      {Json::array(), "-"},
      {Json::array({Json::array({1, 2}), Json::array({3})}), "1,2,3"},
      {Json::array({nullptr, "x"}), "-,x"},
      {Json::object(), "-"},
      {Json{{"display_name", ""}, {"x", 1}}, ""},
      {Json{{"display_name", 5}, {"a", Json{{"b", 1}}}}, "a=b=1,display_name=5"},
  };
  // Booleans become yes/no, and floats keep a ".0" or use an exponent. An empty string gives "-",
  // but an empty string display_name gives "". Arrays are flattened and joined with commas, nested
  // ones included. An object with a string display_name shows that name; other objects show
  // key=value pairs in key order.
  for (const Case& c : cases) EXPECT_EQ(cell_text(c.value), c.text) << c.value;
}

TEST(RenderFields, AlignsValuesAfterTheLongestLabel) {
  // Labels are padded to the longest label plus ": ". "owner" (5) sets 7 columns, so "id:" gets
  // four spaces.
  EXPECT_EQ(render_fields({{"id", "a"}, {"owner", "b"}}), "id:    a\nowner: b\n");
  // An empty value still keeps the space after the colon.
  EXPECT_EQ(render_fields({{"note", ""}}), "note: \n");
  EXPECT_EQ(render_fields({}), "");
}

TEST(PrintObjectFields, TableAndJsonModes) {
  testing::TestContext t;
  print_object_fields(t.ctx, Json{{"slug", "acme"}, {"limits", {{"hosts", 10}}}});
  // Members come out in key order, "limits" before "slug", and a nested object is shown as
  // cell_text gives it.
  EXPECT_EQ(t.out->text, "limits: hosts=10\nslug:   acme\n");
  t.out->text.clear();
  print_object_fields(t.ctx, Json::array({1}));
  // In table mode a value that is not an object writes nothing.
  EXPECT_EQ(t.out->text, "");
  t.ctx.json = true;
  print_object_fields(t.ctx, Json::array({1}));
  // JSON mode prints any value, pretty, followed by a line feed.
  EXPECT_EQ(t.out->text, "[\n  1\n]\n");
}

TEST(KindHelpers, SelectByKindAndNames) {
  std::vector<Json> items = {Json{{"kind", "telegraf"}, {"id", 1}}, Json{{"kind", 3}}, Json{{"id", 2}},
                             Json{{"kind", "telegraf"}, {"id", 3}}};
  // Only string "kind" members count: the integer kind and the item without a kind are skipped.
  EXPECT_EQ(item_kinds(items), (std::vector<std::string>{"telegraf", "telegraf"}));
  std::vector<const Json*> selected = select_by_kind(items, "telegraf");
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ((*selected[1])["id"], 3);
  // Kind matching is case-sensitive.
  EXPECT_TRUE(select_by_kind(items, "Telegraf").empty());
  EXPECT_EQ(agent_kind_names({core::AgentKind::Vector, core::AgentKind::QuillmeshAgent}),
            (std::vector<std::string>{"vector", "quillmesh-agent"}));
}

}  // namespace
}  // namespace qm::commands
