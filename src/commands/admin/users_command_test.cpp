#include "commands/admin/users_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::body_json;
using testing::json;
using testing::parse_error;
using testing::run_error;
using testing::run_words;
using testing::TestContext;

constexpr const char* kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

TEST(UserCommand, ListCombinesEveryPage) {
  for (bool json_mode : {false, true}) {
    TestContext t;
    t.ctx.json = json_mode;
    t.transport->reply_json(HttpMethod::Get, "/api/v1/users?limit=1000", 200,
                            json(R"({"items":[{"id":"u1","kind":"local","display_name":"Ana","subject":"ana",
                                    "email":"ana@x.org","teams":["ops","sre"],"disabled":false}],"next_cursor":"2"})"));
    t.transport->reply_json(HttpMethod::Get, "/api/v1/users?limit=1000&cursor=2", 200,
                            json(R"({"items":[{"id":"u2","kind":"oidc","disabled":true}],"next_cursor":null})"));
    EXPECT_EQ(run_words(kUserCommand, {"user", "list"}, t.ctx), 0);
    if (json_mode) {
      EXPECT_EQ(json(t.out->text), json(R"({"items":[{"id":"u1","kind":"local","display_name":"Ana","subject":"ana",
          "email":"ana@x.org","teams":["ops","sre"],"disabled":false},{"id":"u2","kind":"oidc","disabled":true}],
          "next_cursor":null})"));
    } else {
      EXPECT_EQ(t.out->text,
                "ID  KIND   NAME  SUBJECT  EMAIL      TEAMS    DISABLED\n"
                "u1  local  Ana   ana      ana@x.org  ops,sre  no\n"
                "u2  oidc   -     -        -          -        yes\n");
    }
  }
}

TEST(UserCommand, Add) {
  struct Case {
    const char* name;
    bool json_mode;
    std::string reply;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"table", false, R"({"id":"u9","username":"bo"})", "added bo (u9)\n"},
      {"table, no id", false, R"({"username":"bo"})", "added bo (-)\n"},
      {"JSON", true, R"({"id":"u9"})", "{\n  \"id\": \"u9\"\n}\n"},
      {"JSON, empty reply", true, "", "{\n  \"ok\": true\n}\n"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.ctx.json = c.json_mode;
    t.transport->reply(HttpMethod::Post, "/api/v1/users", 201, c.reply);
    EXPECT_EQ(run_words(kUserCommand, {"user", "add", "bo"}, t.ctx), 0) << c.name;
    EXPECT_EQ(t.out->text, c.out) << c.name;
    EXPECT_EQ(*t.transport->requests().at(0).body, R"({"username":"bo"})") << c.name;
  }
}

TEST(UserCommand, DisableAndEnableResolveTheMemberFirst) {
  TestContext by_id;
  by_id.transport->reply(HttpMethod::Patch, std::string("/api/v1/users/") + kUuid, 200, R"({"disabled":true})");
  EXPECT_EQ(run_words(kUserCommand, {"user", "disable", kUuid}, by_id.ctx), 0);
  EXPECT_EQ(by_id.transport->request_lines(), std::vector<std::string>{std::string("PATCH /api/v1/users/") + kUuid});
  EXPECT_EQ(body_json(by_id.transport->requests()[0]), json(R"({"disabled":true})"));
  EXPECT_EQ(by_id.out->text, std::string("disabled ") + kUuid + "\n");

  TestContext by_email;
  by_email.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=ANA%40X.org&limit=1000", 200,
                                 json(R"({"items":[{"email":"ana@x.org","id":"u 1"}]})"));
  by_email.transport->reply(HttpMethod::Patch, "/api/v1/users/u%201", 200, "");
  EXPECT_EQ(run_words(kUserCommand, {"user", "enable", "ANA@X.org"}, by_email.ctx), 0);
  EXPECT_EQ(body_json(by_email.transport->requests()[1]), json(R"({"disabled":false})"));
  EXPECT_EQ(by_email.out->text, "enabled ANA@X.org\n");  // as typed
}

TEST(UserCommand, NothingChangesWhenTheMemberIsNotFound) {
  TestContext none;
  none.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=bo&limit=1000", 200, json(R"({"items":[]})"));
  EXPECT_EQ(run_error(kUserCommand, {"user", "disable", "bo"}, none.ctx), "no member \"bo\"");
  EXPECT_EQ(none.transport->requests().size(), 1u);

  TestContext two;
  two.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=bo&limit=1000", 200,
                            json(R"({"items":[{"subject":"bo","id":"u1"},{"display_name":"BO","id":"u2"}]})"));
  EXPECT_EQ(run_error<core::UsageError>(kUserCommand, {"user", "enable", "bo"}, two.ctx),
            "\"bo\" matches several members; give the id");
  EXPECT_EQ(two.transport->requests().size(), 1u);
}

TEST(UserCommand, GroupsNeedASubcommand) {
  EXPECT_EQ(parse_error(kUserCommand, {"user"}).kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(parse_error(kTenantCommand, {"tenant"}).kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(parse_error(kUserCommand, {"user", "add"}).kind(), CliParseError::Kind::Invalid);
}

TEST(TenantCommand, LimitsAndUsage) {
  struct Case {
    const char* name;
    std::string reply;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"usage names first, then limits alone",
       R"({"slug":"acme","display_name":"Acme Co","state":"active","usage":{"hosts":12,"agents":30},
           "limits":{"hosts":100,"users":50,"agents":null}})",
       "tenant: acme (Acme Co)\n"
       "state:  active\n"
       "agents: 30 / -\n"
       "hosts:  12 / 100\n"
       "users:  - / 50\n"},
      {"no slug or name, usage not an object", R"({"usage":[1],"limits":{"hosts":1}})",
       "tenant: - (-)\n"
       "state:  -\n"
       "hosts:  - / 1\n"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply(HttpMethod::Get, "/api/v1/tenant", 200, c.reply);
    EXPECT_EQ(run_words(kTenantCommand, {"tenant", "show"}, t.ctx), 0) << c.name;
    EXPECT_EQ(t.out->text, c.out) << c.name;
  }
}

}  // namespace
}  // namespace qm::commands
