// The administration commands run as the program, against the loopback
// HTTPS test server: every subcommand's requests as they arrive (paths,
// queries, bodies, headers), its output in both modes and the resolution of
// arguments by id, name or slug. Secrets, failures and exit statuses:
// admin_failures_e2e_test.cpp.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "core/json.h"

namespace qm::commands {
namespace {

using api::testing::ProgramHome;
using api::testing::ProgramRun;
using api::testing::reply;
using api::testing::TestServer;
using core::Json;

constexpr const char* kApiToken = "qmk_e2e_admin_token";
constexpr const char* kTeamUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The upper-case spelling of kTeamUuid's digits; `user enable` puts it into the path exactly as
// typed, with no lookup GET, so upper-case hex is also taken as an id.
constexpr const char* kUserUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";
// The team shown by name and by id: the same reply, the same view.
constexpr const char* kTeamShown =
    "team:        ops\n"
    "name:        Operations\n"
    "source:      -\n"
    "external id: -\n"
    "id:          t/1\n"
    "\n"
    "MEMBER  SUBJECT  EMAIL      ID\n"
    "Ana     ana      Ana@X.org  u 1\n";
// The JSON-mode output for both `team show` cases: the reply is printed as received.
// expect_received compares it after parsing, so spacing and key order do not matter.
constexpr const char* kTeamReply = R"({"slug":"ops","display_name":"Operations","id":"t/1",
    "members":[{"display_name":"Ana","subject":"ana","email":"Ana@X.org","id":"u 1"}]})";
// The JSON-mode output of commands that print a fixed acknowledgement. The catch-all write route
// answers {"id":"new 1"}, yet the deletes and the member add and remove cases expect this instead.
const std::string kOk = "{\n  \"ok\": true\n}\n";
// The catch-all route's reply, pretty-printed with a two-space indent, as JSON mode prints it for
// the writes that echo their reply.
const std::string kNew = "{\n  \"id\": \"new 1\"\n}\n";

// Shorthand so that route replies and expected JSON read as literals.
Json parse(const std::string& text) { return Json::parse(text); }

// Writes the input files before each test. Commands are given these names as relative paths and
// resolve them against home.path(), as the bundle path in the Platform test shows.
class AdminProgram : public ::testing::Test {
 protected:
  AdminProgram() {
    // Read verbatim into the ca_pem field of the trust-anchor create body, trailing newline
    // included.
    home.write("ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    // The JSON files below are sent as their parsed content, re-serialised compactly with sorted
    // keys (see the sink, provider and tenant patch bodies).
    home.write("sink.json", R"({"kind": "webhook", "config": {"url": "https://siem"}})");
    home.write("providers.json", R"([{"name": "main"}])");
    home.write("patch.json", R"({"state": "suspended"})");
    home.write("bundle.tar", "bundle-bytes");
  }

  // Holds the API token used by every run in this fixture.
  ProgramHome home{kApiToken};
};

// One worked request: the command line, the requests in order, the body of
// the last one (compact JSON, keys sorted; empty for none), and standard
// output in table mode and in JSON mode.
struct WorkedRequest {
  // The command line without any output flag; expect_received runs it once as given and once with
  // "--output json" prepended.
  std::vector<std::string> args;
  // Each entry is "METHOD path?query" as request_lines() reports it, path segments
  // percent-encoded; both runs must send exactly this sequence.
  std::vector<std::string> requests;
  // Checked against the last request of the table-mode run only; the earlier entries are lookups
  // whose bodies are not inspected.
  std::string body;
  // Exact standard output expected in table mode, with column padding and "-" for absent or null
  // values.
  std::string table;
  // Compared after parsing, so it may be written on several lines and in any key order.
  std::string json;
};

// Serves every route by exact method and path with its query, so a request with a different query
// order or encoding finds no matching route. The trailing loop answers every other write.
class AdminWorkedRequests : public AdminProgram {
 protected:
  AdminWorkedRequests() {
    // Lists and lookups.
    server.route("GET", "/api/v1/users?limit=1000",
                 {reply(200, parse(R"({"items":[{"id":"u 1","kind":"local","display_name":"Ana","subject":"ana",
                     "email":"Ana@X.org","teams":["ops"],"disabled":false}],"next_cursor":"p 2"})"))});
    // The second page, reached through next_cursor "p 2" encoded as p%202. `user list` keeps
    // following until next_cursor is null, and its JSON output merges both pages' items under a
    // null cursor.
    server.route("GET", "/api/v1/users?limit=1000&cursor=p%202",
                 {reply(200, parse(R"({"items":[{"id":"u2","kind":"oidc","subject":"bo","disabled":true}],
                     "next_cursor":null})"))});
    server.route("GET", "/api/v1/users?q=ana%40x.org&limit=1000",
                 {reply(200, parse(R"({"items":[{"email":"Ana@X.org","id":"u 1"},{"email":"bo@x.org","id":"u2"}]})"))});
    // Usage has no users entry, so the table shows "users:  - / 5".
    server.route("GET", "/api/v1/tenant",
                 {reply(200, parse(R"({"slug":"acme","display_name":"Acme","state":"active","usage":{"hosts":3},
                     "limits":{"hosts":10,"users":5}})"))});
    // A single page without next_cursor; the JSON output of `team list` still adds "next_cursor":
    // null.
    server.route("GET", "/api/v1/teams?limit=1000",
                 {reply(200, parse(R"({"items":[{"slug":"ops","display_name":"Operations","source":"scim",
                     "external_id":"g-1","id":"t/1"}]})"))});
    const Json team = parse(R"({"slug":"ops","display_name":"Operations","id":"t/1",
        "members":[{"display_name":"Ana","subject":"ana","email":"Ana@X.org","id":"u 1"}]})");
    server.route("GET", "/api/v1/teams/t%2F1", {reply(200, team)});
    server.route("GET", std::string("/api/v1/teams/") + kTeamUuid, {reply(200, team)});
    // Its next_cursor is neither followed nor dropped: `role-binding list` sends one request and
    // JSON mode echoes the cursor. The table trims expires_at from 00:00:00.5Z to whole seconds.
    server.route("GET", "/api/v1/role-bindings",
                 {reply(200, parse(R"({"items":[{"id":"rb1","subject_kind":"user","subject_id":"u 1","role":"viewer",
                     "scope":{"tenant":true},"expires_at":"2030-01-01T00:00:00.5Z","expired":false,"review_due":null,
                     "reviewed_at":"2024-05-01T10:00:00Z"}],"next_cursor":"not followed"})"))});
    // An empty list: the table prints only its header row.
    server.route("GET", "/api/v1/role-bindings?due=true", {reply(200, parse(R"({"items":[]})"))});
    // created_at 03:04:05.6Z appears in the table as 03:04:05Z.
    server.route("GET", "/api/v1/service-accounts",
                 {reply(200, parse(R"({"items":[{"id":"sa1","name":"robot","owner":"ops",
                     "created_at":"2024-01-02T03:04:05.6Z"}]})"))});
    // Empty as well: header only in table mode, the reply unchanged in JSON mode.
    server.route("GET", "/api/v1/tokens", {reply(200, parse(R"({"items":[]})"))});
    // The labels map is rendered as env=prod, and null max_uses and expires_at as "-".
    server.route("GET", "/api/v1/enrollment-tokens",
                 {reply(200, parse(R"({"items":[{"id":"et1","name":"edge","agent_kind":"vector","mode":"enroll",
                     "prefix":"qme_ab","labels":{"env":"prod"},"uses":2,"max_uses":null,"requires_approval":true,
                     "expires_at":null,"revoked":false}]})"))});
    // Also listed before `trust-anchor delete corp`, which finds ta1 by name.
    server.route("GET", "/api/v1/trust-anchors",
                 {reply(200, parse(R"({"items":[{"id":"ta1","name":"corp","subject":"CN=Corp",
                     "not_after":"2030-01-01T00:00:00Z","crl_url":null,"host_mapping":null}]})"))});
    server.route("GET", "/api/v1/network-zones",
                 {reply(200, parse(R"({"items":[{"id":"z1","cidr":"10.0.0.0/8","labels":{"site":"ber"}}]})"))});
    // The query keys go out in the order object_kind, object_id, action, limit; --object host/h1
    // is split into kind and id.
    server.route("GET", "/api/v1/audit/events?object_kind=host&object_id=h1&action=login&limit=1000",
                 {reply(200, parse(R"({"items":[{"seq":1,"ts":"2024-05-01T10:00:00.5Z","actor_id":"u 1",
                     "action":"login","object_kind":"host","object_id":"h1","details":null}],"next_cursor":null})"))});
    server.route("GET", "/api/v1/audit/sinks", {reply(200, parse(R"({"items":[]})"))});
    server.route("GET", "/api/v1/assistant/providers",
                 {reply(200, parse(R"({"items":[{"name":"main","kind":"openai","base_url":"https://llm",
                     "api_key_set":true,"enabled":true,"models":["m1"]}]})"),
                        {{"ETag", "\"v7\""}})});
    // Served to `platform tenant list`, which gets the same null next_cursor added to its JSON
    // output as `team list`.
    server.route("GET", "/api/v1/platform/tenants?limit=1000",
                 {reply(200, parse(R"({"items":[{"slug":"acme","display_name":"Acme","state":"active","id":"n1",
                     "created_at":"2024-01-02T03:04:05Z"}]})"))});
    // The search returns acme-eu before acme; only the exact slug match n1 is used by show,
    // update, delete and audit.
    server.route("GET", "/api/v1/platform/tenants?q=acme&limit=1000",
                 {reply(200, parse(R"({"items":[{"slug":"acme-eu","id":"n0"},{"slug":"acme","id":"n1"}]})"))});
    // Its keys are printed sorted, one per line, with the limits map rendered as hosts=10.
    server.route("GET", "/api/v1/platform/tenants/n1",
                 {reply(200, parse(R"({"slug":"acme","id":"n1","limits":{"hosts":10}})"))});
    // Reached only after "acme" resolves to n1, which goes out as tenant_id.
    server.route("GET", "/api/v1/platform/audit/events?tenant_id=n1&action=login&limit=1000",
                 {reply(200, parse(R"({"items":[]})"))});
    // Writes with replies of their own.
    server.route("POST", "/api/v1/network-zones", {reply(201, parse(R"({"cidr":"10.1.0.0/16","id":"z2"})"))});
    // JSON mode prints this reply; the table counts the items of the file that was sent.
    server.route("PUT", "/api/v1/assistant/providers", {reply(200, parse(R"({"items":[{"name":"main"}]})"))});
    // A 202 with a queued state; with --no-wait the import ends after this single POST.
    server.route("POST", "/api/v1/platform/catalog/bundles", {reply(202, parse(R"({"id":"op1","state":"queued"})"))});
    // Every other write.
    for (const char* method : {"POST", "PATCH", "PUT", "DELETE"}) {
      // Registered with the trailing flag set, so that it serves the write paths that have no
      // route of their own, as the cases relying on it show.
      server.route(method, "/", {reply(200, parse(R"({"id":"new 1"})"))}, true);
    }
  }

  // Runs each case twice, in table mode and then in JSON mode, checking status, standard error,
  // the request sequence and the output. Header checks are made on the table run only.
  void expect_received(const std::vector<WorkedRequest>& cases) {
    for (const WorkedRequest& c : cases) {
      // The printed argument list labels each failure, since one test holds many cases.
      const std::string name = ::testing::PrintToString(c.args);
      ProgramRun table = home.run(server, c.args);
      EXPECT_EQ(table.result.status, 0) << name << table.result.err;
      EXPECT_EQ(table.result.err, "") << name;
      EXPECT_EQ(table.request_lines(), c.requests) << name;
      EXPECT_EQ(table.result.out, c.table) << name;
      // A case with no requests would skip the checks made on the last request.
      if (!table.requests.empty()) {
        const Json& last = table.requests.back();
        const std::string method = last["method"].get<std::string>();
        EXPECT_EQ(last["body"], c.body) << name;
        for (const Json& request : table.requests) {
          // Lookups are checked as well as the final write.
          EXPECT_EQ(TestServer::header(request, "authorization"), std::string("Bearer ") + kApiToken) << name;
        }
        if (!c.body.empty() && c.requests.back() != "POST /api/v1/platform/catalog/bundles") {
          EXPECT_EQ(TestServer::header(last, "content-type"), "application/json") << name;
        }
        // Only a POST that may be repeated carries a key (none here mints a secret).
        EXPECT_EQ(!TestServer::header(last, "idempotency-key").empty(), method == "POST") << name;
      }

      // The global flag goes before the subcommand; the failures tests also pass "-o json" after
      // it.
      std::vector<std::string> json_args = c.args;
      json_args.insert(json_args.begin(), {"--output", "json"});
      ProgramRun json = home.run(server, json_args);
      EXPECT_EQ(json.result.status, 0) << name << json.result.err;
      // The same sequence as in table mode, so the output mode never changes what is sent.
      EXPECT_EQ(json.request_lines(), c.requests) << name;
      EXPECT_EQ(parse(json.result.out), parse(c.json)) << name << json.result.out;
    }
  }

  // Shared by both runs of every case; its routes give the same reply on every call.
  TestServer server;
};

// Missing fields (u2's name and email) appear as "-", the teams array is joined, and booleans are
// shown as yes or no. The disable case looks the user up first and then patches the id encoded as
// u%201.
TEST_F(AdminWorkedRequests, UsersAndTenant) {
  expect_received({
      {{"user", "list"},
       {"GET /api/v1/users?limit=1000", "GET /api/v1/users?limit=1000&cursor=p%202"},
       "",
       "ID   KIND   NAME  SUBJECT  EMAIL      TEAMS  DISABLED\n"
       "u 1  local  Ana   ana      Ana@X.org  ops    no\n"
       "u2   oidc   -     bo       -          -      yes\n",
       R"({"items":[{"id":"u 1","kind":"local","display_name":"Ana","subject":"ana","email":"Ana@X.org",
           "teams":["ops"],"disabled":false},{"id":"u2","kind":"oidc","subject":"bo","disabled":true}],
           "next_cursor":null})"},
      {{"user", "add", "bo"}, {"POST /api/v1/users"}, R"({"username":"bo"})", "added bo (new 1)\n", kNew},
      {{"user", "disable", "ana@x.org"},
       {"GET /api/v1/users?q=ana%40x.org&limit=1000", "PATCH /api/v1/users/u%201"},
       R"({"disabled":true})",
       "disabled ana@x.org\n",
       kNew},
      {{"user", "enable", kUserUuid},
       {std::string("PATCH /api/v1/users/") + kUserUuid},
       R"({"disabled":false})",
       std::string("enabled ") + kUserUuid + "\n",
       kNew},
      {{"tenant", "show"},
       {"GET /api/v1/tenant"},
       "",
       "tenant: acme (Acme)\n"
       "state:  active\n"
       "hosts:  3 / 10\n"
       "users:  - / 5\n",
       R"({"slug":"acme","display_name":"Acme","state":"active","usage":{"hosts":3},"limits":{"hosts":10,"users":5}})"},
  });
}

// By slug, a team is found through the list and then fetched by id; by UUID it is fetched
// directly. An empty --external-id sends null, and a member add sends the body "{}".
TEST_F(AdminWorkedRequests, Teams) {
  expect_received({
      {{"team", "list"},
       {"GET /api/v1/teams?limit=1000"},
       "",
       "SLUG  NAME        SOURCE  EXTERNAL ID  ID\n"
       "ops   Operations  scim    g-1          t/1\n",
       R"({"items":[{"slug":"ops","display_name":"Operations","source":"scim","external_id":"g-1","id":"t/1"}],
           "next_cursor":null})"},
      {{"team", "show", "ops"},
       {"GET /api/v1/teams?limit=1000", "GET /api/v1/teams/t%2F1"},
       "",
       kTeamShown,
       kTeamReply},
      {{"team", "show", kTeamUuid}, {std::string("GET /api/v1/teams/") + kTeamUuid}, "", kTeamShown, kTeamReply},
      {{"team", "create", "ops"},
       {"POST /api/v1/teams"},
       R"({"display_name":"ops","external_id":null,"slug":"ops"})",
       "created team ops\n",
       kNew},
      {{"team", "update", "ops", "--external-id", ""},
       {"GET /api/v1/teams?limit=1000", "PATCH /api/v1/teams/t%2F1"},
       R"({"external_id":null})",
       "updated team ops\n",
       kNew},
      {{"team", "delete", "ops"},
       {"GET /api/v1/teams?limit=1000", "DELETE /api/v1/teams/t%2F1"},
       "",
       "deleted team ops\n",
       kOk},
      {{"team", "member", "add", "ops", "ana@x.org"},
       {"GET /api/v1/teams?limit=1000", "GET /api/v1/users?q=ana%40x.org&limit=1000",
        "PUT /api/v1/teams/t%2F1/members/u%201"},
       "{}",
       "added ana@x.org to ops\n",
       kOk},
      {{"team", "member", "remove", "ops", "ana@x.org"},
       {"GET /api/v1/teams?limit=1000", "GET /api/v1/users?q=ana%40x.org&limit=1000",
        "DELETE /api/v1/teams/t%2F1/members/u%201"},
       "",
       "removed ana@x.org from ops\n",
       kOk},
  });
}

// Create resolves --user or --team to a subject id and builds the scope: --selector KEY=VALUE
// becomes matchLabels, and --owner becomes owner. Review with --no-expiry sends expires_at null.
TEST_F(AdminWorkedRequests, RoleBindings) {
  expect_received({
      {{"role-binding", "list"},
       {"GET /api/v1/role-bindings"},
       "",
       "ID   SUBJECT  SUBJECT ID  ROLE    SCOPE       EXPIRES               EXPIRED  REVIEW DUE  REVIEWED\n"
       "rb1  user     u 1         viewer  tenant=yes  2030-01-01T00:00:00Z  no       -           "
       "2024-05-01T10:00:00Z\n",
       R"({"items":[{"id":"rb1","subject_kind":"user","subject_id":"u 1","role":"viewer","scope":{"tenant":true},
           "expires_at":"2030-01-01T00:00:00.5Z","expired":false,"review_due":null,
           "reviewed_at":"2024-05-01T10:00:00Z"}],"next_cursor":"not followed"})"},
      {{"role-binding", "list", "--due"},
       {"GET /api/v1/role-bindings?due=true"},
       "",
       "ID  SUBJECT  SUBJECT ID  ROLE  SCOPE  EXPIRES  EXPIRED  REVIEW DUE  REVIEWED\n",
       R"({"items":[]})"},
      {{"role-binding", "create", "--user", "ana@x.org", "--role", "viewer", "--selector", "env=prod"},
       {"GET /api/v1/users?q=ana%40x.org&limit=1000", "POST /api/v1/role-bindings"},
       R"({"expires_at":null,"review_due":null,"role":"viewer",)"
       R"("scope":{"selector":{"matchLabels":{"env":"prod"}}},"subject_id":"u 1","subject_kind":"user"})",
       "created role binding new 1\n",
       kNew},
      {{"role-binding", "create", "--team", "ops", "--role", "editor", "--owner", "ops", "--expires",
        "2030-01-01T00:00:00Z"},
       {"GET /api/v1/teams?limit=1000", "POST /api/v1/role-bindings"},
       R"({"expires_at":"2030-01-01T00:00:00Z","review_due":null,"role":"editor","scope":{"owner":"ops"},)"
       R"("subject_id":"t/1","subject_kind":"team"})",
       "created role binding new 1\n",
       kNew},
      {{"role-binding", "review", "rb 1", "--no-expiry", "--next", "2025-01-01T00:00:00Z"},
       {"POST /api/v1/role-bindings/rb%201/review"},
       R"({"expires_at":null,"review_due":"2025-01-01T00:00:00Z"})",
       "reviewed role binding rb 1\n",
       kNew},
      {{"role-binding", "delete", "rb 1"},
       {"DELETE /api/v1/role-bindings/rb%201"},
       "",
       "deleted role binding rb 1\n",
       kOk},
  });
}

// A name is resolved through the list (robot to sa1), while anything written in a UUID form goes
// straight into the path.
TEST_F(AdminWorkedRequests, ServiceAccountsAndTokens) {
  expect_received({
      {{"service-account", "list"},
       {"GET /api/v1/service-accounts"},
       "",
       "ID   NAME   OWNER  CREATED\n"
       "sa1  robot  ops    2024-01-02T03:04:05Z\n",
       R"({"items":[{"id":"sa1","name":"robot","owner":"ops","created_at":"2024-01-02T03:04:05.6Z"}]})"},
      {{"service-account", "create", "ci", "--description", "CI jobs"},
       {"POST /api/v1/service-accounts"},
       R"({"description":"CI jobs","name":"ci","owner":null})",
       "created service account ci (new 1)\n",
       kNew},
      {{"service-account", "delete", "robot"},
       {"GET /api/v1/service-accounts", "DELETE /api/v1/service-accounts/sa1"},
       "",
       "deleted service account robot\n",
       kOk},
      // Typed in a UUID form, an id is sent as typed: braces and URN prefix
      // included (the braces, which a URL may not hold, in percent form).
      {{"service-account", "delete", "{7c9e6679-7425-40de-944b-e07fc1f90ae7}"},
       {"DELETE /api/v1/service-accounts/%7B7c9e6679-7425-40de-944b-e07fc1f90ae7%7D"},
       "",
       "deleted service account {7c9e6679-7425-40de-944b-e07fc1f90ae7}\n",
       kOk},
      {{"service-account", "delete", "URN:uuid:7c9e6679-7425-40de-944b-e07fc1f90ae7"},
       {"DELETE /api/v1/service-accounts/URN:uuid:7c9e6679-7425-40de-944b-e07fc1f90ae7"},
       "",
       "deleted service account URN:uuid:7c9e6679-7425-40de-944b-e07fc1f90ae7\n",
       kOk},
      {{"token", "list"},
       {"GET /api/v1/tokens"},
       "",
       "ID  NAME  PREFIX  OWNER  ROLES  EXPIRES  LAST USED  REVOKED\n",
       R"({"items":[]})"},
      {{"token", "revoke", "tk 1"}, {"DELETE /api/v1/tokens/tk%201"}, "", "revoked token tk 1\n", kOk},
  });
}

// Revoking and deleting by name report the resolved id (et1, ta1), not the name typed.
TEST_F(AdminWorkedRequests, EnrollmentTokensAndTrustAnchors) {
  expect_received({
      {{"enrollment-token", "list"},
       {"GET /api/v1/enrollment-tokens"},
       "",
       "ID   NAME  AGENT KIND  MODE    PREFIX  LABELS    USES  MAX  APPROVAL  EXPIRES  REVOKED\n"
       "et1  edge  vector      enroll  qme_ab  env=prod  2     -    yes       -        no\n",
       R"({"items":[{"id":"et1","name":"edge","agent_kind":"vector","mode":"enroll","prefix":"qme_ab",
           "labels":{"env":"prod"},"uses":2,"max_uses":null,"requires_approval":true,"expires_at":null,
           "revoked":false}]})"},
      {{"enrollment-token", "revoke", "edge"},
       {"GET /api/v1/enrollment-tokens", "DELETE /api/v1/enrollment-tokens/et1"},
       "",
       "revoked enrollment token et1\n",
       kOk},
      {{"trust-anchor", "list"},
       {"GET /api/v1/trust-anchors"},
       "",
       "ID   NAME  SUBJECT  NOT AFTER             CRL  HOST MAPPING\n"
       "ta1  corp  CN=Corp  2030-01-01T00:00:00Z  -    -\n",
       R"({"items":[{"id":"ta1","name":"corp","subject":"CN=Corp","not_after":"2030-01-01T00:00:00Z",
           "crl_url":null,"host_mapping":null}]})"},
      {{"trust-anchor", "create", "corp", "--ca-file", "ca.pem"},
       {"POST /api/v1/trust-anchors"},
       R"({"ca_pem":"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n","crl_url":null,)"
       R"("host_mapping":null,"name":"corp"})",
       "created trust anchor corp (new 1)\n",
       kNew},
      {{"trust-anchor", "delete", "corp"},
       {"GET /api/v1/trust-anchors", "DELETE /api/v1/trust-anchors/ta1"},
       "",
       "deleted trust anchor ta1\n",
       kOk},
  });
}

// The positional KEY=VALUE arguments after the CIDR make up the labels map, and the message takes
// the new id z2 from the reply.
TEST_F(AdminWorkedRequests, Zones) {
  expect_received({
      {{"zone", "list"},
       {"GET /api/v1/network-zones"},
       "",
       "ID  CIDR        LABELS\n"
       "z1  10.0.0.0/8  site=ber\n",
       R"({"items":[{"id":"z1","cidr":"10.0.0.0/8","labels":{"site":"ber"}}]})"},
      {{"zone", "create", "10.1.0.0/16", "site=muc", "tier=a"},
       {"POST /api/v1/network-zones"},
       R"({"cidr":"10.1.0.0/16","labels":{"site":"muc","tier":"a"}})",
       "created zone 10.1.0.0/16 (z2)\n",
       R"({"cidr":"10.1.0.0/16","id":"z2"})"},
      {{"zone", "delete", "10.0.0.0/8"},
       {"GET /api/v1/network-zones", "DELETE /api/v1/network-zones/z1"},
       "",
       "deleted zone z1\n",
       kOk},
  });
}

// `providers set` reads the list first to obtain its entity tag, then replaces it; the output
// counts the one item in providers.json.
TEST_F(AdminWorkedRequests, AuditAndAssistant) {
  expect_received({
      {{"audit", "events", "--action", "login", "--object", "host/h1"},
       {"GET /api/v1/audit/events?object_kind=host&object_id=h1&action=login&limit=1000"},
       "",
       "SEQ  TIME                    ACTOR  ACTION  OBJECT  ID  DETAILS\n"
       "1    2024-05-01T10:00:00.5Z  u 1    login   host    h1  -\n",
       R"({"items":[{"seq":1,"ts":"2024-05-01T10:00:00.5Z","actor_id":"u 1","action":"login","object_kind":"host",
           "object_id":"h1","details":null}],"next_cursor":null})"},
      {{"audit", "sink", "list"},
       {"GET /api/v1/audit/sinks"},
       "",
       "ID  KIND  CONFIG  CURSOR  LAG  LAST ERROR\n",
       R"({"items":[]})"},
      {{"audit", "sink", "create", "sink.json"},
       {"POST /api/v1/audit/sinks"},
       R"({"config":{"url":"https://siem"},"kind":"webhook"})",
       "created audit sink new 1\n",
       kNew},
      {{"audit", "sink", "update", "s 1", "sink.json"},
       {"PATCH /api/v1/audit/sinks/s%201"},
       R"({"config":{"url":"https://siem"},"kind":"webhook"})",
       "updated audit sink s 1\n",
       kNew},
      {{"audit", "sink", "delete", "s 1"}, {"DELETE /api/v1/audit/sinks/s%201"}, "", "deleted audit sink s 1\n", kOk},
      {{"assistant", "providers", "get"},
       {"GET /api/v1/assistant/providers"},
       "",
       "NAME  KIND    BASE URL     API KEY  ENABLED  MODELS\n"
       "main  openai  https://llm  yes      yes      m1\n",
       R"({"items":[{"name":"main","kind":"openai","base_url":"https://llm","api_key_set":true,"enabled":true,
           "models":["m1"]}]})"},
      {{"assistant", "providers", "set", "providers.json"},
       {"GET /api/v1/assistant/providers", "PUT /api/v1/assistant/providers"},
       R"({"items":[{"name":"main"}]})",
       "set 1 provider(s)\n",
       R"({"items":[{"name":"main"}]})"},
  });
  // A third run, made only to inspect the If-Match header of its second request.
  ProgramRun set = home.run(server, {"assistant", "providers", "set", "providers.json"});
  EXPECT_EQ(TestServer::header(set.requests.at(1), "if-match"), "\"v7\"");
}

TEST_F(AdminWorkedRequests, Platform) {
  // The import message names the file by its path resolved against the home.
  const std::string bundle = (home.path() / "bundle.tar").string();
  expect_received({
      {{"platform", "tenant", "list"},
       {"GET /api/v1/platform/tenants?limit=1000"},
       "",
       "SLUG  NAME  STATE   ID  CREATED\n"
       "acme  Acme  active  n1  2024-01-02T03:04:05Z\n",
       R"({"items":[{"slug":"acme","display_name":"Acme","state":"active","id":"n1",
           "created_at":"2024-01-02T03:04:05Z"}],"next_cursor":null})"},
      {{"platform", "tenant", "show", "acme"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000", "GET /api/v1/platform/tenants/n1"},
       "",
       "id:     n1\n"
       "limits: hosts=10\n"
       "slug:   acme\n",
       R"({"slug":"acme","id":"n1","limits":{"hosts":10}})"},
      {{"platform", "tenant", "update", "acme", "patch.json"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000", "PATCH /api/v1/platform/tenants/n1"},
       R"({"state":"suspended"})",
       "updated tenant acme\n",
       kNew},
      {{"platform", "tenant", "delete", "acme"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000", "DELETE /api/v1/platform/tenants/n1"},
       "",
       "deleting tenant acme\n",
       kNew},
      {{"platform", "catalog", "import", "bundle.tar", "--no-wait"},
       {"POST /api/v1/platform/catalog/bundles"},
       "bundle-bytes",
       "imported " + bundle + "\n",
       R"({"id":"op1","state":"queued"})"},
      {{"platform", "audit", "--tenant", "acme", "--action", "login"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000",
        "GET /api/v1/platform/audit/events?tenant_id=n1&action=login&limit=1000"},
       "",
       "SEQ  TIME  ACTOR  ACTION  OBJECT  ID  DETAILS\n",
       R"({"items":[],"next_cursor":null})"},
  });
  // The bundle goes out as bytes.
  ProgramRun import = home.run(server, {"platform", "catalog", "import", "bundle.tar", "--no-wait"});
  // A binary body, unlike the JSON bodies asserted in expect_received.
  EXPECT_EQ(TestServer::header(import.requests.at(0), "content-type"), "application/octet-stream");
}

}  // namespace
}  // namespace qm::commands
