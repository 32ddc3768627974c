/*
 * Runs the role-binding commands end to end through run_outcome against a fake transport. The
 * tests check request lines, JSON bodies, output text and error kinds. with_directory prepares the
 * replies that resolution and create need: user ana is u1, team ops is t1, and the POST returns id
 * rb1. Coverage spans create bodies for each scope, resolution happening before the scope check,
 * the handler's own checks when it is called directly, grammar errors from the parser, and the
 * list, review and delete paths with an encoded id.
 */
#include "commands/admin/role_binding_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_outcome;
using testing::TestContext;

// Replies are keyed by method and full path, including the limit=1000 that the paging helper adds.
TestContext with_directory() {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=ana&limit=1000", 200,
                          json(R"({"items":[{"subject":"ana","id":"u1"}]})"));
  t.transport->reply_json(HttpMethod::Get, "/api/v1/teams?limit=1000", 200,
                          json(R"({"items":[{"slug":"ops","id":"t1"}]})"));
  t.transport->reply(HttpMethod::Post, "/api/v1/role-bindings", 201, R"({"id":"rb1"})");
  return t;
}

// Bodies are compared as text, and the expected keys are in alphabetical order, not in the order
// the handler builds them.
TEST(RoleBindingCommand, CreateBodies) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string resolution;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"user, tenant, no dates",
       {"--user", "ana", "--role", "viewer", "--tenant"},
       "GET /api/v1/users?q=ana&limit=1000",
       R"({"expires_at":null,"review_due":null,"role":"viewer","scope":{"tenant":true},"subject_id":"u1",)"
       R"("subject_kind":"user"})"},
      {"team, owner as typed, dates as typed",
       {"--team", "ops", "--role", "editor", "--owner", "Team X", "--expires", "tomorrow", "--review-due",
        "2025-01-01"},
       "GET /api/v1/teams?limit=1000",
       R"({"expires_at":"tomorrow","review_due":"2025-01-01","role":"editor","scope":{"owner":"Team X"},)"
       R"("subject_id":"t1","subject_kind":"team"})"},
      {"selector",
       {"--user", "ana", "--role", "viewer", "--selector", "env=prod,!legacy"},
       "GET /api/v1/users?q=ana&limit=1000",
       R"({"expires_at":null,"review_due":null,"role":"viewer",)"
       R"("scope":{"selector":{"matchExpressions":[{"key":"legacy","operator":"DoesNotExist"}],)"
       R"("matchLabels":{"env":"prod"}}},"subject_id":"u1","subject_kind":"user"})"},
  };
  // The owner "Team X" and the date "tomorrow" reach the body as typed. The selector
  // "env=prod,!legacy" becomes a matchLabels entry plus a DoesNotExist expression for legacy.
  for (const Case& c : cases) {
    TestContext t = with_directory();
    std::vector<std::string> args = {"role-binding", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome create = run_outcome(kRoleBindingCommand, args, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    // Exactly two requests are sent: the resolution GET, then the POST.
    EXPECT_EQ(create.requests, (std::vector<std::string>{c.resolution, "POST /api/v1/role-bindings"})) << c.name;
    // back() is the POST, the last request recorded.
    EXPECT_EQ(*t.transport->requests().back().body, c.body) << c.name;
    EXPECT_EQ(create.out, "created role binding rb1\n") << c.name;
  }
}

// Both cases have a valid subject and a bad scope. The user lookup is still sent, then create
// stops before the POST.
TEST(RoleBindingCommand, TheScopeIsJudgedAfterTheSubjectWasResolved) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--user", "ana", "--role", "viewer"}, "give one of --tenant, --owner TEAM or --selector S"},
      {{"--user", "ana", "--role", "viewer", "--selector", "env in (a"}, ""},
  };
  for (const Case& c : cases) {
    TestContext t = with_directory();
    std::vector<std::string> args = {"role-binding", "create"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome create = run_outcome(kRoleBindingCommand, args, t);
    EXPECT_TRUE(create.usage) << create.error;
    if (c.error.empty()) {
      // rfind at 0 is a prefix test; the rest of the message comes from the selector parser.
      EXPECT_EQ(create.error.rfind("invalid selector: ", 0), 0u) << create.error;
    } else {
      EXPECT_EQ(create.error, c.error);
    }
    EXPECT_EQ(create.requests, std::vector<std::string>{"GET /api/v1/users?q=ana&limit=1000"});
  }
}

// Calling the handler directly bypasses the parser's conflict rules, so only the handler's own
// checks apply.
TEST(RoleBindingCommand, TheHandlerChecksTheSubjectAgain) {
  TestContext t;
  role_binding::Create both;
  both.user = "ana";
  both.team = "ops";
  both.tenant = true;
  EXPECT_EQ(testing::error_of<core::UsageError>([&] { run_role_binding_create(both, t.ctx); }),
            "give --user or --team");
  role_binding::Create two_scopes;
  // A UUID-shaped user needs no lookup, so the scope check is reached without any request.
  two_scopes.user = "0f8fad5b-d9cb-469f-a165-70867728950e";
  two_scopes.tenant = true;
  two_scopes.owner = "ops";
  EXPECT_EQ(testing::error_of<core::UsageError>([&] { run_role_binding_create(two_scopes, t.ctx); }),
            "give one of --tenant, --owner TEAM or --selector S");
  // Neither call sent a request: the first failed on the subject, and the second resolved its
  // subject offline.
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST(RoleBindingCommand, GrammarGroups) {
  // Each argument list breaks a parser rule and must fail with kind Invalid before any handler
  // runs.
  const std::vector<std::vector<std::string>> wrong = {
      {"role-binding", "create", "--role", "r", "--tenant"},                                 // no subject
      {"role-binding", "create", "--user", "a", "--team", "b", "--role", "r", "--tenant"},   // two subjects
      {"role-binding", "create", "--user", "a", "--role", "r", "--tenant", "--owner", "o"},  // two scopes
      {"role-binding", "create", "--user", "a", "--role", "r", "--owner", "o", "--selector", "a=b"},
      {"role-binding", "create", "--user", "a", "--tenant"},  // no role
      {"role-binding", "review", "x", "--expires", "t", "--no-expiry"},
      {"role-binding", "delete"},
  };
  for (const auto& args : wrong) {
    EXPECT_EQ(parse_error(kRoleBindingCommand, args).kind(), CliParseError::Kind::Invalid)
        << ::testing::PrintToString(args);
  }
  // With neither subject given, the parser lists both options as missing, because each is required
  // unless the other is given.
  EXPECT_EQ(parse_error(kRoleBindingCommand, {"role-binding", "create", "--role", "r"}).text(),
            "error: the following required arguments were not provided:\n"
            "  --user <USER>\n"
            "  --team <TEAM>\n"
            "\n"
            "Usage: quillctl role-binding create [OPTIONS] --role <ROLE>\n"
            "\n"
            "For more information, try '--help'.\n");
}

TEST(RoleBindingCommand, ListReviewAndDelete) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
    std::string body;  // empty: none
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"list"},
       "GET /api/v1/role-bindings",
       "",
       "ID  SUBJECT  SUBJECT ID  ROLE  SCOPE  EXPIRES  EXPIRED  REVIEW DUE  REVIEWED\n"},
      {{"list", "--due"},
       "GET /api/v1/role-bindings?due=true",
       "",
       "ID  SUBJECT  SUBJECT ID  ROLE  SCOPE  EXPIRES  EXPIRED  REVIEW DUE  REVIEWED\n"},
      {{"review", "rb 1"},
       "POST /api/v1/role-bindings/rb%201/review",
       R"({"review_due":null})",
       "reviewed role binding rb 1\n"},
      {{"review", "rb 1", "--no-expiry"},
       "POST /api/v1/role-bindings/rb%201/review",
       R"({"expires_at":null,"review_due":null})",
       "reviewed role binding rb 1\n"},
      {{"review", "rb 1", "--expires", "2026-01-01T00:00:00Z", "--next", "2025-06-01T00:00:00Z"},
       "POST /api/v1/role-bindings/rb%201/review",
       R"({"expires_at":"2026-01-01T00:00:00Z","review_due":"2025-06-01T00:00:00Z"})",
       "reviewed role binding rb 1\n"},
      {{"delete", "rb 1"}, "DELETE /api/v1/role-bindings/rb%201", "", "deleted role binding rb 1\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh context with all four replies registered. Request index 0 is checked
    // because each of these commands sends exactly one request.
    TestContext t;
    // The list reply has a next_cursor but no items, and only the header row is printed.
    t.transport->reply(HttpMethod::Get, "/api/v1/role-bindings", 200, R"({"next_cursor":"x"})");
    t.transport->reply(HttpMethod::Get, "/api/v1/role-bindings?due=true", 200, R"({"items":[]})");
    // The review reply is empty text, and the run must still succeed.
    t.transport->reply(HttpMethod::Post, "/api/v1/role-bindings/rb%201/review", 200, "");
    t.transport->reply(HttpMethod::Delete, "/api/v1/role-bindings/rb%201", 204);
    std::vector<std::string> args = {"role-binding"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome run = run_outcome(kRoleBindingCommand, args, t);
    EXPECT_EQ(run.status, 0) << c.request << run.error;
    EXPECT_EQ(run.requests, std::vector<std::string>{c.request});
    const api::Request& sent = t.transport->requests().at(0);
    // A review without --expires or --no-expiry sends only review_due; --no-expiry adds an
    // explicit null.
    EXPECT_EQ(sent.body.value_or(""), c.body) << c.request;
    EXPECT_EQ(run.out, c.out) << c.request;
  }
  TestContext dots;
  // ".." is refused as a usage error while the typed id is turned into a path segment, before any
  // request is sent.
  Outcome dotted = run_outcome(kRoleBindingCommand, {"role-binding", "delete", ".."}, dots);
  EXPECT_EQ(dotted.error, "\"..\" cannot be used as a name or id");
  EXPECT_TRUE(dotted.usage);
  EXPECT_TRUE(dotted.requests.empty());
}

}  // namespace
}  // namespace qm::commands
