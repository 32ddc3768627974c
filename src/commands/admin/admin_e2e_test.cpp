// The administration commands run as the program, against the loopback
// HTTPS test server: every subcommand's requests as they arrive (paths,
// queries, bodies, headers), its output in both modes, the resolution of
// arguments by id, name or slug, and the exit statuses.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "api/testing/subprocess.h"
#include "api/testing/test_server.h"
#include "core/json.h"
#include "platform/testing/fakes.h"

namespace qm::commands {
namespace {

using api::testing::reply;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::test_pki;
using api::testing::TestServer;
using api::testing::text_reply;
using core::Json;
using platform::testing::TempDir;

constexpr const char* kApiToken = "qmk_e2e_admin_token";
constexpr const char* kTeamUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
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
constexpr const char* kTeamReply = R"({"slug":"ops","display_name":"Operations","id":"t/1",
    "members":[{"display_name":"Ana","subject":"ana","email":"Ana@X.org","id":"u 1"}]})";
const std::string kOk = "{\n  \"ok\": true\n}\n";
const std::string kNew = "{\n  \"id\": \"new 1\"\n}\n";

Json parse(const std::string& text) { return Json::parse(text); }

// What one run of the program did: its result and the requests that reached
// the server while it ran.
struct Outcome {
  RunResult result;
  std::vector<Json> requests;
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const Json& request : requests) {
      out.push_back(request["method"].get<std::string>() + " " + request["path"].get<std::string>());
    }
    return out;
  }
};

class AdminProgram : public ::testing::Test {
 protected:
  AdminProgram() {
    write("ca.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
    write("sink.json", R"({"kind": "webhook", "config": {"url": "https://siem"}})");
    write("providers.json", R"([{"name": "main"}])");
    write("patch.json", R"({"state": "suspended"})");
    write("bundle.tar", "bundle-bytes");
  }

  void write(const std::string& name, const std::string& text) { home.write(name, text); }

  Outcome run(TestServer& server, const std::vector<std::string>& args) {
    RunOptions options;
    options.env = {{"HOME", home.path().string()},
                   {"QUILLCTL_SERVER", server.url()},
                   {"QUILLCTL_TOKEN", kApiToken},
                   {"QUILLCTL_CA_CERT", test_pki().ca_cert.string()}};
    options.working_dir = home.path();
    const std::size_t before = server.requests().size();
    Outcome outcome{api::testing::run_quillctl(args, options), {}};
    std::vector<Json> all = server.requests();
    outcome.requests.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    return outcome;
  }

  TempDir home;
};

// One worked request: the command line, the requests in order, the body of
// the last one (compact JSON, keys sorted; empty for none), and standard
// output in table mode and in JSON mode.
struct WorkedRequest {
  std::vector<std::string> args;
  std::vector<std::string> requests;
  std::string body;
  std::string table;
  std::string json;
};

class AdminWorkedRequests : public AdminProgram {
 protected:
  AdminWorkedRequests() {
    // Lists and lookups.
    server.route("GET", "/api/v1/users?limit=1000",
                 {reply(200, parse(R"({"items":[{"id":"u 1","kind":"local","display_name":"Ana","subject":"ana",
                     "email":"Ana@X.org","teams":["ops"],"disabled":false}],"next_cursor":"p 2"})"))});
    server.route("GET", "/api/v1/users?limit=1000&cursor=p%202",
                 {reply(200, parse(R"({"items":[{"id":"u2","kind":"oidc","subject":"bo","disabled":true}],
                     "next_cursor":null})"))});
    server.route("GET", "/api/v1/users?q=ana%40x.org&limit=1000",
                 {reply(200, parse(R"({"items":[{"email":"Ana@X.org","id":"u 1"},{"email":"bo@x.org","id":"u2"}]})"))});
    server.route("GET", "/api/v1/tenant",
                 {reply(200, parse(R"({"slug":"acme","display_name":"Acme","state":"active","usage":{"hosts":3},
                     "limits":{"hosts":10,"users":5}})"))});
    server.route("GET", "/api/v1/teams?limit=1000",
                 {reply(200, parse(R"({"items":[{"slug":"ops","display_name":"Operations","source":"scim",
                     "external_id":"g-1","id":"t/1"}]})"))});
    const Json team = parse(R"({"slug":"ops","display_name":"Operations","id":"t/1",
        "members":[{"display_name":"Ana","subject":"ana","email":"Ana@X.org","id":"u 1"}]})");
    server.route("GET", "/api/v1/teams/t%2F1", {reply(200, team)});
    server.route("GET", std::string("/api/v1/teams/") + kTeamUuid, {reply(200, team)});
    server.route("GET", "/api/v1/role-bindings",
                 {reply(200, parse(R"({"items":[{"id":"rb1","subject_kind":"user","subject_id":"u 1","role":"viewer",
                     "scope":{"tenant":true},"expires_at":"2030-01-01T00:00:00.5Z","expired":false,"review_due":null,
                     "reviewed_at":"2024-05-01T10:00:00Z"}],"next_cursor":"not followed"})"))});
    server.route("GET", "/api/v1/role-bindings?due=true", {reply(200, parse(R"({"items":[]})"))});
    server.route("GET", "/api/v1/service-accounts",
                 {reply(200, parse(R"({"items":[{"id":"sa1","name":"robot","owner":"ops",
                     "created_at":"2024-01-02T03:04:05.6Z"}]})"))});
    server.route("GET", "/api/v1/tokens", {reply(200, parse(R"({"items":[]})"))});
    server.route("GET", "/api/v1/enrollment-tokens",
                 {reply(200, parse(R"({"items":[{"id":"et1","name":"edge","agent_kind":"vector","mode":"enroll",
                     "prefix":"qme_ab","labels":{"env":"prod"},"uses":2,"max_uses":null,"requires_approval":true,
                     "expires_at":null,"revoked":false}]})"))});
    server.route("GET", "/api/v1/trust-anchors",
                 {reply(200, parse(R"({"items":[{"id":"ta1","name":"corp","subject":"CN=Corp",
                     "not_after":"2030-01-01T00:00:00Z","crl_url":null,"host_mapping":null}]})"))});
    server.route("GET", "/api/v1/network-zones",
                 {reply(200, parse(R"({"items":[{"id":"z1","cidr":"10.0.0.0/8","labels":{"site":"ber"}}]})"))});
    server.route("GET", "/api/v1/audit/events?object_kind=host&object_id=h1&action=login&limit=1000",
                 {reply(200, parse(R"({"items":[{"seq":1,"ts":"2024-05-01T10:00:00.5Z","actor_id":"u 1",
                     "action":"login","object_kind":"host","object_id":"h1","details":null}],"next_cursor":null})"))});
    server.route("GET", "/api/v1/audit/sinks", {reply(200, parse(R"({"items":[]})"))});
    server.route("GET", "/api/v1/assistant/providers",
                 {reply(200, parse(R"({"items":[{"name":"main","kind":"openai","base_url":"https://llm",
                     "api_key_set":true,"enabled":true,"models":["m1"]}]})"),
                        {{"ETag", "\"v7\""}})});
    server.route("GET", "/api/v1/platform/tenants?limit=1000",
                 {reply(200, parse(R"({"items":[{"slug":"acme","display_name":"Acme","state":"active","id":"n1",
                     "created_at":"2024-01-02T03:04:05Z"}]})"))});
    server.route("GET", "/api/v1/platform/tenants?q=acme&limit=1000",
                 {reply(200, parse(R"({"items":[{"slug":"acme-eu","id":"n0"},{"slug":"acme","id":"n1"}]})"))});
    server.route("GET", "/api/v1/platform/tenants/n1",
                 {reply(200, parse(R"({"slug":"acme","id":"n1","limits":{"hosts":10}})"))});
    server.route("GET", "/api/v1/platform/audit/events?tenant_id=n1&action=login&limit=1000",
                 {reply(200, parse(R"({"items":[]})"))});
    // Writes with replies of their own.
    server.route("POST", "/api/v1/network-zones", {reply(201, parse(R"({"cidr":"10.1.0.0/16","id":"z2"})"))});
    server.route("PUT", "/api/v1/assistant/providers", {reply(200, parse(R"({"items":[{"name":"main"}]})"))});
    server.route("POST", "/api/v1/platform/catalog/bundles", {reply(202, parse(R"({"id":"op1","state":"queued"})"))});
    // Every other write.
    for (const char* method : {"POST", "PATCH", "PUT", "DELETE"}) {
      server.route(method, "/", {reply(200, parse(R"({"id":"new 1"})"))}, true);
    }
  }

  void expect_received(const std::vector<WorkedRequest>& cases) {
    for (const WorkedRequest& c : cases) {
      const std::string name = ::testing::PrintToString(c.args);
      Outcome table = run(server, c.args);
      EXPECT_EQ(table.result.status, 0) << name << table.result.err;
      EXPECT_EQ(table.result.err, "") << name;
      EXPECT_EQ(table.lines(), c.requests) << name;
      EXPECT_EQ(table.result.out, c.table) << name;
      if (!table.requests.empty()) {
        const Json& last = table.requests.back();
        const std::string method = last["method"].get<std::string>();
        EXPECT_EQ(last["body"], c.body) << name;
        for (const Json& request : table.requests) {
          EXPECT_EQ(TestServer::header(request, "authorization"), std::string("Bearer ") + kApiToken) << name;
        }
        if (!c.body.empty() && c.requests.back() != "POST /api/v1/platform/catalog/bundles") {
          EXPECT_EQ(TestServer::header(last, "content-type"), "application/json") << name;
        }
        // Only a POST that may be repeated carries a key (none here mints a secret).
        EXPECT_EQ(!TestServer::header(last, "idempotency-key").empty(), method == "POST") << name;
      }

      std::vector<std::string> json_args = c.args;
      json_args.insert(json_args.begin(), {"--output", "json"});
      Outcome json = run(server, json_args);
      EXPECT_EQ(json.result.status, 0) << name << json.result.err;
      EXPECT_EQ(json.lines(), c.requests) << name;
      EXPECT_EQ(parse(json.result.out), parse(c.json)) << name << json.result.out;
    }
  }

  TestServer server;
};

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
  Outcome set = run(server, {"assistant", "providers", "set", "providers.json"});
  EXPECT_EQ(TestServer::header(set.requests.at(1), "if-match"), "\"v7\"");
}

TEST_F(AdminWorkedRequests, Platform) {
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
  Outcome import = run(server, {"platform", "catalog", "import", "bundle.tar", "--no-wait"});
  EXPECT_EQ(TestServer::header(import.requests.at(0), "content-type"), "application/octet-stream");
}

// Secrets shown once: the token alone on standard output, the notice (and
// the install snippet) on standard error, nothing on standard error in JSON
// mode; the POST carries no idempotency key and is not repeated.
TEST_F(AdminProgram, SecretsAreShownOnceOnStandardOutput) {
  TestServer server;
  server.route("GET", "/api/v1/service-accounts", {reply(200, parse(R"({"items":[{"name":"robot","id":"sa1"}]})"))});
  server.route("POST", "/api/v1/tokens", {reply(201, parse(R"({"token":"qmt_s3cret","name":"ci","id":"tk1"})"))});
  server.route("POST", "/api/v1/enrollment-tokens",
               {reply(201, parse(R"({"token":"qme_s3cret","name":"edge","id":"et9"})"))});

  Outcome token = run(server, {"token", "create", "ci", "--service-account", "robot", "--role", "viewer"});
  EXPECT_EQ(token.result.status, 0) << token.result.err;
  EXPECT_EQ(token.result.out, "qmt_s3cret\n");
  EXPECT_EQ(token.result.err, "token ci (tk1): shown once, store it now\n");
  ASSERT_EQ(token.lines(), (std::vector<std::string>{"GET /api/v1/service-accounts", "POST /api/v1/tokens"}));
  EXPECT_EQ(token.requests[1]["body"],
            R"({"expires_at":null,"name":"ci","roles":["viewer"],"service_account_id":"sa1"})");
  EXPECT_EQ(TestServer::header(token.requests[1], "idempotency-key"), "");

  Outcome token_json = run(server, {"-o", "json", "token", "create", "ci"});
  EXPECT_EQ(token_json.result.out, "{\n  \"id\": \"tk1\",\n  \"name\": \"ci\",\n  \"token\": \"qmt_s3cret\"\n}\n");
  EXPECT_EQ(token_json.result.err, "");

  Outcome enrollment = run(server, {"enrollment-token", "create", "edge", "--kind", "telegraf", "--label", "env=prod"});
  EXPECT_EQ(enrollment.result.status, 0) << enrollment.result.err;
  EXPECT_EQ(enrollment.result.out, "qme_s3cret\n");
  const std::string url = server.url();
  EXPECT_EQ(enrollment.result.err,
            "enrollment token edge (et9): shown once\n"
            "\n"
            "read -rsp 'Enrollment token: ' QUILLMESH_ENROLLMENT_TOKEN && echo && export QUILLMESH_ENROLLMENT_TOKEN\n"
            "# enroll (once per machine):\n"
            "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll telegraf --agent-url " +
                url +
                " --out /etc/telegraf/quillmesh.env\n"
                "# service:\n"
                "telegraf --config " +
                url +
                "/agent/v1/telegraf/config --config-url-watch-interval 1m "
                "--config-url-retry-attempts -1\n"
                "\n");
  ASSERT_EQ(enrollment.lines(), std::vector<std::string>{"POST /api/v1/enrollment-tokens"});
  EXPECT_EQ(enrollment.requests[0]["body"],
            R"({"agent_kind":"telegraf","expires_at":null,"host_kind":null,"labels":{"env":"prod"},)"
            R"("max_uses":null,"mode":null,"name":"edge","owner":null,"requires_approval":false})");
  EXPECT_EQ(TestServer::header(enrollment.requests[0], "idempotency-key"), "");

  Outcome enrollment_json = run(server, {"enrollment-token", "create", "edge", "--kind", "vector", "-o", "json"});
  const Json printed = parse(enrollment_json.result.out);
  EXPECT_EQ(printed["token"], "qme_s3cret");
  EXPECT_EQ(printed["install"].get<std::string>().rfind("read -rsp 'Enrollment token: '", 0), 0u);
  EXPECT_EQ(enrollment_json.result.err, "");

  // A server that is unavailable gets one request, never a second that could
  // mint a second token.
  TestServer busy;
  busy.route("POST", "/api/v1/tokens", {reply(503, parse(R"({"title":"Unavailable"})"), {{"retry-after", "0"}})});
  busy.route("POST", "/api/v1/enrollment-tokens", {reply(503, parse(R"({"title":"Unavailable"})"))});
  Outcome lost = run(busy, {"token", "create", "ci"});
  EXPECT_EQ(lost.result.status, 1);
  EXPECT_EQ(lost.requests.size(), 1u);
  Outcome lost_enrollment = run(busy, {"enrollment-token", "create", "edge", "--kind", "vector"});
  EXPECT_EQ(lost_enrollment.result.status, 1);
  EXPECT_EQ(lost_enrollment.requests.size(), 1u);
}

TEST_F(AdminProgram, ExitStatuses) {
  TestServer server;
  server.route("GET", "/api/v1/teams?limit=1000", {reply(200, parse(R"({"items":[{"slug":"ops","id":"t1"}]})"))});
  server.route("GET", "/api/v1/users?q=bo&limit=1000",
               {reply(200, parse(R"({"items":[{"subject":"bo","id":"u1"},{"email":"BO","id":"u2"}]})"))});
  server.route("POST", "/api/v1/teams",
               {reply(409, parse(R"({"code":"conflict","title":"Conflict","detail":"team ops exists"})"))});
  server.route("GET", std::string("/api/v1/teams/") + kTeamUuid, {reply(404, parse(R"({"title":"Not Found"})"))});
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {{"team", "create", "ops"}, 3, "", "error: 409 team ops exists (conflict)\n", 1},
      {{"-o", "json", "team", "create", "ops"},
       3,
       "{\n  \"code\": \"conflict\",\n  \"detail\": \"team ops exists\",\n  \"title\": \"Conflict\"\n}\n",
       "error: 409 team ops exists (conflict)\n",
       1},
      {{"team", "show", kTeamUuid}, 1, "", "error: 404 Not Found\n", 1},
      {{"team", "delete", "dev"}, 1, "", "error: no team \"dev\"\n", 1},
      {{"user", "disable", "bo"}, 2, "", "error: \"bo\" matches several members; give the id\n", 1},
      {{"role-binding", "create", "--team", "ops", "--role", "viewer"},
       2,
       "",
       "error: give one of --tenant, --owner TEAM or --selector S\n",
       1},
      {{"audit", "events", "--object", "host"}, 2, "", "error: --object is KIND/ID\n", 0},
      {{"zone", "create", "10.0.0.0/8", "site"}, 2, "", "error: expected KEY=VALUE, got \"site\"\n", 0},
      {{"trust-anchor", "create", "corp", "--ca-file", "missing.pem"},
       1,
       "",
       "error: " + (home.path() / "missing.pem").string() + ": No such file or directory (os error 2)\n",
       0},
  };
  for (const Case& c : cases) {
    Outcome outcome = run(server, c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(outcome.result.status, c.status) << name;
    EXPECT_EQ(outcome.result.out, c.out) << name;
    EXPECT_EQ(outcome.result.err, c.err) << name;
    EXPECT_EQ(outcome.requests.size(), c.requests) << name;
  }
  // A group called alone shows its help as a usage error.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"team"}, {"team", "member"}, {"audit", "sink"}, {"assistant", "providers"}, {"platform", "catalog"}}) {
    Outcome bare = run(server, args);
    EXPECT_EQ(bare.result.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(bare.result.out, "");
    EXPECT_NE(bare.result.err.find("Usage: quillctl " + args.front()), std::string::npos) << bare.result.err;
    EXPECT_TRUE(bare.requests.empty());
  }
}

// The provider list is replaced only as it was read: a list changed in the
// meantime gets a 412, which ends the command with status 3.
TEST_F(AdminProgram, ProvidersAreReplacedUnderTheirEntityTag) {
  TestServer server;
  server.route("GET", "/api/v1/assistant/providers", {reply(200, parse(R"({"items":[]})"), {{"ETag", "W/\"v7\""}})});
  server.route("PUT", "/api/v1/assistant/providers",
               {reply(412, parse(R"({"code":"stale","title":"Precondition Failed"})"))});
  Outcome stale = run(server, {"assistant", "providers", "set", "providers.json"});
  EXPECT_EQ(stale.result.status, 3);
  EXPECT_EQ(stale.result.out, "");
  EXPECT_EQ(stale.result.err, "error: 412 Precondition Failed (stale)\n");
  ASSERT_EQ(stale.lines(),
            (std::vector<std::string>{"GET /api/v1/assistant/providers", "PUT /api/v1/assistant/providers"}));
  EXPECT_EQ(TestServer::header(stale.requests[1], "if-match"), "W/\"v7\"");
  EXPECT_EQ(stale.requests[1]["body"], R"({"items":[{"name":"main"}]})");
}

// The command catalog of the program holds every administration command,
// in the order of the command line, with its effect class.
TEST_F(AdminProgram, TheCatalogListsEveryAdministrationCommand) {
  TestServer server;
  Outcome listed = run(server, {"commands"});
  ASSERT_EQ(listed.result.status, 0) << listed.result.err;
  EXPECT_TRUE(listed.requests.empty());
  const std::set<std::string> families = {
      "user",         "team", "role-binding", "service-account", "token",  "enrollment-token",
      "trust-anchor", "zone", "audit",        "assistant",       "tenant", "platform"};
  // "NAME WORDS  EFFECT  ABOUT": the words of the name run up to the effect class.
  std::vector<std::string> rows;
  std::istringstream lines(listed.result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, word;
    while (words >> word && word.rfind("remote-", 0) != 0 && word.rfind("local-", 0) != 0) {
      name += (name.empty() ? "" : " ") + word;
    }
    if (families.count(name.substr(0, name.find(' ')))) rows.push_back(name + " | " + word);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "user list | remote-read",
                      "user add | remote-write",
                      "user disable | remote-write",
                      "user enable | remote-write",
                      "team list | remote-read",
                      "team show | remote-read",
                      "team create | remote-write",
                      "team update | remote-write",
                      "team delete | remote-write",
                      "team member add | remote-write",
                      "team member remove | remote-write",
                      "role-binding list | remote-read",
                      "role-binding create | remote-write",
                      "role-binding review | remote-write",
                      "role-binding delete | remote-write",
                      "service-account list | remote-read",
                      "service-account create | remote-write",
                      "service-account delete | remote-write",
                      "token list | remote-read",
                      "token create | remote-write",
                      "token revoke | remote-write",
                      "enrollment-token list | remote-read",
                      "enrollment-token create | remote-write",
                      "enrollment-token revoke | remote-write",
                      "trust-anchor list | remote-read",
                      "trust-anchor create | remote-write",
                      "trust-anchor delete | remote-write",
                      "zone list | remote-read",
                      "zone create | remote-write",
                      "zone delete | remote-write",
                      "audit events | remote-read",
                      "audit sink list | remote-read",
                      "audit sink create | remote-write",
                      "audit sink update | remote-write",
                      "audit sink delete | remote-write",
                      "assistant providers get | remote-read",
                      "assistant providers set | remote-write",
                      "tenant show | remote-read",
                      "platform tenant list | remote-read",
                      "platform tenant show | remote-read",
                      "platform tenant update | remote-write",
                      "platform tenant delete | remote-write",
                      "platform catalog import | remote-write",
                      "platform audit | remote-read",
                  }));
}

}  // namespace
}  // namespace qm::commands
