/*
 * Checks the fleet agent views by their exact output. table_text runs a view in text mode and
 * returns what it wrote. run_view also reports the count of writes, and expect_json_mode runs the
 * same view in JSON mode against the reply. Most tests use case tables, and each failure message
 * names the input JSON.
 */
#include "commands/fleet/agent_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

TEST(RevisionSummary, RevisionAndShortHash) {
  struct Case {
    std::string record;
    std::string text;
  };
  // The cases cover a hash cut to 12 characters, a shorter hash kept whole and a missing hash
  // shown as "-". They also show a string or fractional revision dropped, and a top-level null
  // giving "-".
  const std::vector<Case> cases = {
      {R"({"revision":42,"hash":"0123456789abcdef0123"})", "r42 0123456789ab"},
      {R"({"hash":"0123456789abcdef0123"})", "0123456789ab"},
      {R"({"revision":7})", "r7 -"},
      {R"({"revision":7,"hash":"abc"})", "r7 abc"},
      {R"({"revision":"7","hash":5})", "-"},
      {R"({"revision":1.0,"hash":"x"})", "x"},
      // Twelve characters, not twelve bytes.
      {R"({"revision":1,"hash":"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"})",
       "r1 \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
      {"null", "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(revision_summary(json(c.record)), c.text) << c.record;
}

// Besides the full layout, this pins several rules. An empty external_id shows "-", and false
// shows "no". last_seen_at loses its fraction without rounding (.999Z becomes :00Z). A record
// without a revision shows only its hash, an absent record shows "-", and an object of flags
// renders as key=value.
TEST(AgentShow, AllFields) {
  Json agent = json(R"({"host_name":"web1","kind":"telegraf","version":"1.30.0","id":"ag-1","external_id":"",
      "health":"degraded","health_message":"disk full","sync":"behind","sync_reason":"pinned",
      "desired":{"revision":42,"hash":"0123456789abcdef"},"served":{"hash":"fedcba9876543210"},
      "assurance":"tpm","identity_subject":"CN=web1","pending_approval":false,"quarantined":true,
      "quarantine_reason":"leak","last_seen_at":"2024-05-01T10:00:00.999Z","last_source_ip":"10.0.0.1",
      "pin_id":"pin-1","rollout_id":"ro-9","flags":{"debug":true}})");
  EXPECT_EQ(render_agent_show(agent),
            "host:             web1\n"
            "kind:             telegraf\n"
            "version:          1.30.0\n"
            "id:               ag-1\n"
            "external id:      -\n"
            "health:           degraded: disk full\n"
            "sync:             behind (pinned)\n"
            "desired:          r42 0123456789ab\n"
            "served:           fedcba987654\n"
            "applied:          -\n"
            "assurance:        tpm\n"
            "identity:         CN=web1\n"
            "pending approval: no\n"
            "quarantined:      yes: leak\n"
            "last seen:        2024-05-01T10:00:00Z\n"
            "source ip:        10.0.0.1\n"
            "pin:              pin-1\n"
            "rollout:          ro-9\n"
            "flags:            debug=yes\n");
}

TEST(AgentShow, OptionalLinesAndQuarantine) {
  // Every case has the same fields before and after the quarantined line, and only that line and
  // the optional extra lines differ between cases.
  const std::string common =
      "host:             -\nkind:             -\nversion:          -\nid:               -\nexternal id:      -\n"
      "health:           -\nsync:             -\ndesired:          -\nserved:           -\napplied:          -\n"
      "assurance:        -\nidentity:         -\npending approval: -\n";
  const std::string tail = "last seen:        -\nsource ip:        -\n";
  struct Case {
    std::string agent;
    std::string quarantined;
    std::string extra;
  };
  // Null pin and rollout values, empty flags and a non-string health_message add nothing. A
  // numeric pin_id is shown as "3", and an array of flags is listed by its values.
  const std::vector<Case> cases = {
      {R"({"quarantined":true})", "yes: -", ""},
      {R"({"quarantined":"true","pin_id":null,"rollout_id":null,"flags":{}})", "no", ""},
      {R"({"flags":[],"health_message":5,"sync_reason":null})", "no", ""},
      {R"({"flags":["canary"],"pin_id":3})", "no", "pin:              3\nflags:            canary\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render_agent_show(json(c.agent)), common + "quarantined:      " + c.quarantined + "\n" + tail + c.extra)
        << c.agent;
  }
}

TEST(AgentViews, ConfigIsWrittenAsServed) {
  // The content is written as served, with no line end added after its last line.
  EXPECT_EQ(table_text([](CommandContext& ctx) { print_agent_config(ctx, json(R"({"content":"[agent]\nx = 1"})")); }),
            "[agent]\nx = 1");
  // A numeric content writes nothing, so both the output and the count of writes are zero.
  testing::ViewRun missing =
      testing::run_view(false, [](CommandContext& ctx) { print_agent_config(ctx, json(R"({"content":7})")); });
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.writes, 0);
}

TEST(AgentViews, Lists) {
  struct Case {
    std::function<void(CommandContext&, const Json&)> view;
    std::string reply;
    std::string text;
  };
  // Columns are padded to their widest cell, with two spaces between them. The log "ts" is kept
  // whole, while updated_at and requested_at lose their fractions. A missing member shows "-".
  const std::vector<Case> cases = {
      {print_agent_logs,
       R"({"items":[{"ts":"2024-05-01T10:00:00.123456+02:00","level":"WARN","source":"inputs.cpu",
                     "instance_key":"cpu","message":"slow"}]})",
       "TIME                              LEVEL  SOURCE      INSTANCE  MESSAGE\n"
       "2024-05-01T10:00:00.123456+02:00  WARN   inputs.cpu  cpu       slow\n"},
      {print_agent_units,
       R"({"items":[{"component_id":"system/metrics","unit_id":"u1","unit_type":"input","state":"HEALTHY",
                     "updated_at":"2024-05-01T10:00:00.5Z"}]})",
       "COMPONENT       UNIT  TYPE   STATE    UPDATED               MESSAGE\n"
       "system/metrics  u1    input  HEALTHY  2024-05-01T10:00:00Z  -\n"},
      {print_agent_events, R"({"items":[{"ts":"t1","field":"health","from":"ok","to":"degraded"}]})",
       "TIME  FIELD   FROM  TO        DETAIL\n"
       "t1    health  ok    degraded  -\n"},
      {print_diagnostics_list,
       R"({"items":[{"action_id":"a1","state":"done","size":2048,"requested_at":"2024-05-01T10:00:00.123Z"}]})",
       "ACTION  STATE  SIZE  REQUESTED             ERROR\n"
       "a1      done   2048  2024-05-01T10:00:00Z  -\n"},
      {print_agent_logs, "{}", "TIME  LEVEL  SOURCE  INSTANCE  MESSAGE\n"},
      {print_agent_units, R"({"items":{}})", "COMPONENT  UNIT  TYPE  STATE  UPDATED  MESSAGE\n"},
      {print_agent_events, "[]", "TIME  FIELD  FROM  TO  DETAIL\n"},
      {print_diagnostics_list, "null", "ACTION  STATE  SIZE  REQUESTED  ERROR\n"},
  };
  for (const Case& c : cases) {
    Json reply = json(c.reply);
    EXPECT_EQ(table_text([&](CommandContext& ctx) { c.view(ctx, reply); }), c.text) << c.reply;
    // The same view must also pass the JSON mode check with the same reply.
    expect_json_mode(reply, [&](CommandContext& ctx) { c.view(ctx, reply); });
  }
}

TEST(AgentViews, PipelineFieldsThenTwoTables) {
  Json reply = json(R"({"artifact_hash":"abc","history_status":"ok","latest_sample_at":"2024-05-01T10:00:00.5Z",
      "topology":{"components":[{"id":"c1","section":"inputs","component_type":"cpu","instance_key":"cpu"}],
                  "edges":[{"source":"c1","output":"out","target":"c2"}]}})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_agent_pipeline(ctx, reply); }),
            "artifact:      abc\n"
            "history:       ok\n"
            "latest sample: 2024-05-01T10:00:00.5Z\n"
            "ID  SECTION  TYPE  INSTANCE\n"
            "c1  inputs   cpu   cpu\n"
            "\nedges:\n"
            "SOURCE  OUTPUT  TARGET\n"
            "c1      out     c2\n");
  // An empty reply still prints the three field labels and both table headers, with the blank line
  // before "edges:".
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_agent_pipeline(ctx, json("{}")); }),
            "artifact:      -\nhistory:       -\nlatest sample: -\nID  SECTION  TYPE  INSTANCE\n"
            "\nedges:\nSOURCE  OUTPUT  TARGET\n");
}

TEST(AgentViews, OneLineResults) {
  Json action = json(R"({"type":"SETTINGS","id":"act-1"})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_action_queued(ctx, action); }),
            "queued SETTINGS action act-1\n");
  Json requested = json(R"({"id":"diag-7"})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_diagnostics_requested(ctx, requested, "web 1"); }),
            "requested diagnostics diag-7 from web 1\n");
  Json bundle = json(R"({"file":"bundle.zip","size":2048})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_bundle_written(ctx, bundle); }),
            "wrote bundle.zip (2048 bytes)\n");
  // With neither member present, the file shows "-" while the size shows "null", the difference
  // between cell and json_text.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_bundle_written(ctx, json("{}")); }), "wrote - (null bytes)\n");
  expect_json_mode(bundle, [&](CommandContext& ctx) { print_bundle_written(ctx, bundle); });
  expect_json_mode(action, [&](CommandContext& ctx) { print_action_queued(ctx, action); });
  expect_json_mode(requested, [&](CommandContext& ctx) { print_diagnostics_requested(ctx, requested, "h"); });
  // The action reply is reused for the detail, config and pipeline views just to check their JSON
  // mode, whatever members it lacks.
  expect_json_mode(action, [&](CommandContext& ctx) { print_agent(ctx, action); });
  expect_json_mode(action, [&](CommandContext& ctx) { print_agent_config(ctx, action); });
  expect_json_mode(action, [&](CommandContext& ctx) { print_agent_pipeline(ctx, action); });
}

}  // namespace
}  // namespace qm::commands
