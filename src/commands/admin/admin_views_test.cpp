/*
 * Checks the administration views against exact text: each list with one item, the same list with
 * no items, a team with and without members, and tenants whose usage and limits overlap or are
 * missing. table_text runs a view and returns what it printed, and expect_json_mode runs it again
 * in JSON mode with the reply it was given. The expected tables also fix the cell rules: booleans
 * as yes/no, arrays joined by commas, objects as key=value, a nested scope by its display_name,
 * and absent members as "-".
 */
#include "commands/admin/admin_views.h"

#include "commands/output/view_test_support.h"

namespace qm::commands {
namespace {

using core::Json;
using testing::expect_json_mode;
using testing::json;
using testing::table_text;

using View = void (*)(CommandContext&, const Json&);

// Each case pairs a view with one item and its whole table. The paged views are wrapped in lambdas
// calling print_list_reply so that every case fits the View function pointer.
TEST(AdminViews, ListsWithTheirColumns) {
  struct Case {
    View view;
    std::string item;
    std::string text;
  };
  // The timestamps carry a .5 second fraction. EXPIRES, REVIEWED and CREATED print them without
  // it, while REVIEW DUE, NOT AFTER and the audit TIME show the text as sent, down to
  // microseconds.
  const std::vector<Case> cases = {
      {[](CommandContext& ctx, const Json& reply) { print_list_reply(ctx, reply, users_view()); },
       R"({"id":"u1","kind":"human","display_name":"Ana","subject":"ana@idp","email":"ana@x","teams":["db","ops"],
           "disabled":false})",
       "ID  KIND   NAME  SUBJECT  EMAIL  TEAMS   DISABLED\n"
       "u1  human  Ana   ana@idp  ana@x  db,ops  no\n"},
      {[](CommandContext& ctx, const Json& reply) { print_list_reply(ctx, reply, teams_view()); },
       R"({"slug":"db","display_name":"Databases","source":"scim","id":"t1"})",
       "SLUG  NAME       SOURCE  EXTERNAL ID  ID\n"
       "db    Databases  scim    -            t1\n"},
      {print_role_bindings,
       R"({"id":"rb1","subject_kind":"team","subject_id":"t1","role":"admin","scope":{"display_name":"all"},
           "expires_at":"2025-01-01T00:00:00.5Z","expired":true,"review_due":"2024-12-01T00:00:00.5Z",
           "reviewed_at":"2024-06-01T00:00:00.5Z"})",
       "ID   SUBJECT  SUBJECT ID  ROLE   SCOPE  EXPIRES               EXPIRED  REVIEW DUE              REVIEWED\n"
       "rb1  team     t1          admin  all    2025-01-01T00:00:00Z  yes      2024-12-01T00:00:00.5Z  "
       "2024-06-01T00:00:00Z\n"},
      {print_service_accounts, R"({"id":"sa1","name":"ci","owner":"ops","created_at":"2024-05-01T10:00:00.5Z"})",
       "ID   NAME  OWNER  CREATED\n"
       "sa1  ci    ops    2024-05-01T10:00:00Z\n"},
      {print_tokens,
       R"({"id":"tk1","name":"ci","prefix":"qm_ab","owner":"sa1","roles":["read","write"],"revoked":false})",
       "ID   NAME  PREFIX  OWNER  ROLES       EXPIRES  LAST USED  REVOKED\n"
       "tk1  ci    qm_ab   sa1    read,write  -        -          no\n"},
      {print_enrollment_tokens,
       R"({"id":"et1","name":"edge","agent_kind":"vector","mode":"auto","prefix":"qe_1","labels":{"env":"prod"},
           "uses":2,"max_uses":10,"requires_approval":true,"revoked":false})",
       "ID   NAME  AGENT KIND  MODE  PREFIX  LABELS    USES  MAX  APPROVAL  EXPIRES  REVOKED\n"
       "et1  edge  vector      auto  qe_1    env=prod  2     10   yes       -        no\n"},
      {print_trust_anchors,
       R"({"id":"ta1","name":"corp","subject":"CN=Corp CA","not_after":"2030-01-01T00:00:00.5Z",
           "host_mapping":"cn"})",
       "ID   NAME  SUBJECT     NOT AFTER               CRL  HOST MAPPING\n"
       "ta1  corp  CN=Corp CA  2030-01-01T00:00:00.5Z  -    cn\n"},
      {print_zones, R"({"id":"z1","cidr":"10.0.0.0/8","labels":{"site":"hq"}})",
       "ID  CIDR        LABELS\n"
       "z1  10.0.0.0/8  site=hq\n"},
      {print_audit_sinks, R"({"id":"s1","kind":"syslog","config":{"host":"log"},"cursor_seq":41,"lag":0})",
       "ID  KIND    CONFIG    CURSOR  LAG  LAST ERROR\n"
       "s1  syslog  host=log  41      0    -\n"},
      {[](CommandContext& ctx, const Json& reply) { print_list_reply(ctx, reply, audit_events_view()); },
       R"({"seq":42,"ts":"2024-05-01T10:00:00.123456Z","actor_id":"u1","action":"create","object_kind":"pin",
           "object_id":"p1","details":{"revision":7}})",
       "SEQ  TIME                         ACTOR  ACTION  OBJECT  ID  DETAILS\n"
       "42   2024-05-01T10:00:00.123456Z  u1     create  pin     p1  revision=7\n"},
      {print_assistant_providers,
       R"({"name":"main","kind":"openai","base_url":"https://ai","api_key_set":true,"enabled":false,
           "models":["m1","m2"]})",
       "NAME  KIND    BASE URL    API KEY  ENABLED  MODELS\n"
       "main  openai  https://ai  yes      no       m1,m2\n"},
      {[](CommandContext& ctx, const Json& reply) { print_list_reply(ctx, reply, tenants_view()); },
       R"({"slug":"acme","display_name":"Acme","state":"active","id":"tn1"})",
       "SLUG  NAME  STATE   ID   CREATED\n"
       "acme  Acme  active  tn1  -\n"},
  };
  for (const Case& c : cases) {
    // The item is wrapped as {"items": [item]}, the shape every view here is given.
    Json reply = {{"items", Json::array({json(c.item)})}};
    EXPECT_EQ(table_text([&](CommandContext& ctx) { c.view(ctx, reply); }), c.text) << c.item;
    std::string header = c.text.substr(0, c.text.find('\n'));
    // Without items the header line stands alone (its columns at their header widths).
    std::string bare = table_text([&](CommandContext& ctx) { c.view(ctx, json(R"({"next_cursor":null})")); });
    // The first newline being the last character means the output is exactly one line: the header.
    EXPECT_EQ(bare.find('\n'), bare.size() - 1) << bare;
    // The same reply must also pass the JSON-mode check, for every view in the table.
    expect_json_mode(reply, [&](CommandContext& ctx) { c.view(ctx, reply); });
  }
}

// A team's fields come first, then a blank line, then its members as a table.
TEST(AdminViews, TeamWithMembers) {
  Json team = json(R"({"slug":"db","display_name":"Databases","source":"scim","external_id":"ext-1","id":"t1",
                       "members":[{"display_name":"Ana","subject":"ana@idp","email":"ana@x","id":"u1"}]})");
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_team(ctx, team); }),
            "team:        db\n"
            "name:        Databases\n"
            "source:      scim\n"
            "external id: ext-1\n"
            "id:          t1\n"
            "\n"
            "MEMBER  SUBJECT  EMAIL  ID\n"
            "Ana     ana@idp  ana@x  u1\n");
  // With only a slug, the four other fields print "-", the labels keep the width of "external
  // id:", and the member table shrinks to its header.
  EXPECT_EQ(table_text([&](CommandContext& ctx) { print_team(ctx, json(R"({"slug":"x"})")); }),
            "team:        x\nname:        -\nsource:      -\nexternal id: -\nid:          -\n\n"
            "MEMBER  SUBJECT  EMAIL  ID\n");
  expect_json_mode(team, [&](CommandContext& ctx) { print_team(ctx, team); });
}

// Three tenants: usage and limits that overlap, both absent, and a null usage value beside limits
// that are an array. In the first, agents comes before hosts although the text gives hosts first,
// so names follow the parsed objects' key order. Without usage lines the labels pad only to
// "tenant:".
TEST(AdminViews, TenantUsageAgainstLimits) {
  struct Case {
    std::string tenant;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"({"slug":"acme","display_name":"Acme","state":"active",
           "usage":{"hosts":4,"agents":12},"limits":{"secrets":100,"agents":50}})",
       "tenant:  acme (Acme)\n"
       "state:   active\n"
       "agents:  12 / 50\n"
       "hosts:   4 / -\n"
       "secrets: - / 100\n"},
      {R"({"slug":"acme","state":"active"})",
       "tenant: acme (-)\n"
       "state:  active\n"},
      {R"({"usage":{"enrollment_tokens":null},"limits":[1]})",
       "tenant:            - (-)\n"
       "state:             -\n"
       "enrollment_tokens: - / -\n"},
  };
  // Each tenant is checked both as text and in JSON mode.
  for (const Case& c : cases) {
    Json tenant = json(c.tenant);
    EXPECT_EQ(table_text([&](CommandContext& ctx) { print_tenant(ctx, tenant); }), c.text) << c.tenant;
    expect_json_mode(tenant, [&](CommandContext& ctx) { print_tenant(ctx, tenant); });
  }
}

}  // namespace
}  // namespace qm::commands
