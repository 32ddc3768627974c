/*
 * Tests print_list_pages by scripting pages on the test transport. Its output in each mode is
 * compared with what the same pages print when joined by api::get_all_pages and printed whole.
 * Further tests cover the item filter, JSON text large enough to go to a scratch file, and
 * failures on a later page, all of which must leave the output empty.
 */
#include "commands/output/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/senders.h"
#include "commands/output/spool.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::TestContext;

const std::vector<Column> kColumns = {{"NAME", "name"}, {"FIRST", "/v/0"}, {"SEEN", "seen_at"}};

// Scripts the pages of /l: the first at "/l?limit=1000", the next ones at
// the cursors "2", "3", … (which the bodies name).
void script_pages(TestContext& t, const std::vector<std::string>& pages) {
  // The first page has no cursor and page i is fetched at cursor i + 1. Each body must name the
  // next cursor itself, or the request goes unscripted.
  for (std::size_t i = 0; i < pages.size(); ++i) {
    std::string path = "/l?limit=1000";
    if (i > 0) path += "&cursor=" + std::to_string(i + 1);
    t.transport->reply(api::HttpMethod::Get, path, 200, pages[i]);
  }
}

struct Printed {
  std::string out;
  std::string error;
};

Printed print_pages(TestContext& t, bool json, const ItemFilter& keep = {}) {
  t.ctx.json = json;
  // Clearing the captured output lets one context print several times.
  t.out->text.clear();
  Printed printed;
  try {
    print_list_pages(t.ctx, "/l", column_view(kColumns), keep);
  } catch (const core::Error& error) {
    printed.error = error.chain();
  }
  printed.out = t.out->text;
  return printed;
}

// What the pages print whole: the joined value, as the exact writer and
// the table of a whole reply print it.
std::string joined_text(TestContext& t, bool json) {
  Json joined = api::get_all_pages(t.ctx.api(), "/l");
  if (json) return core::to_pretty_json(joined) + "\n";
  // A fresh context keeps the whole reply's table out of t's captured output.
  TestContext whole;
  print_list_reply(whole.ctx, joined, column_view(kColumns));
  return whole.out->text;
}

// Items printed as each page comes read as the pages joined whole print.
TEST(PrintListPages, PrintsWhatThePagesJoinedPrint) {
  struct Case {
    std::string name;
    std::vector<std::string> pages;
  };
  const std::vector<Case> cases = {
      {"one page", {R"({"items": [{"name": "a", "v": [1]}]})"}},
      {"one empty page", {R"({"items": [], "next_cursor": null})"}},
      {"members before, between and after items and next_cursor",
       {R"({"zz": true, "items": [{"name": "x"}], "": 0, "a": [1, {"b": {}}], "items_seen": 1, "m": "mid",
            "next_cursor": null, "o": {"p": [[]]}, "next": "n"})"}},
      {"empty pages among full ones",
       {R"({"items": [], "next_cursor": "2", "first": 1})",
        R"({"items": [{"name": "b", "seen_at": "2024-05-01T10:00:00.123Z"}, 2, "three", null, [4]],
            "next_cursor": "3"})",
        R"({"items": [], "last": {"nested": [[], {}]}})"}},
      {"nested values", {R"({"items": [{"name": {"display_name": "d"}, "v": [[1, [2]], {"a": {"b": {"c": []}}}]},
                      [[[{}]]], {"deep": [{"x": [{"y": [{"z": null}]}]}]}]})"}},
      {"unicode and control characters",
       {R"({"items": [{"name": "caf\u00e9 \ud83d\ude00", "\u043a\u043b\u044e\u0447": "\u0001\t\n\"\\/\u007f"}],
            "note\u0007": "\u00ff", "next_cursor": "2"})",
        R"({"items": [{"name": "tab\there", "v": ["\u2028"]}], "\u00e9": "after"})"}},
      {"numbers", {R"({"items": [1.50, -0.0, 1e16, 18446744073709551615, -9223372036854775808, 1.5e-7, 0]})"}},
      {"only the last page's members",
       {R"({"items": [1], "next_cursor": "2", "total": 2, "extra": "first"})", R"({"items": [2], "total": 3})"}},
      {"a page that names items twice", {R"({"items": [{"name": "dropped"}], "items": [{"name": "kept"}]})"}},
  };
  for (const Case& c : cases) {
    // Each case runs in both modes against its own fresh context and transport.
    for (bool json : {true, false}) {
      TestContext t;
      script_pages(t, c.pages);
      Printed printed = print_pages(t, json);
      EXPECT_EQ(printed.error, "") << c.name;
      EXPECT_EQ(printed.out, joined_text(t, json)) << c.name << (json ? " (JSON)" : " (table)");
    }
  }
}

TEST(PrintListPages, TheFilterLeavesItemsOutOfBothModes) {
  TestContext t;
  script_pages(t, {R"({"items": [{"name": "a"}, {"name": "b"}], "next_cursor": "2"})",
                   R"({"items": [{"name": "c"}], "total": 3})"});
  auto not_b = [](const Json& item) { return item.value("name", "") != "b"; };
  // "total" is the last page's 3 even though one item was filtered out.
  EXPECT_EQ(print_pages(t, true, not_b).out,
            "{\n  \"items\": [\n    {\n      \"name\": \"a\"\n    },\n    {\n      \"name\": \"c\"\n    }\n  ],\n"
            "  \"next_cursor\": null,\n  \"total\": 3\n}\n");
  EXPECT_EQ(print_pages(t, false, not_b).out, "NAME  FIRST  SEEN\na     -      -\nc     -      -\n");
  auto none = [](const Json&) { return false; };
  // Filtering out every item must give "[]" exactly as an empty list does.
  EXPECT_EQ(print_pages(t, true, none).out, "{\n  \"items\": [],\n  \"next_cursor\": null,\n  \"total\": 3\n}\n");
}

// Pages of a few MiB of JSON text: past the spool's memory the items' text
// waits in a scratch file, and comes out the same.
std::vector<std::string> large_pages() {
  std::vector<std::string> pages;
  for (int page = 0; page < 3; ++page) {
    Json items = Json::array();
    // Three pages of 2000 items with a 1000-character name come to about 6 million characters,
    // which the assertion below checks exceeds Spool::kMemoryBytes.
    for (int i = 0; i < 2000; ++i) items.push_back(Json{{"name", std::string(1000, char('a' + page))}, {"i", i}});
    Json body = Json{{"items", std::move(items)}};
    if (page < 2) body["next_cursor"] = std::to_string(page + 2);
    pages.push_back(core::to_compact_json(body));
  }
  return pages;
}

TEST(PrintListPages, JsonPastAFewMiBWaitsInAScratchFile) {
  const std::vector<std::string> pages = large_pages();
  platform::testing::MemoryFileSystem files;
  TestContext t;
  t.ctx.system.files = &files;
  script_pages(t, pages);
  const std::string expected = joined_text(t, true);
  ASSERT_GT(expected.size(), Spool::kMemoryBytes);
  EXPECT_EQ(print_pages(t, true).out, expected);
  // All the overflow goes into one scratch file.
  ASSERT_EQ(files.scratch_files.size(), 1u);
  EXPECT_GE(files.scratch_files[0]->size(), Spool::kMemoryBytes);

  // Where no scratch file can be made, all of it waits in memory.
  files.fail_scratch_files = "No such file or directory (os error 2)";
  // The count stays at one: the second run made no new scratch file, yet printed the same text.
  EXPECT_EQ(print_pages(t, true).out, expected);
  EXPECT_EQ(files.scratch_files.size(), 1u);
}

// A page that fails after others were read prints nothing in either mode,
// also when the text of the pages before is in a scratch file by then.
TEST(PrintListPages, AFailedPagePrintsNothing) {
  struct Case {
    std::string name;
    std::vector<std::string> pages;
    std::string error;
  };
  std::vector<std::string> large = large_pages();
  // Only the third page fails, after two large pages were read and their text possibly spooled.
  large.back() = "<html>";
  const std::vector<Case> cases = {
      {"a page that is not JSON",
       {R"({"items": [{"name": "a"}], "next_cursor": "2"})", "<html>"},
       "GET /l?limit=1000&cursor=2: the server's reply is not JSON: expected value at line 1 column 1"},
      {"a later page that is not JSON", large,
       "GET /l?limit=1000&cursor=3: the server's reply is not JSON: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    for (bool json : {true, false}) {
      // Each run gets a fresh file system, so no scratch file carries over between runs.
      platform::testing::MemoryFileSystem files;
      TestContext t;
      t.ctx.system.files = &files;
      script_pages(t, c.pages);
      Printed printed = print_pages(t, json);
      EXPECT_EQ(printed.error, c.error) << c.name;
      EXPECT_EQ(printed.out, "") << c.name;
    }
  }

  TestContext t;
  script_pages(t, {R"({"items": [1], "next_cursor": "2"})"});
  // A 500 reply on the second page turns its "title" into the error "500 Internal".
  t.transport->reply(api::HttpMethod::Get, "/l?limit=1000&cursor=2", 500, R"({"title": "Internal"})");
  for (bool json : {true, false}) {
    Printed printed = print_pages(t, json);
    EXPECT_EQ(printed.error, "500 Internal");
    EXPECT_EQ(printed.out, "");
  }
}

}  // namespace
}  // namespace qm::commands
