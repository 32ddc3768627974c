/*
 * Runs the user subcommands against a scripted transport and checks requests, bodies and output.
 * The cases cover paging, and add's output with and without an id in both modes. They also cover
 * resolving USER by id or by e-mail, and the two lookup failures, which differ in whether usage is
 * shown.
 */
#include "commands/admin/users_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::body_json;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_outcome;
using testing::TestContext;

// An upper-case UUID is used as the id as typed, with no search before the PATCH.
constexpr const char* kUuid = "0F8FAD5B-D9CB-469F-A165-70867728950E";

TEST(UserCommand, ListCombinesEveryPage) {
  for (bool json_mode : {false, true}) {
    TestContext t;
    t.ctx.json = json_mode;
    // The first page's next_cursor "2" makes the list fetch a second page; a null cursor ends the
    // paging.
    t.transport->reply_json(HttpMethod::Get, "/api/v1/users?limit=1000", 200,
                            json(R"({"items":[{"id":"u1","kind":"local","display_name":"Ana","subject":"ana",
                                    "email":"ana@x.org","teams":["ops","sre"],"disabled":false}],"next_cursor":"2"})"));
    t.transport->reply_json(HttpMethod::Get, "/api/v1/users?limit=1000&cursor=2", 200,
                            json(R"({"items":[{"id":"u2","kind":"oidc","disabled":true}],"next_cursor":null})"));
    Outcome list = run_outcome(kUserCommand, {"user", "list"}, t);
    EXPECT_EQ(list.status, 0) << list.error;
    if (json_mode) {
      // JSON mode prints one object holding both pages' items, with next_cursor null.
      EXPECT_EQ(json(list.out), json(R"({"items":[{"id":"u1","kind":"local","display_name":"Ana","subject":"ana",
          "email":"ana@x.org","teams":["ops","sre"],"disabled":false},{"id":"u2","kind":"oidc","disabled":true}],
          "next_cursor":null})"));
    } else {
      // Text mode joins teams with commas, prints disabled as yes or no, and prints "-" for
      // missing fields.
      EXPECT_EQ(list.out,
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
  // An empty reply in JSON mode prints {"ok": true} instead of the reply.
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
    Outcome add = run_outcome(kUserCommand, {"user", "add", "bo"}, t);
    EXPECT_EQ(add.status, 0) << c.name << add.error;
    EXPECT_EQ(add.out, c.out) << c.name;
    EXPECT_EQ(*t.transport->requests().at(0).body, R"({"username":"bo"})") << c.name;
  }
}

TEST(UserCommand, DisableAndEnableResolveTheMemberFirst) {
  TestContext by_id;
  by_id.transport->reply(HttpMethod::Patch, std::string("/api/v1/users/") + kUuid, 200, R"({"disabled":true})");
  Outcome disabled = run_outcome(kUserCommand, {"user", "disable", kUuid}, by_id);
  EXPECT_EQ(disabled.status, 0) << disabled.error;
  EXPECT_EQ(disabled.requests, std::vector<std::string>{std::string("PATCH /api/v1/users/") + kUuid});
  EXPECT_EQ(body_json(by_id.transport->requests()[0]), json(R"({"disabled":true})"));
  EXPECT_EQ(disabled.out, std::string("disabled ") + kUuid + "\n");

  TestContext by_email;
  // The search sends USER as typed, with only '@' encoded; the e-mail still matches despite
  // differing in case, and the id "u 1" is encoded as u%201.
  by_email.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=ANA%40X.org&limit=1000", 200,
                                 json(R"({"items":[{"email":"ana@x.org","id":"u 1"}]})"));
  // An empty PATCH reply is accepted in text mode.
  by_email.transport->reply(HttpMethod::Patch, "/api/v1/users/u%201", 200, "");
  Outcome enabled = run_outcome(kUserCommand, {"user", "enable", "ANA@X.org"}, by_email);
  EXPECT_EQ(enabled.status, 0) << enabled.error;
  // requests()[1] is the PATCH, which follows the search at index 0.
  EXPECT_EQ(body_json(by_email.transport->requests()[1]), json(R"({"disabled":false})"));
  EXPECT_EQ(enabled.out, "enabled ANA@X.org\n");  // as typed
}

TEST(UserCommand, NothingChangesWhenTheMemberIsNotFound) {
  TestContext none;
  none.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=bo&limit=1000", 200, json(R"({"items":[]})"));
  Outcome unknown = run_outcome(kUserCommand, {"user", "disable", "bo"}, none);
  EXPECT_EQ(unknown.error, "no member \"bo\"");
  // Not found is a plain error without usage, and only the search was sent.
  EXPECT_FALSE(unknown.usage);
  EXPECT_EQ(unknown.requests.size(), 1u);

  TestContext two;
  // Subject "bo" and display name "BO" both match, so the lookup refuses to choose.
  two.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=bo&limit=1000", 200,
                            json(R"({"items":[{"subject":"bo","id":"u1"},{"display_name":"BO","id":"u2"}]})"));
  Outcome ambiguous = run_outcome(kUserCommand, {"user", "enable", "bo"}, two);
  EXPECT_EQ(ambiguous.error, "\"bo\" matches several members; give the id");
  // Ambiguity is reported with usage, and again no PATCH follows.
  EXPECT_TRUE(ambiguous.usage);
  EXPECT_EQ(ambiguous.requests.size(), 1u);
}

TEST(UserCommand, GroupsNeedASubcommand) {
  EXPECT_EQ(parse_error(kUserCommand, {"user"}).kind(), CliParseError::Kind::HelpOnBare);
  // `user add` without USERNAME is invalid.
  EXPECT_EQ(parse_error(kUserCommand, {"user", "add"}).kind(), CliParseError::Kind::Invalid);
}

}  // namespace
}  // namespace qm::commands
