/*
 * Checks the fleet views against the exact terminal text they print, building replies with json()
 * and capturing a text-mode run with table_text. Many cases feed missing or wrongly typed members
 * to pin down that cells fall back to "-" instead of throwing. Each view is also run in JSON mode
 * through expect_json_mode, and a failing output stream is shown to surface as core::Error.
 */
#include "commands/fleet/fleet_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

// The agents header with no rows: each column is as wide as its title, with two spaces between
// columns, which is what render_agents_table prints for anything but a non-empty array.
const std::string kAgentsHeader = "HOST  KIND  VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n";

TEST(AgentsTableRow, DerivedCells) {
  struct Case {
    std::string agent;
    TableRow row;
  };
  // The cases cover a full agent, both flags set, a non-boolean pending_approval, an empty reason
  // with non-integer revisions, a numeric reason with an out-of-range and a negative revision, and
  // a value that is not an object.
  const std::vector<Case> cases = {
      {R"({"host_name":"web1","kind":"telegraf","version":"1.30.0","health":"ok","sync":"in_sync",
           "desired":{"revision":12},"applied":{"revision":11}})",
       {"web1", "telegraf", "1.30.0", "ok", "in_sync", "r12", "r11", "-"}},
      {R"({"pending_approval":true,"quarantined":true,"desired":{"revision":12}})",
       {"-", "-", "-", "-", "-", "r12", "-", "pending-approval,quarantined"}},
      {R"({"quarantined":true,"pending_approval":"yes","sync":"drift","sync_reason":"render failed"})",
       {"-", "-", "-", "-", "drift (render failed)", "-", "-", "quarantined"}},
      {R"({"sync":"stale","sync_reason":"","desired":{"revision":"12"},"applied":{"revision":1.5}})",
       {"-", "-", "-", "-", "stale ()", "-", "-", "-"}},
      {R"({"sync":"stale","sync_reason":7,"desired":{"revision":9223372036854775808},"applied":{"revision":-3}})",
       {"-", "-", "-", "-", "stale", "-", "r-3", "-"}},
      {R"("not an agent")", {"-", "-", "-", "-", "-", "-", "-", "-"}},
  };
  // Streaming the agent text names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(agents_table_row(json(c.agent)), c.row) << c.agent;
}

TEST(RenderAgentsTable, RowsInOrderOrTheHeaderAlone) {
  // Column widths follow the longest cell, so db-1, web-10 and telegraf set the widths of HOST and
  // KIND; the second agent lacks most members and shows "-" throughout.
  EXPECT_EQ(render_agents_table(json(R"([{"host_name":"db-1","kind":"vector","version":"0.38.0","health":"degraded",
                                          "sync":"behind","desired":{"revision":4},"pending_approval":true},
                                         {"host_name":"web-10","kind":"telegraf"}])")),
            "HOST    KIND      VERSION  HEALTH    SYNC    DESIRED  APPLIED  FLAGS\n"
            "db-1    vector    0.38.0   degraded  behind  r4       -        pending-approval\n"
            "web-10  telegraf  -        -         -       -        -        -\n");
  // An empty array, null, an object and a string all print the header alone.
  for (const char* other : {"[]", "null", "{}", R"("x")"}) EXPECT_EQ(render_agents_table(json(other)), kAgentsHeader);
}

TEST(HostViews, Lists) {
  // The fraction of a second in last_seen_at is not printed, and labels print as key=value pairs
  // joined by commas.
  Json hosts = json(R"({"items":[{"name":"web1","kind":"vm","owner":"ops","last_seen_at":"2024-05-01T10:00:00.5Z",
                                  "labels":{"env":"prod","team":"db"}},{"name":"db1"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, hosts, hosts_view()); }),
            "NAME  KIND  OWNER  LAST SEEN             LABELS\n"
            "web1  vm    ops    2024-05-01T10:00:00Z  env=prod,team=db\n"
            "db1   -     -      -                     -\n");
  // A reply with no items prints the header alone.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, json("{}"), hosts_view()); }),
            "NAME  KIND  OWNER  LAST SEEN  LABELS\n");
  // Labels given as team then env still print env first, in key order.
  Json labels = json(R"({"name":"web1","labels":{"team":"db","env":"prod"}})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_host_labels(ctx, labels); }), "web1: env=prod,team=db\n");
  // A reply without labels prints "-" after the name.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_host_labels(ctx, json(R"({"name":"web1"})")); }), "web1: -\n");
  // The 7 is skipped and not counted.
  Json owners = json(R"({"hosts":["a",7,"b"]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_owner_changed(ctx, owners); }),
            "owner changed on 2 host(s)\n  a\n  b\n");
  // A hosts member that is a string rather than an array counts no hosts.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_owner_changed(ctx, json(R"({"hosts":"a"})")); }),
            "owner changed on 0 host(s)\n");
}

TEST(HostViews, HostDetailWithItsThreeTables) {
  Json host = json(R"({"name":"web1","kind":"vm","owner":"ops","last_seen_at":"2024-05-01T10:00:00.123+02:00",
                       "label_sources":[{"key":"env","value":"prod","source":"cmdb","effective":true}],
                       "agents":[{"host_name":"web1","kind":"telegraf","version":"1.30.0","health":"ok",
                                  "sync":"in_sync","desired":{"revision":3},"applied":{"revision":3}}]})");
  // The file has no agent_kind, so that column shows "-", while precedence prints as the number.
  Json files = json(R"({"items":[{"path":"layers/base.toml","kind":"Layer","precedence":100}]})");
  // Each section's table sits two spaces in under its heading, and a true effective prints as yes.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_host(ctx, host, files); }),
            "name:      web1\n"
            "kind:      vm\n"
            "owner:     ops\n"
            "last seen: 2024-05-01T10:00:00Z\n"
            "\nlabels:\n"
            "  KEY  VALUE  SOURCE  EFFECTIVE\n"
            "  env  prod   cmdb    yes\n"
            "\nagents:\n"
            "  HOST  KIND      VERSION  HEALTH  SYNC     DESIRED  APPLIED  FLAGS\n"
            "  web1  telegraf  1.30.0   ok      in_sync  r3       r3       -\n"
            "\nmatching spec objects:\n"
            "  PATH              KIND   AGENT KIND  PRECEDENCE\n"
            "  layers/base.toml  Layer  -           100\n");
  // A host with only a name still prints every field and all three table headers; the agents
  // section is kAgentsHeader indented.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_host(ctx, json(R"({"name":"bare"})"), json("{}")); }),
            "name:      bare\n"
            "kind:      -\n"
            "owner:     -\n"
            "last seen: -\n"
            "\nlabels:\n"
            "  KEY  VALUE  SOURCE  EFFECTIVE\n"
            "\nagents:\n"
            "  " +
                kAgentsHeader +
                "\nmatching spec objects:\n"
                "  PATH  KIND  AGENT KIND  PRECEDENCE\n");
  // JSON mode must print host and files wrapped in one object.
  expect_json_mode(Json{{"host", host}, {"files", files}}, [&](CommandContext& ctx) { print_host(ctx, host, files); });
}

TEST(AgentsListViews, SummaryAndList) {
  // The second group has no env, so its ENV cell is "-"; the reply has no total, so the last line
  // is "total: -".
  Json summary = json(R"({"groups":[{"key":{"version":"1.30","env":"prod"},"count":4},
                                    {"key":{"version":"1.29"},"count":1}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) {
              print_agents_summary(ctx, summary, {"version", "env"});
            }),
            "VERSION  ENV   AGENTS\n"
            "1.30     prod  4\n"
            "1.29     -     1\n"
            "total: -\n");
  // No groups leaves only the header line above the total line.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_agents_summary(ctx, json(R"({"total":0})"), {"health"}); }),
            "HEALTH  AGENTS\ntotal: 0\n");
  Json agents = json(R"({"items":[{"host_name":"a","kind":"vector"}],"next_cursor":null})");
  // The agents list uses the same row builder as the agents table, so missing members show "-".
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, agents, agents_view()); }),
            "HOST  KIND    VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n"
            "a     vector  -        -       -     -        -        -\n");
  // A reply without items prints the agents header alone.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_list_reply(ctx, json("{}"), agents_view()); }), kAgentsHeader);
}

TEST(PlacementView, OneRowPerGroup) {
  // The cases cover a shortfall, an over-filled group, a placement with no groups, a string count
  // with string hosts, an out-of-range count and an item that is not an object.
  Json reply = json(R"({"items":[
      {"name":"edge","owner":"net","label":"zone","groups":[
          {"spread_value":"eu","count":3,"hosts":["h1","h2"]},
          {"spread_value":"us","count":3,"hosts":["h1","h2","h3","h4","h5"]}]},
      {"name":"nogroups","owner":"x"},
      {"name":"odd","groups":[{"count":"3","hosts":"h1"},{"count":9223372036854775808}]},
      "not a placement"]})");
  // Two edge rows, none for nogroups, and two odd rows at 0/0 because neither count is an int64;
  // the string hosts prints as h1 but counts as no picks.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_placements(ctx, reply); }),
            "PLACEMENT  OWNER  LABEL  SPREAD  PICKED  SHORTFALL  HOSTS\n"
            "edge       net    zone   eu      2/3     1          h1,h2\n"
            "edge       net    zone   us      5/3     0          h1,h2,h3,h4,h5\n"
            "odd        -      -      -       0/0     0          h1\n"
            "odd        -      -      -       0/0     0          -\n");
  // A reply with no items prints the placement header alone.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_placements(ctx, json("{}")); }),
            "PLACEMENT  OWNER  LABEL  SPREAD  PICKED  SHORTFALL  HOSTS\n");
}

TEST(FleetViews, JsonModePrintsTheReplyAlone) {
  // In JSON mode each view must print this reply unchanged instead of its text.
  Json reply = json(R"({"items":[{"name":"b","kind":"x"}],"total":1,"hosts":["a"],"groups":[]})");
  expect_json_mode(reply, [&](CommandContext& ctx) { print_list_reply(ctx, reply, hosts_view()); });
  expect_json_mode(reply, [&](CommandContext& ctx) { print_host_labels(ctx, reply); });
  expect_json_mode(reply, [&](CommandContext& ctx) { print_owner_changed(ctx, reply); });
  expect_json_mode(reply, [&](CommandContext& ctx) { print_list_reply(ctx, reply, agents_view()); });
  expect_json_mode(reply, [&](CommandContext& ctx) { print_agents_summary(ctx, reply, {"env"}); });
  expect_json_mode(reply, [&](CommandContext& ctx) { print_placements(ctx, reply); });
}

TEST(FleetViews, AFailedWriteIsTheViewsError) {
  testing::TestContext t;
  // Marking the captured output as failing makes the write fail, and the view must raise
  // core::Error rather than return quietly.
  t.out->failing = true;
  EXPECT_THROW(print_list_reply(t.ctx, json("{}"), hosts_view()), core::Error);
}

}  // namespace
}  // namespace qm::commands
