/*
 * Runs the team subcommands against a scripted transport and checks the exact requests sent, the
 * JSON bodies, and the printed output in text and JSON mode. with_team_and_member sets up the
 * lookups that a name needs, while the UUID constants are passed where no lookup should happen.
 * The tests pin the resolution order, the rule that a failed lookup sends no write, and the
 * command grammar.
 */
#include "commands/admin/team_command.h"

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

// UUID-shaped values: passed as TEAM and USER, they go straight into the path with no list or
// search request first.
constexpr const char* kTeamId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kUserId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// A context whose server knows the team "ops" (id "t/1") and the member
// "ana@x.org" (id "u1").
TestContext with_team_and_member() {
  TestContext t;
  // Two slugs differ only in case; `ops` must pick "t/1", not "t0", and that id's slash shows up
  // as t%2F1 in later paths.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/teams?limit=1000", 200,
                          json(R"({"items":[{"slug":"Ops","id":"t0"},{"slug":"ops","id":"t/1"}]})"));
  // The search query carries USER with '@' encoded as %40, and the stored address differs in case
  // from the typed one but still matches.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=ana%40x.org&limit=1000", 200,
                          json(R"({"items":[{"email":"Ana@X.org","id":"u1"}]})"));
  return t;
}

TEST(TeamCommand, CreateAndUpdateBodies) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
    std::string body;
    std::string out;
  };
  // Bodies are compared as strings, and their keys come out sorted, not in the order the code
  // builds them.
  const std::vector<Case> cases = {
      {{"team", "create", "ops"},
       "POST /api/v1/teams",
       R"({"display_name":"ops","external_id":null,"slug":"ops"})",
       "created team ops\n"},
      {{"team", "create", "ops", "--display-name", "Ops", "--external-id", "g-1"},
       "POST /api/v1/teams",
       R"({"display_name":"Ops","external_id":"g-1","slug":"ops"})",
       "created team ops\n"},
      {{"team", "update", kTeamId},
       std::string("PATCH /api/v1/teams/") + kTeamId,
       "{}",
       std::string("updated team ") + kTeamId + "\n"},
      {{"team", "update", kTeamId, "--external-id", "", "--display-name", ""},
       std::string("PATCH /api/v1/teams/") + kTeamId,
       R"({"display_name":"","external_id":null})",
       std::string("updated team ") + kTeamId + "\n"},
      {{"team", "update", kTeamId, "--external-id", "g-2"},
       std::string("PATCH /api/v1/teams/") + kTeamId,
       R"({"external_id":"g-2"})",
       std::string("updated team ") + kTeamId + "\n"},
  };
  for (const Case& c : cases) {
    TestContext t;
    // Both POST and PATCH routes are scripted so that each case's single request finds a reply,
    // whichever method it uses.
    for (HttpMethod method : {HttpMethod::Post, HttpMethod::Patch}) {
      t.transport->reply(method, "/api/v1/teams", 201, R"({"id":"t9"})");
      t.transport->reply(method, std::string("/api/v1/teams/") + kTeamId, 200, R"({"id":"t9"})");
    }
    Outcome run = run_outcome(kTeamCommand, c.args, t);
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_EQ(run.requests, std::vector<std::string>{c.request});
    EXPECT_EQ(*t.transport->requests().at(0).body, c.body) << c.request;
    EXPECT_EQ(run.out, c.out);
  }
}

TEST(TeamCommand, ShowResolvesTheSlug) {
  TestContext t = with_team_and_member();
  // The team reply has no external id and no members, so the view prints "-" and a member table
  // with only its header.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/teams/t%2F1", 200,
                          json(R"({"slug":"ops","display_name":"Operations","source":"local","id":"t/1"})"));
  Outcome show = run_outcome(kTeamCommand, {"team", "show", "ops"}, t);
  EXPECT_EQ(show.status, 0) << show.error;
  EXPECT_EQ(show.requests, (std::vector<std::string>{"GET /api/v1/teams?limit=1000", "GET /api/v1/teams/t%2F1"}));
  EXPECT_EQ(show.out,
            "team:        ops\n"
            "name:        Operations\n"
            "source:      local\n"
            "external id: -\n"
            "id:          t/1\n"
            "\n"
            "MEMBER  SUBJECT  EMAIL  ID\n");
}

TEST(TeamCommand, DeleteAndMembersPrintOkInJsonMode) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string out;
  };
  // The last case uses ids only, so the write is the only request sent.
  const std::vector<Case> cases = {
      {{"team", "delete", "ops"}, {"GET /api/v1/teams?limit=1000", "DELETE /api/v1/teams/t%2F1"}, "deleted team ops\n"},
      {{"team", "member", "add", "ops", "ana@x.org"},
       {"GET /api/v1/teams?limit=1000", "GET /api/v1/users?q=ana%40x.org&limit=1000",
        "PUT /api/v1/teams/t%2F1/members/u1"},
       "added ana@x.org to ops\n"},
      {{"team", "member", "remove", "ops", "ana@x.org"},
       {"GET /api/v1/teams?limit=1000", "GET /api/v1/users?q=ana%40x.org&limit=1000",
        "DELETE /api/v1/teams/t%2F1/members/u1"},
       "removed ana@x.org from ops\n"},
      {{"team", "member", "add", kTeamId, kUserId},
       {std::string("PUT /api/v1/teams/") + kTeamId + "/members/" + kUserId},
       std::string("added ") + kUserId + " to " + kTeamId + "\n"},
  };
  for (const Case& c : cases) {
    for (bool json_mode : {false, true}) {
      TestContext t = with_team_and_member();
      t.ctx.json = json_mode;
      // Replies with a body (200) and without one (204) are both accepted; JSON mode prints {"ok":
      // true} either way because these commands pass no reply to print_done.
      t.transport->reply(HttpMethod::Delete, "/api/v1/teams/t%2F1", 200, R"({"deleted":true})");
      t.transport->reply(HttpMethod::Put, "/api/v1/teams/t%2F1/members/u1", 200, R"({"member":true})");
      t.transport->reply(HttpMethod::Put, std::string("/api/v1/teams/") + kTeamId + "/members/" + kUserId, 204);
      t.transport->reply(HttpMethod::Delete, "/api/v1/teams/t%2F1/members/u1", 204);
      Outcome run = run_outcome(kTeamCommand, c.args, t);
      EXPECT_EQ(run.status, 0) << c.out << run.error;
      EXPECT_EQ(run.requests, c.requests);
      EXPECT_EQ(run.out, json_mode ? "{\n  \"ok\": true\n}\n" : c.out);
      const api::Request& last = t.transport->requests().back();
      // Only member add uses PUT, and its body must be the empty object.
      if (last.method == HttpMethod::Put) {
        EXPECT_EQ(*last.body, "{}");
      }
    }
  }
}

TEST(TeamCommand, TheTeamIsResolvedBeforeTheMember) {
  TestContext t = with_team_and_member();
  // An unknown team stops after the team list; no user search is sent.
  Outcome unknown_team = run_outcome(kTeamCommand, {"team", "member", "add", "dev", "ana@x.org"}, t);
  EXPECT_EQ(unknown_team.error, "no team \"dev\"");
  EXPECT_EQ(unknown_team.requests, std::vector<std::string>{"GET /api/v1/teams?limit=1000"});

  TestContext unknown_member = with_team_and_member();
  unknown_member.transport->reply_json(HttpMethod::Get, "/api/v1/users?q=bo&limit=1000", 200, json(R"({"items":[]})"));
  Outcome removed = run_outcome(kTeamCommand, {"team", "member", "remove", "ops", "bo"}, unknown_member);
  EXPECT_EQ(removed.error, "no member \"bo\"");
  // The team list and the user search are sent, but no DELETE follows.
  EXPECT_EQ(removed.requests.size(), 2u);
}

TEST(TeamCommand, Grammar) {
  // A bare group asks for help, a missing USER is invalid, and delete accepts no --display-name
  // option.
  EXPECT_EQ(parse_error(kTeamCommand, {"team", "member"}).kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(parse_error(kTeamCommand, {"team", "member", "add", "ops"}).kind(), CliParseError::Kind::Invalid);
  EXPECT_EQ(parse_error(kTeamCommand, {"team", "delete", "ops", "--display-name", "x"}).kind(),
            CliParseError::Kind::Invalid);
}

}  // namespace
}  // namespace qm::commands
