/*
 * Checks print_explain in both modes: table mode renders each entry as "path = value" over an
 * arrow line naming the winning file and its precedence, and JSON mode passes the reply through.
 */
#include "commands/workcopy/explain_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using testing::expect_json_mode;
using testing::json;
using testing::table_text;

TEST(ExplainView, PrintsTheExplainTextOrTheReply) {
  const core::Json reply = json(R"({"entries": [{"path": "a.b", "value": 1,
      "winner": {"file": "layers/a.toml", "precedence": 5}}], "host": "h1"})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_explain(ctx, reply); }),
            "a.b = 1\n  \u2190 layers/a.toml  (5)\n");
  // A reply without entries renders as empty text, with no header or blank line.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_explain(ctx, json("{}")); }), "");
  expect_json_mode(reply, [&](CommandContext& ctx) { print_explain(ctx, reply); });
}

}  // namespace
}  // namespace qm::commands
