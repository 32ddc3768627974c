/*
 * Unit tests for the connection renderers. They check the exact table-mode text of run effects,
 * runs, list tables, connection detail, check replies and push previews, and that JSON mode prints
 * each reply as it came. kEmptyEffect and kEmptyRun are the text for an effect or run with no
 * usable members, and expected output is assembled from them. table_text captures the table-mode
 * output of one print call, and expect_json_mode checks the JSON-mode output.
 */
#include "commands/connections/connection_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

// Every counter renders as "-". The agents line is "- of -" because its two parts are rendered
// separately.
const std::string kEmptyEffect =
    "records:             -\n"
    "matched:             -\n"
    "hosts created:       -\n"
    "hosts changed:       -\n"
    "hosts losing labels: -\n"
    "agents changed:      - of -\n"
    "keys changed:        -\n"
    "sensitive keys:      -\n"
    "members added:       -\n"
    "members removed:     -\n"
    "members pending:     -\n";

// Field labels are padded to the longest label, "exceeded".
const std::string kEmptyRun =
    "run:      -\n"
    "state:    -\n"
    "error:    -\n"
    "exceeded: -\n"
    "approver: -\n"
    "created:  -\n";

TEST(RunEffect, CountersChangesAndProblems) {
  // The second change has a numeric host and a string `labels`. The second member change has a
  // null user and no team, which checks the empty-text fallbacks.
  Json effect = json(R"({"records":10,"matched":8,"hosts_created":1,"hosts_changed":2,"hosts_losing_labels":0,
      "agents_changed":3,"agents_total":10,"keys_changed":["env","tier"],"sensitive_keys":[],"members_added":1,
      "members_removed":0,"members_pending":2,
      "changes":[{"host":"db1","created":true,"labels":{"tier":{"after":"web"},"env":{"before":"dev","after":"prod"}}},
                 {"host":7,"labels":"x"}],
      "member_changes":[{"change":"add","user":"ana","team":"db"},{"change":"remove","user":null}],
      "problem_count":2,
      "problems":[{"code":"conflict","key":"env","detail":"two values"},{"code":"empty"}]})");
  // The labels come out as env before tier although the input lists tier first. tier has no
  // "before", so that side shows the en dash.
  EXPECT_EQ(render_run_effect(effect),
            "records:             10\n"
            "matched:             8\n"
            "hosts created:       1\n"
            "hosts changed:       2\n"
            "hosts losing labels: 0\n"
            "agents changed:      3 of 10\n"
            "keys changed:        env,tier\n"
            "sensitive keys:      -\n"
            "members added:       1\n"
            "members removed:     0\n"
            "members pending:     2\n"
            "  db1 (created): env: dev \u2192 prod, tier: \u2013 \u2192 web\n"
            "  : \n"
            "  add ana db\n"
            "  remove  \n"
            "\nproblems (2):\n"
            "  conflict env: two values\n"
            "  empty : \n");
  // Zero, negative, fractional, exponent, string and null counts all suppress the problems, so the
  // output is exactly kEmptyEffect although `problems` has an entry.
  for (const char* count : {"0", "-1", "2.0", "2e0", "\"2\"", "null"}) {
    Json other = json(std::string(R"({"problem_count":)") + count + R"(,"problems":[{"code":"x"}]})");
    EXPECT_EQ(render_run_effect(other), kEmptyEffect) << count;
  }
  EXPECT_EQ(render_run_effect(json("null")), kEmptyEffect);
  EXPECT_EQ(render_run_effect(json(R"(["not an effect"])")), kEmptyEffect);
  // A positive count without a `problems` array still prints the heading with nothing under it.
  EXPECT_EQ(render_run_effect(json(R"({"problem_count":1})")), kEmptyEffect + "\nproblems (1):\n");
  // The largest unsigned 64-bit value is beyond the signed range and still counts.
  EXPECT_EQ(render_run_effect(json(R"({"problem_count":18446744073709551615,"problems":[{"code":"c"}]})")),
            kEmptyEffect + "\nproblems (18446744073709551615):\n  c : \n");
}

TEST(RunEffect, ServerTextInTheDetailLinesShowsItsControlCharactersEscaped) {
  Json effect = json(R"({"changes":[{"host":"db\u001b[2J1","labels":{"env\n":{"before":"a\u0007","after":"b\r"}}}],
      "member_changes":[{"change":"add","user":"ana\u009b","team":"db\nroot ok"}],
      "problem_count":1,"problems":[{"code":"c\u007f","key":"k","detail":"line1\nline2"}]})");
  // Control characters in hosts, label keys and values, members and problems come out as a
  // backslash, "x" and two lowercase hex digits, including newline and carriage return.
  EXPECT_EQ(render_run_effect(effect), kEmptyEffect +
                                           "  db\\x1b[2J1: env\\x0a: a\\x07 \u2192 b\\x0d\n"
                                           "  add ana\\x9b db\\x0aroot ok\n"
                                           "\nproblems (1):\n"
                                           "  c\\x7f k: line1\\x0aline2\n");
}

TEST(ConnectionRun, FieldsThenEffect) {
  Json run = json(R"({"id":"run-1","state":"held","exceeded":["hosts_changed","agents"],"approver":"ops",
                      "created_at":"2024-05-01T10:00:00.123Z","effect":{"records":1}})");
  // The effect has only `records`, so the expected text swaps the first line of kEmptyEffect and
  // keeps everything after its first newline.
  EXPECT_EQ(render_connection_run(run),
            "run:      run-1\n"
            "state:    held\n"
            "error:    -\n"
            "exceeded: hosts_changed,agents\n"
            "approver: ops\n"
            "created:  2024-05-01T10:00:00.123Z\n" +
                std::string("records:             1\n") + kEmptyEffect.substr(kEmptyEffect.find('\n') + 1));
  // A null run gives every field and every counter as dashes.
  EXPECT_EQ(render_connection_run(json("null")), kEmptyRun + kEmptyEffect);
  // The single-run print command produces the same text as render_connection_run.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection_run(ctx, run); }), render_connection_run(run));
}

TEST(ConnectionViews, ListsWithDerivedColumns) {
  // The second item carries stale "last" and "held" members to show they are overwritten. The
  // third element is not an object and renders as a row of dashes.
  Json connections = json(R"({"items":[
      {"name":"cmdb","kind":"servicenow","label_keys":["env","owner"],"enabled":true,
       "last_run":{"state":"succeeded"},"held_run":{"id":"r2"}},
      {"name":"idle","kind":"ldap","enabled":false,"last":"stale","held":"stale"},
      "not a connection"]})");
  // Booleans render as yes/no, and a missing last_run gives "-" under LAST RUN.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection_list(ctx, connections); }),
            "NAME  KIND        KEYS       ENABLED  LAST RUN   HELD\n"
            "cmdb  servicenow  env,owner  yes      succeeded  yes\n"
            "idle  ldap        -          no       -          no\n"
            "-     -           -          -        -          -\n");
  Json runs = json(R"({"items":[{"id":"r1","trigger":"schedule","state":"applied","exceeded":[],
                                 "effect":{"hosts_changed":4,"agents_changed":9},"created_at":"2024-05-01T10:00:00.5Z"},
                                {"id":"r2","hosts":"stale","agents":"stale"}]})");
  // The table cells drop the fractional seconds of the timestamp, whereas the field views in the
  // other tests keep them.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection_runs(ctx, runs); }),
            "ID  TRIGGER   STATE    HOSTS  AGENTS  EXCEEDED  CREATED\n"
            "r1  schedule  applied  4      9       -         2024-05-01T10:00:00Z\n"
            "r2  -         -        -      -       -         -\n");
  Json records = json(R"({"items":[{"key":"k1","host":"web1","labels":{"env":"prod"},"agents":2,
                                    "last_seen_at":"2024-05-01T10:00:00.5Z"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_inventory_records(ctx, records); }),
            "KEY  HOST  LABELS    AGENTS  LAST SEEN\n"
            "k1   web1  env=prod  2       2024-05-01T10:00:00Z\n");
  // Replies without an `items` array (empty object, object items, null, array) give only the
  // header row in all three lists.
  for (const char* reply : {"{}", R"({"items":{"a":1}})", "null", "[]"}) {
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection_list(ctx, json(reply)); }),
              "NAME  KIND  KEYS  ENABLED  LAST RUN  HELD\n");
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection_runs(ctx, json(reply)); }),
              "ID  TRIGGER  STATE  HOSTS  AGENTS  EXCEEDED  CREATED\n");
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_inventory_records(ctx, json(reply)); }),
              "KEY  HOST  LABELS  AGENTS  LAST SEEN\n");
  }
  // The derived members go into a copy: JSON mode shows the reply as it came.
  expect_json_mode(connections, [&](CommandContext& ctx) { print_connection_list(ctx, connections); });
  expect_json_mode(runs, [&](CommandContext& ctx) { print_connection_runs(ctx, runs); });
  expect_json_mode(records, [&](CommandContext& ctx) { print_inventory_records(ctx, records); });
}

TEST(ConnectionViews, DetailWithHeldAndLastRuns) {
  // json_text prints config compactly with keys sorted ("url" before "z"), and a missing limits
  // member prints as null.
  const std::string fields =
      "connection: cmdb\n"
      "kind:       servicenow\n"
      "config:     {\"url\":\"https://x\",\"z\":[1,2.5]}\n"
      "credential: set\n"
      "label keys: env\n"
      "limits:     null\n"
      "enabled:    yes\n";
  const std::string base =
      R"("name":"cmdb","kind":"servicenow","config":{"z":[1,2.5],"url":"https://x"},"credential_set":true,)"
      R"("label_keys":["env"],"enabled":true)";
  // Builds the expected run block: the given id, dashes for the other fields and an empty effect.
  auto run_text = [](std::string id) {
    return "run:      " + id + "\n" + kEmptyRun.substr(kEmptyRun.find('\n') + 1) + kEmptyEffect;
  };
  struct Case {
    std::string runs;
    std::string tail;
  };
  // Cases: no runs; held and last runs with the same id, shown once; different ids, both shown;
  // only a last run; a non-object held run, which is ignored; a last run without an id, skipped
  // because its null id equals the absent held run's null id.
  const std::vector<Case> cases = {
      {"", ""},
      {R"(,"held_run":{"id":"r2"},"last_run":{"id":"r2"})", "\nheld run:\n" + run_text("r2")},
      {R"(,"held_run":{"id":"r2"},"last_run":{"id":"r3"})",
       "\nheld run:\n" + run_text("r2") + "\nlast run:\n" + run_text("r3")},
      {R"(,"last_run":{"id":"r3"})", "\nlast run:\n" + run_text("r3")},
      {R"(,"held_run":"r2","last_run":{"id":"r3"})", "\nlast run:\n" + run_text("r3")},
      {R"(,"last_run":{"state":"failed"})", ""},
  };
  for (const Case& c : cases) {
    Json connection = json("{" + base + c.runs + "}");
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection(ctx, connection); }), fields + c.tail) << c.runs;
    expect_json_mode(connection, [&](CommandContext& ctx) { print_connection(ctx, connection); });
  }
  // None of these is exactly true, so each prints the en dash, and all other fields fall back.
  for (const char* credential : {"false", "\"yes\"", "null"}) {
    Json connection = json(std::string(R"({"credential_set":)") + credential + "}");
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection(ctx, connection); }),
              "connection: -\nkind:       -\nconfig:     null\ncredential: \u2013\nlabel keys: -\n"
              "limits:     null\nenabled:    -\n")
        << credential;
  }
}

TEST(ConnectionViews, CheckAndInventoryPush) {
  Json check = json(R"({"status":"accepted","checked_at":"2024-05-01T10:00:00.123Z","version":"v2"})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_connection_check(ctx, check); }),
            "status:  accepted\nchecked: 2024-05-01T10:00:00.123Z\nversion: v2\n");
  Json push = json(R"({"effect":{"records":1},"exceeded":["hosts_changed","agents_changed"]})");
  const std::string effect = render_run_effect(push["effect"]);
  // Without the held flag the push view is only the effect text.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_inventory_push(ctx, push, false); }), effect);
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_inventory_push(ctx, push, true); }),
            effect + "would be held: exceeds hosts_changed,agents_changed (decided by -)\n");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_inventory_push(ctx, json("{}"), false); }), kEmptyEffect);
  expect_json_mode(check, [&](CommandContext& ctx) { print_connection_check(ctx, check); });
  expect_json_mode(push, [&](CommandContext& ctx) { print_inventory_push(ctx, push, true); });
  // The single-run print command on a push reply also leaves JSON mode showing the reply
  // unchanged.
  expect_json_mode(push, [&](CommandContext& ctx) { print_connection_run(ctx, push); });
}

}  // namespace
}  // namespace qm::commands
