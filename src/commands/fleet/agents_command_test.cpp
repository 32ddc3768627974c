/*
 * Tests of the agents listing and summary, run through run_words against a scripted transport.
 * Each test registers a reply for an exact request path, runs the command, and checks the request
 * lines sent, the printed table or JSON, or the error raised. The listing is checked for query
 * encoding and order, cursor paging, table layout and the empty case; the summary for its grouping
 * columns and JSON. A bad selector is shown to send no request, and a failed page to end the
 * command with nothing printed.
 */
#include "commands/fleet/agents_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_error;
using testing::run_outcome;
using testing::run_words;
using testing::TestContext;

// A last page with no items: its null next_cursor makes each listing run stop after its first
// request.
const Json kEmptyPage = json(R"({"items":[],"next_cursor":null})");

TEST(AgentsCommand, RequestsOfTheListingAndTheSummary) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
  };
  // The expected query order is always selector, kind, health, sync, version, sort, limit,
  // whatever order the options were typed in (the eighth case types them reversed). Repeated
  // --kind values join with an encoded comma in typed order, duplicates kept, and the selector is
  // form-encoded with + for spaces. The summary takes no limit.
  const std::vector<Case> cases = {
      {{"agents"}, "/api/v1/agents?limit=1000"},
      {{"agents", "--kind", "telegraf"}, "/api/v1/agents?kind=telegraf&limit=1000"},
      {{"agents", "--kind", "telegraf,vector", "--health", "degraded,failed"},
       "/api/v1/agents?kind=telegraf%2Cvector&health=degraded%2Cfailed&limit=1000"},
      {{"agents", "--kind", "vector", "--kind", "telegraf", "--sort", "-last_seen_at"},
       "/api/v1/agents?kind=vector%2Ctelegraf&sort=-last_seen_at&limit=1000"},
      {{"agents", "--kind", "telegraf", "--kind", "telegraf"}, "/api/v1/agents?kind=telegraf%2Ctelegraf&limit=1000"},
      {{"agents", "--sort", "-host_name"}, "/api/v1/agents?sort=-host_name&limit=1000"},
      {{"agents", "--selector", "stage in (prod)"}, "/api/v1/agents?selector=stage+in+%28prod%29&limit=1000"},
      {{"agents", "--sort", "kind", "--version", "1.30", "--sync", "stale", "--health", "ok", "--kind", "elastic-agent",
        "--selector", "a=b"},
       "/api/v1/agents?selector=a%3Db&kind=elastic-agent&health=ok&sync=stale&version=1.30&sort=kind&limit=1000"},
      {{"agents", "summary", "--by", "health,sync", "--kind", "telegraf"},
       "/api/v1/agents/summary?group_by=health%2Csync&kind=telegraf"},
      {{"agents", "summary", "--by", "health", "--by", "sync"}, "/api/v1/agents/summary?group_by=health%2Csync"},
      {{"agents", "summary", "--by", "env", "--selector", "env in (a,b)"},
       "/api/v1/agents/summary?group_by=env&selector=env+in+%28a%2Cb%29"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, c.request, 200, kEmptyPage);
    // The command's error text is attached, so a nonzero exit shows its cause.
    EXPECT_EQ(run_words(kAgentsCommand, c.args, t.ctx), 0) << t.err->text;
    // Exactly one GET per case: the listing asks for no second page, and the summary never pages.
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET " + c.request})
        << ::testing::PrintToString(c.args);
  }
}

TEST(AgentsCommand, PagesAreJoinedInOrder) {
  TestContext t;
  // Each later request is the first path with &cursor= appended, the cursor encoded: "c 1/x"
  // becomes c%201%2Fx.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents?kind=vector&limit=1000", 200,
                          json(R"({"items":[{"host_name":"a"}],"next_cursor":"c 1/x","page":1})"));
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents?kind=vector&limit=1000&cursor=c%201%2Fx", 200,
                          json(R"({"items":[{"host_name":"b"},{"host_name":"c"}],"next_cursor":"c2","page":2})"));
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents?kind=vector&limit=1000&cursor=c2", 200,
                          json(R"({"items":[{"host_name":"d"}],"next_cursor":null,"page":3,"total":4})"));
  // The JSON output is one document: the items of all three pages in order, with page, total and
  // the null next_cursor taken from the last page, so total appears although only page 3 carries
  // it.
  t.ctx.json = true;
  EXPECT_EQ(run_words(kAgentsCommand, {"agents", "--kind", "vector"}, t.ctx), 0);
  EXPECT_EQ(json(t.out->text), json(R"({"items":[{"host_name":"a"},{"host_name":"b"},{"host_name":"c"},
      {"host_name":"d"}],"next_cursor":null,"page":3,"total":4})"));
  // One request per page, three pages.
  EXPECT_EQ(t.transport->requests().size(), 3u);
}

TEST(AgentsCommand, TheAgentsTable) {
  TestContext t;
  // web-01 has no applied and db-1 has no version; both print as -.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents?kind=telegraf&limit=1000", 200, json(R"({"items":[
      {"host_name":"web-01","kind":"telegraf","version":"1.30.1","health":"ok","sync":"stale",
       "sync_reason":"restart pending","desired":{"revision":12},"pending_approval":true,"quarantined":true},
      {"host_name":"db-1","kind":"telegraf","health":"failed","sync":"in_sync","desired":{"revision":12},
       "applied":{"revision":11}}],"next_cursor":null})"));
  EXPECT_EQ(run_words(kAgentsCommand, {"agents", "--kind", "telegraf"}, t.ctx), 0);
  // Each column is as wide as its widest cell plus two spaces ("web-01" gives HOST eight columns).
  // SYNC adds sync_reason in parentheses, DESIRED and APPLIED print the revision with an r prefix,
  // and FLAGS joins the true flags with commas.
  EXPECT_EQ(
      t.out->text,
      "HOST    KIND      VERSION  HEALTH  SYNC                     DESIRED  APPLIED  FLAGS\n"
      "web-01  telegraf  1.30.1   ok      stale (restart pending)  r12      -        pending-approval,quarantined\n"
      "db-1    telegraf  -        failed  in_sync                  r12      r11      -\n");

  TestContext empty;
  empty.transport->reply_json(HttpMethod::Get, "/api/v1/agents?limit=1000", 200, kEmptyPage);
  EXPECT_EQ(run_words(kAgentsCommand, {"agents"}, empty.ctx), 0);
  // With no items only the header is printed, each column as wide as its title.
  EXPECT_EQ(empty.out->text, "HOST  KIND  VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n");
  empty.ctx.json = true;
  empty.out->text.clear();
  EXPECT_EQ(run_words(kAgentsCommand, {"agents"}, empty.ctx), 0);
  // In JSON mode the empty reply is printed pretty, with a two-space indent and a final newline.
  EXPECT_EQ(empty.out->text, "{\n  \"items\": [],\n  \"next_cursor\": null\n}\n");
}

TEST(AgentsCommand, SummaryTableAndJson) {
  const std::string path = "/api/v1/agents/summary?group_by=health%2Csync";
  // The second group has no sync key; total and extra are top-level members.
  const Json reply = json(R"({"groups":[{"key":{"health":"ok","sync":"in_sync"},"count":7},
      {"key":{"health":"failed"},"count":1}],"total":8,"extra":true})");
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, path, 200, reply);
  EXPECT_EQ(run_words(kAgentsCommand, {"agents", "summary", "--by", "health", "--by", "sync"}, t.ctx), 0);
  // One column per --by name, upper-cased and in --by order, then AGENTS with the count. A key
  // missing from a group prints -, and the total comes last.
  EXPECT_EQ(t.out->text,
            "HEALTH  SYNC     AGENTS\n"
            "ok      in_sync  7\n"
            "failed  -        1\n"
            "total: 8\n");
  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Get, path, 200, reply);
  // The comma form of --by gives the same path as the repeated form, and JSON mode prints the
  // reply unchanged, extra included.
  EXPECT_EQ(run_words(kAgentsCommand, {"agents", "summary", "--by", "health,sync"}, j.ctx), 0);
  EXPECT_EQ(json(j.out->text), reply);
}

TEST(AgentsCommand, ABadSelectorSendsNothing) {
  // An unbalanced parenthesis and a dangling "in" are refused before sending, for both the listing
  // and the summary.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"agents", "--selector", "stage in (prod"}, {"agents", "summary", "--by", "health", "--selector", "a in"}}) {
    TestContext t;
    std::string message = run_error<core::UsageError>(kAgentsCommand, args, t.ctx);
    // rfind at position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(message.rfind("invalid selector: ", 0), 0u) << message;
    EXPECT_TRUE(t.transport->requests().empty());
  }
}

TEST(AgentsCommand, ParseErrors) {
  // Refused by the parser: a wrongly cased or unknown kind, summary without --by, a second --kind
  // in the summary (which takes one kind), a listing option before summary, a listing-only option
  // after it, and a repeated single-valued listing option.
  const std::vector<std::vector<std::string>> lines = {
      {"agents", "--kind", "Telegraf"},
      {"agents", "--kind", "telegraf,prometheus"},
      {"agents", "summary"},
      {"agents", "summary", "--by", "health", "--kind", "telegraf", "--kind", "vector"},
      {"agents", "--kind", "vector", "summary", "--by", "health"},
      {"agents", "summary", "--by", "health", "--health", "ok"},
      {"agents", "--health", "ok", "--health", "failed"},
      {"agents", "--sort", "a", "--sort", "b"},
      {"agents", "--selector", "a=b", "--selector", "c=d"},
  };
  for (const auto& args : lines) {
    CliParseError error = parse_error(kAgentsCommand, args);
    EXPECT_EQ(error.kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(args);
  }
}

TEST(AgentsCommand, AFailedPageEndsTheCommand) {
  TestContext t;
  // The first page succeeds and points to cursor n; the second page answers 422.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents?limit=1000", 200, json(R"({"items":[],"next_cursor":"n"})"));
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents?limit=1000&cursor=n", 422,
                          json(R"({"code":"bad_cursor","title":"Bad cursor"})"));
  Outcome outcome = run_outcome(kAgentsCommand, {"agents"}, t);
  // The error joins status, title and code. It is not a usage error, both requests were sent, and
  // the first page's items are not printed on their own.
  EXPECT_EQ(outcome.error, "422 Bad cursor (bad_cursor)");
  EXPECT_FALSE(outcome.usage);
  EXPECT_EQ(outcome.requests.size(), 2u);
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace qm::commands
