/*
 * Checks the rollout, pin and release views against literal expected text, with one table of cases
 * per builder. Each case pairs a JSON input with the row or text it must produce, and a failing
 * check prints that input. Most cases feed in missing or wrongly typed members to pin down the
 * fallbacks: "-", "null", "?" and "0/0". The last test drives the print functions through a
 * command context and runs every one of them in JSON mode over every reply.
 */
#include "commands/fleet/rollout_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

TEST(RolloutRow, StageByIndexAndPrefixedNumbers) {
  // The stages list is shared, so the cases differ only in current_stage and the other members.
  const std::string stages = R"("stages":[{"name":"canary"},{"name":"fleet"}])";
  struct Case {
    std::string rollout;
    TableRow row;
  };
  // The first case is complete, and its created_at loses the .5 fraction of a second. The others
  // vary current_stage. 0 and 1 pick by index, 2 is past the end, and -1, 1.5 and null pick
  // nothing. An object keyed "0" is not an array, so it also picks nothing.
  const std::vector<Case> cases = {
      {R"({"number":12,"agent_kind":"telegraf","state":"running","from_revision":3,"to_revision":4,
           "current_stage":1,"created_at":"2024-05-01T10:00:00.5Z",)" +
           stages + "}",
       {"RO-12", "telegraf", "running", "r3 \u2192 r4", "fleet", "2024-05-01T10:00:00Z"}},
      {R"({"current_stage":0,)" + stages + "}", {"RO-null", "-", "-", "rnull \u2192 rnull", "canary", "-"}},
      {R"({"current_stage":2,)" + stages + "}", {"RO-null", "-", "-", "rnull \u2192 rnull", "-", "-"}},
      {R"({"current_stage":-1,)" + stages + "}", {"RO-null", "-", "-", "rnull \u2192 rnull", "-", "-"}},
      {R"({"current_stage":1.5,)" + stages + "}", {"RO-null", "-", "-", "rnull \u2192 rnull", "-", "-"}},
      {R"({"current_stage":null,"number":"7",)" + stages + "}", {"RO-\"7\"", "-", "-", "rnull \u2192 rnull", "-", "-"}},
      {R"({"current_stage":0,"stages":{"0":{"name":"x"}}})", {"RO-null", "-", "-", "rnull \u2192 rnull", "-", "-"}},
  };
  // The input is streamed into the failure message so a failing case can be told apart from the
  // others.
  for (const Case& c : cases) EXPECT_EQ(rollout_row(json(c.rollout)), c.row) << c.rollout;
}

TEST(StageRow, AppliedCountsAndGuardrails) {
  struct Case {
    std::string stage;
    TableRow row;
  };
  // The second case has a string count and a fractional total, which both read as 0, and an empty
  // guardrail list, which gives "-". The third has a guardrail with only a non-numeric value,
  // which still yields a line: empty name, "-" for value and threshold, and "?" as the verdict.
  const std::vector<Case> cases = {
      {R"({"idx":0,"name":"canary","state":"baking","agents_applied":7,"agents_total":10,"bake_time":"15m",
           "guardrails":[{"name":"error_rate","value":0.5,"threshold":1,"ok":true},
                         {"name":"cpu","value":3,"threshold":0.9,"ok":false}]})",
       {"0", "canary", "baking", "7/10", "15m", "error_rate 0.50/1 ok; cpu 3.00/0.9 BREACHED"}},
      {R"({"agents_applied":"7","agents_total":1.5,"guardrails":[]})", {"-", "-", "-", "0/0", "-", "-"}},
      {R"({"guardrails":[{"value":"high"}]})", {"-", "-", "-", "0/0", "-", " -/- ?"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rollout_stage_row(json(c.stage)), c.row) << c.stage;
}

TEST(GuardrailLine, ValueThresholdAndVerdict) {
  struct Case {
    std::string guardrail;
    std::string line;
  };
  // Values round to two decimals, so 1 gives 1.00 and 0.953 gives 0.95. The last case has a
  // numeric name, a negative value and a string ok, which give an empty name and a "?" verdict.
  const std::vector<Case> cases = {
      {R"({"name":"err","value":1,"threshold":0.9,"ok":true})", "err 1.00/0.9 ok"},
      {R"({"name":"err","value":0.953,"threshold":0.9,"ok":false})", "err 0.95/0.9 BREACHED"},
      {R"({"name":"err","threshold":0.9})", "err -/0.9 ?"},
      {R"({"name":5,"value":-2,"ok":"yes"})", " -2.00/- ?"},
  };
  for (const Case& c : cases) EXPECT_EQ(guardrail_line(json(c.guardrail)), c.line) << c.guardrail;
}

TEST(SelectorShortForm, TableFormOrCellText) {
  struct Case {
    std::string selector;
    std::string cell;
  };
  // An empty object counts as all hosts, and so does one with empty matchLabels and
  // matchExpressions. A string, null and an object with an unknown key do not parse, so they fall
  // back to cell text.
  const std::vector<Case> cases = {
      {"{}", "(all hosts)"},
      {R"({"matchLabels":{},"matchExpressions":[]})", "(all hosts)"},
      {R"("env=prod")", "env=prod"},
      {"null", "-"},
      {R"({"matchLabels":{"env":"prod"}})", R"({"matchLabels":{"env":"prod"}})"},
      {R"({"unknown":1})", "unknown=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(selector_short_form(json(c.selector)), c.cell) << c.selector;
}

TEST(PinRow, Target) {
  struct Case {
    std::string pin;
    TableRow row;
  };
  // In the first case agent_id takes priority over kinds and selector, booleans read yes or no,
  // and times lose their fraction. The second has no agent_id, so the kinds are joined with a
  // comma ahead of the selector. In the third, a numeric agent_id is ignored and the missing kinds
  // show as "-".
  const std::vector<Case> cases = {
      {R"({"id":"p1","revision":7,"agent_id":"ag-1","agent_kinds":["vector"],"selector":{},"agents":1,
           "active_now":true,"starts_at":"2024-05-01T10:00:00.5Z","expires_at":"2024-05-02T10:00:00Z",
           "reason":"hotfix"})",
       {"p1", "r7", "agent ag-1", "1", "yes", "2024-05-01T10:00:00Z", "2024-05-02T10:00:00Z", "hotfix"}},
      {R"({"id":"p2","revision":8,"agent_kinds":["telegraf","vector"],"selector":{},"agents":3,"active_now":false})",
       {"p2", "r8", "telegraf,vector (all hosts)", "3", "no", "-", "-", "-"}},
      {R"({"agent_id":5,"selector":"env=prod"})", {"-", "rnull", "- env=prod", "-", "-", "-", "-", "-"}},
  };
  for (const Case& c : cases) EXPECT_EQ(pin_row(json(c.pin)), c.row) << c.pin;
}

TEST(RolloutShow, FieldsAndStages) {
  Json rollout = json(R"({"number":12,"agent_kind":"vector","state":"halted","halt_reason":"guardrail cpu",
      "from_revision":3,"to_revision":4,"change_sets":[4,7],"policy":"default",
      "created_at":"2024-05-01T10:00:00.5Z","created_by":"ana",
      "stages":[{"idx":0,"name":"canary","state":"done","agents_applied":2,"agents_total":2,"bake_time":"5m"},
                {"idx":1,"name":"fleet","state":"halted","agents_applied":1,"agents_total":40,
                 "guardrails":[{"name":"cpu","value":0.97,"threshold":0.9,"ok":false}]}]})");
  // Field labels are padded to one width and the stages table follows a blank line. A missing bake
  // time and a missing guardrail list both show "-".
  EXPECT_EQ(render_rollout_show(rollout),
            "rollout:     RO-12 vector\n"
            "state:       halted: guardrail cpu\n"
            "revisions:   r3 \u2192 r4\n"
            "change sets: CS-4, CS-7\n"
            "policy:      default\n"
            "created:     2024-05-01T10:00:00Z by ana\n"
            "\n"
            "#  STAGE   STATE   APPLIED  BAKE  GUARDRAILS\n"
            "0  canary  done    2/2      5m    -\n"
            "1  fleet   halted  1/40     -     cpu 0.97/0.9 BREACHED\n");
  const std::string bare =
      "rollout:     RO-null -\n"
      "state:       -\n"
      "revisions:   rnull \u2192 rnull\n"
      "change sets: -\n"
      "policy:      -\n"
      "created:     - by -\n";
  // All three inputs give the same bare text as an empty object: empty arrays, a null halt_reason
  // and a string change_sets all leave the optional parts out.
  for (const char* other : {R"({"stages":[],"change_sets":[]})", R"({"halt_reason":null,"change_sets":"4"})", "{}"}) {
    EXPECT_EQ(render_rollout_show(json(other)), bare) << other;
  }
  // The prefix goes before the compact JSON text, so strings keep their quotes and null appears as
  // null.
  EXPECT_EQ(change_set_labels({Json(4), Json("x"), Json()}), (std::vector<std::string>{"CS-4", "CS-\"x\"", "CS-null"}));
}

TEST(RolloutViews, TablesAndLines) {
  Json rollouts = json(R"({"items":[{"number":1,"agent_kind":"telegraf","state":"completed","from_revision":1,
                                     "to_revision":2,"created_at":"2024-05-01T10:00:00Z"}]})");
  // The item has no current_stage, so the STAGE column shows "-".
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, rollouts, rollouts_view()); }),
            "ROLLOUT  AGENT KIND  STATE      REVISIONS  STAGE  CREATED\n"
            "RO-1     telegraf    completed  r1 \u2192 r2    -      2024-05-01T10:00:00Z\n");
  // A reply without items still prints the header line.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, json("{}"), rollouts_view()); }),
            "ROLLOUT  AGENT KIND  STATE  REVISIONS  STAGE  CREATED\n");
  // An items member that is not an array also gives headers only.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_pins(ctx, json(R"({"items":"x"})")); }),
            "ID  REVISION  TARGET  AGENTS  ACTIVE  FROM  UNTIL  REASON\n");
  Json started = json(R"({"number":5,"agent_kind":"vector","from_revision":3,"to_revision":4,"state":"paused"})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_rollout_started(ctx, started); }),
            "started RO-5 (vector) r3 \u2192 r4\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_rollout_state(ctx, started); }), "RO-5: paused\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_rollout_state(ctx, json("{}")); }), "RO-null: -\n");
  Json pin = json(R"({"id":"p9","revision":12,"agents":3})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_pin_created(ctx, pin); }), "pin p9 to r12: 3 agent(s)\n");
  // A set_at with milliseconds and a +00:00 offset comes out as whole seconds with Z.
  Json releases = json(R"({"items":[{"agent_kind":"vector","revision":9,"rollout_id":"ro-1",
                                     "set_at":"2024-05-01T10:00:00.123+00:00"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_releases(ctx, releases); }),
            "AGENT KIND  REVISION  ROLLOUT  SET\n"
            "vector      9         ro-1     2024-05-01T10:00:00Z\n");
  // Every print function is run over every reply, including replies meant for other views, and
  // expect_json_mode checks each pair.
  for (const Json& reply : {rollouts, started, pin, releases}) {
    expect_json_mode(reply, [&](CommandContext& ctx) { print_list_reply(ctx, reply, rollouts_view()); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_rollout(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_rollout_started(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_rollout_state(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_pins(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_pin_created(ctx, reply); });
    expect_json_mode(reply, [&](CommandContext& ctx) { print_releases(ctx, reply); });
  }
}

}  // namespace
}  // namespace qm::commands
