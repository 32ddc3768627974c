/*
 * Checks how explain replies are read into entries and how entries render as text. The first test
 * feeds a reply with well-formed, mistyped and missing fields. It expects the winner first, then
 * the overridden contributions, with every unreadable field left empty. The second test renders a
 * few entries and compares the whole text.
 */
#include "spec/explain.h"

#include <gtest/gtest.h>

#include "spec/test_support.h"

namespace qm::spec {
namespace {

using testing::json;

TEST(ExplainEntries, ReadFromTheReply) {
  // The third overridden item and the second entry use wrong types throughout: a number where a
  // string belongs, a null winner and an object for `overridden`. None of it is kept, and `{}`
  // gives an entry with an empty path.
  const auto entries = explain_entries_from_reply(json(R"({"entries": [
      {"path": "inputs.cpu.percpu", "value": true,
       "winner": {"file": "layers/a.toml", "via_file": "bundles/b.toml", "template": "cpu",
                  "template_file": "templates/cpu.toml", "use": "main", "precedence": -5,
                  "directive": "replace", "value": false},
       "overridden": [{"file": "x", "precedence": 9223372036854775808, "directive": "set", "value": null},
                      {"file": 5, "directive": 3, "via_file": 1}, "not an object"]},
      {"path": 7, "value": null, "winner": null, "overridden": {"file": "y"}},
      {}]})"));
  ASSERT_EQ(entries.size(), 3u);
  const ExplainEntry& first = entries[0];
  EXPECT_EQ(first.path, "inputs.cpu.percpu");
  EXPECT_EQ(first.value, json("true"));
  // One winner plus three overridden items; the bare string still counts as a contribution and
  // reads as an empty one.
  ASSERT_EQ(first.contributions.size(), 4u);
  ExplainContribution winner{"layers/a.toml", "bundles/b.toml", "cpu", "templates/cpu.toml", "main", -5,
                             "replace",       json("false")};
  EXPECT_EQ(first.contributions[0], winner);
  // Too large for a signed integer, "set" and null leave the fields empty.
  EXPECT_EQ(first.contributions[1], ExplainContribution{"x"});
  EXPECT_EQ(first.contributions[2], ExplainContribution{});
  EXPECT_EQ(first.contributions[3], ExplainContribution{});
  EXPECT_EQ(entries[1], ExplainEntry{});
  EXPECT_EQ(entries[2], ExplainEntry{});
  // An `entries` that is no array, or a reply that is no object, gives no entries at all.
  EXPECT_TRUE(explain_entries_from_reply(json(R"({"entries": {}})")).empty());
  EXPECT_TRUE(explain_entries_from_reply(json("[]")).empty());
}

TEST(ExplainText, LinesPerEntryAndContribution) {
  const auto entries = explain_entries_from_reply(json(R"({"entries": [
      {"path": "inputs.cpu.percpu", "value": {"b": "x\"y", "a": [1, 2.5]},
       "winner": {"file": "layers/web.toml", "template_file": "templates/cpu.toml", "use": "main",
                  "precedence": 10, "directive": "replace", "value": {"b": "x\"y", "a": [1, 2.5]}},
       "overridden": [{"file": "layers/base.toml", "precedence": -3, "value": "old"},
                      {"file": "layers/v.toml", "via_file": "bundles/b.toml", "template_file": "t", "use": "u",
                       "precedence": 1, "directive": "absent"},
                      {"file": "layers/t.toml", "template_file": "t", "precedence": 2},
                      {"file": "layers/u.toml", "use": "u", "precedence": 2}]},
      {"path": "outputs.file", "winner": {"file": "routes/r.toml", "directive": "remove"},
       "overridden": [{"file": "routes/s.toml", "value": 1}]},
      {"path": "lonely", "value": "v"}]})"));
  // The source is "via_file via file" when via_file is set. Otherwise it is "template_file via
  // file (use ...)", but only when both template_file and use are set, and else the file alone.
  // The parenthesis holds the precedence, or "route" when it is missing, then the directive;
  // "absent" was dropped while reading. A missing value prints "(removed)", and object keys come
  // out sorted, a before b.
  EXPECT_EQ(
      render_explain_text(entries),
      "inputs.cpu.percpu = { a = [1, 2.5], b = \"x\\\"y\" }\n"
      "  \u2190 templates/cpu.toml via layers/web.toml (use main)  (10, replace) { a = [1, 2.5], b = \"x\\\"y\" }\n"
      "  \u2190 layers/base.toml  (-3) \"old\"\n"
      "  \u2190 bundles/b.toml via layers/v.toml  (1)\n"
      "  \u2190 layers/t.toml  (2)\n"
      "  \u2190 layers/u.toml  (2)\n"
      "outputs.file = (removed)\n"
      "  \u2190 routes/r.toml  (route, remove)\n"
      "  \u2190 routes/s.toml  (route) 1\n"
      "lonely = \"v\"\n");
  EXPECT_EQ(render_explain_text({}), "");
}

}  // namespace
}  // namespace qm::spec
