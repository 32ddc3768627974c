/*
 * Checks `quillctl agent` against a fake transport: the request each subcommand sends after the
 * host lookup, confirmations in text and JSON mode, and views of replies. It also covers lookup
 * failures, bad KEY=VALUE items, agents without a usable id, and parse errors. Most cases go
 * through run_agent, which prepares the host reply plus one reply for the following request and
 * reads back that request's body. Cases that expect a failure check that nothing beyond the lookup
 * was sent.
 */
#include "commands/fleet/agent_command.h"

#include "commands/fleet/agent_paths.h"
#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::body_json;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_error;
using testing::run_outcome;
using testing::run_words;
using testing::TestContext;

// Every lookup here targets host web-01; the name needs no escaping in the path.
const std::string kHostPath = "/api/v1/hosts/web-01";

// A host running the agents of these kinds, with ids "ag-{kind}".
Json host_with(const std::vector<std::string>& kinds) {
  // Ids are "ag-" plus the kind, so the kind "vector" gives "ag-vector" and the agent path
  // "/api/v1/agents/ag-vector".
  Json agents = Json::array();
  for (const std::string& kind : kinds) agents.push_back(Json{{"id", "ag-" + kind}, {"kind", kind}});
  return Json{{"name", "web-01"}, {"agents", agents}};
}

struct AgentRun {
  Outcome outcome;
  Json body;  // of the request after the lookup
};

// Runs `agent {args}` against a host with the given agents, the request
// after the lookup answered with `reply`.
AgentRun run_agent(const std::vector<std::string>& args, const std::vector<std::string>& kinds, HttpMethod method,
                   const std::string& path, const Json& reply, bool json_mode = false) {
  TestContext t;
  t.ctx.json = json_mode;
  t.transport->reply_json(HttpMethod::Get, kHostPath, 200, host_with(kinds));
  t.transport->reply_json(method, path, 200, reply);
  std::vector<std::string> words = {"agent"};
  words.insert(words.end(), args.begin(), args.end());
  // body starts as null and stays null when only the lookup was sent.
  AgentRun run{run_outcome(kAgentCommand, words, t), nullptr};
  // Only the second request is read; the first is the host lookup.
  if (t.transport->requests().size() > 1) run.body = body_json(t.transport->requests()[1]);
  return run;
}

TEST(AgentCommand, RequestsAfterTheLookup) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> kinds;
    HttpMethod method;
    std::string path;
    std::string body;  // compact JSON, "null" for none
  };
  // Besides each path, the cases show flags accepted in any order, labels split at the first "="
  // ("a=b=c" gives a "b=c", "k=" gives an empty value), a repeated key keeping its last value, and
  // a level whose upper case is longer than its input.
  const std::vector<Case> cases = {
      {{"show", "web-01"}, {"telegraf"}, HttpMethod::Get, "/api/v1/agents/ag-telegraf", "null"},
      {{"config", "web-01"}, {"telegraf"}, HttpMethod::Get, "/api/v1/agents/ag-telegraf/config?which=desired", "null"},
      {{"config", "web-01", "--desired"},
       {"vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/config?which=desired",
       "null"},
      {{"config", "web-01", "--served"},
       {"vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/config?which=served",
       "null"},
      {{"config", "--applied", "web-01"},
       {"vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/config?which=applied",
       "null"},
      {{"pipeline", "web-01"},
       {"vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/pipeline?which=applied&measure=received&minutes=15",
       "null"},
      {{"pipeline", "web-01", "--minutes", "60", "--measure", "buffer_bytes", "--which", "desired"},
       {"vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/pipeline?which=desired&measure=buffer_bytes&minutes=60",
       "null"},
      {{"logs", "web-01", "--level", "warn"},
       {"telegraf"},
       HttpMethod::Get,
       "/api/v1/agents/ag-telegraf/logs?level=WARN",
       "null"},
      {{"logs", "web-01"}, {"vector"}, HttpMethod::Get, "/api/v1/agents/ag-vector/logs", "null"},
      {{"logs", "web-01", "--level",
        "stra\xC3\x9F"
        "e"},
       {"vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/logs?level=STRASSE",
       "null"},
      {{"logs", "web-01", "--level", "warn"},
       {"elastic-agent"},
       HttpMethod::Get,
       "/api/v1/agents/ag-elastic-agent/components",
       "null"},
      {{"events", "web-01", "--kind", "vector"},
       {"telegraf", "vector"},
       HttpMethod::Get,
       "/api/v1/agents/ag-vector/events",
       "null"},
      {{"approve", "web-01"}, {"telegraf"}, HttpMethod::Post, "/api/v1/agents/ag-telegraf/approve", R"({"labels":{}})"},
      {{"approve", "web-01", "env=prod", "--kind", "telegraf", "env=dev", "a=b=c", "k="},
       {"telegraf"},
       HttpMethod::Post,
       "/api/v1/agents/ag-telegraf/approve",
       R"({"labels":{"a":"b=c","env":"dev","k":""}})"},
      {{"quarantine", "web-01", "--reason", "leak"},
       {"vector"},
       HttpMethod::Post,
       "/api/v1/agents/ag-vector/quarantine",
       R"({"reason":"leak"})"},
      {{"quarantine", "web-01", "--reason", ""},
       {"vector"},
       HttpMethod::Post,
       "/api/v1/agents/ag-vector/quarantine",
       R"({"reason":""})"},
      {{"release", "web-01"}, {"vector"}, HttpMethod::Delete, "/api/v1/agents/ag-vector/quarantine", "null"},
      {{"action", "web-01", "settings", "log_level=debug"},
       {"elastic-agent"},
       HttpMethod::Post,
       "/api/v1/agents/ag-elastic-agent/actions",
       R"({"data":{"log_level":"debug"},"type":"SETTINGS"})"},
      {{"action", "web-01", "upgrade"},
       {"elastic-agent"},
       HttpMethod::Post,
       "/api/v1/agents/ag-elastic-agent/actions",
       R"({"data":{},"type":"UPGRADE"})"},
      {{"revoke-credential", "web-01"},
       {"telegraf"},
       HttpMethod::Post,
       "/api/v1/agents/ag-telegraf/revoke-credential",
       "{}"},
      {{"forget", "web-01"}, {"telegraf"}, HttpMethod::Delete, "/api/v1/agents/ag-telegraf", "null"},
  };
  // Every case is answered with an empty object, since only the request lines and body are
  // compared.
  for (const Case& c : cases) {
    AgentRun run = run_agent(c.args, c.kinds, c.method, c.path, Json::object());
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.error;
    EXPECT_EQ(run.outcome.requests,
              (std::vector<std::string>{"GET " + kHostPath, std::string(api::method_name(c.method)) + " " + c.path}))
        << ::testing::PrintToString(c.args);
    // The expected bodies list keys sorted, e.g. "data" before "type", whatever order the handler
    // inserted them in.
    EXPECT_EQ(core::to_compact_json(run.body), c.body) << ::testing::PrintToString(c.args);
  }
}

TEST(AgentCommand, ConfirmationsNameTheKindAndTheHostAsTyped) {
  struct Case {
    std::vector<std::string> args;
    HttpMethod method;
    std::string path;
    std::string message;
  };
  // The server's reply plays no part in the confirmation: text mode prints the message line, JSON
  // mode an object with message and ok true.
  const std::vector<Case> cases = {
      {{"approve", "web-01"}, HttpMethod::Post, "/api/v1/agents/ag-vector/approve", "approved vector agent on web-01"},
      {{"quarantine", "web-01", "--reason", "x"},
       HttpMethod::Post,
       "/api/v1/agents/ag-vector/quarantine",
       "quarantined vector agent on web-01"},
      {{"release", "web-01"},
       HttpMethod::Delete,
       "/api/v1/agents/ag-vector/quarantine",
       "released vector agent on web-01"},
      {{"revoke-credential", "web-01"},
       HttpMethod::Post,
       "/api/v1/agents/ag-vector/revoke-credential",
       "revoked the credential of the vector agent on web-01"},
      {{"forget", "web-01"}, HttpMethod::Delete, "/api/v1/agents/ag-vector", "forgot the vector agent on web-01"},
  };
  for (const Case& c : cases) {
    const Json reply = json(R"({"server":"reply"})");
    EXPECT_EQ(run_agent(c.args, {"vector"}, c.method, c.path, reply).outcome.out, c.message + "\n");
    EXPECT_EQ(run_agent(c.args, {"vector"}, c.method, c.path, reply, true).outcome.out,
              core::to_pretty_json(Json{{"message", c.message}, {"ok", true}}) + "\n");
  }

  // An agent without a kind shows "-".
  TestContext t;
  // The agent has an id but no kind, so it is the host's only agent, needs no --kind, and fills
  // the kind slot with "-".
  t.transport->reply_json(HttpMethod::Get, kHostPath, 200, json(R"({"agents":[{"id":"x"}]})"));
  t.transport->reply_json(HttpMethod::Post, "/api/v1/agents/x/quarantine", 200, json("{}"));
  // run_words takes the context directly, so the output is read from t.out rather than from an
  // Outcome.
  run_words(kAgentCommand, {"agent", "quarantine", "web-01", "--reason", "r"}, t.ctx);
  EXPECT_EQ(t.out->text, "quarantined - agent on web-01\n");
}

TEST(AgentCommand, ViewsOfTheReplies) {
  EXPECT_EQ(run_agent({"action", "web-01", "settings"}, {"elastic-agent"}, HttpMethod::Post,
                      "/api/v1/agents/ag-elastic-agent/actions", json(R"({"type":"SETTINGS","id":"act-9"})"))
                .outcome.out,
            "queued SETTINGS action act-9\n");
  EXPECT_EQ(run_agent({"action", "web-01", "settings"}, {"elastic-agent"}, HttpMethod::Post,
                      "/api/v1/agents/ag-elastic-agent/actions", json(R"({"type":"SETTINGS","id":"act-9"})"), true)
                .outcome.out,
            "{\n  \"id\": \"act-9\",\n  \"type\": \"SETTINGS\"\n}\n");
  // The config view prints the content member exactly as given, adding no newline; the next case
  // shows a reply without content printing nothing.
  EXPECT_EQ(run_agent({"config", "web-01"}, {"telegraf"}, HttpMethod::Get,
                      "/api/v1/agents/ag-telegraf/config?which=desired", json(R"({"content":"[agent]\n  a = 1"})"))
                .outcome.out,
            "[agent]\n  a = 1");
  EXPECT_EQ(run_agent({"config", "web-01"}, {"telegraf"}, HttpMethod::Get,
                      "/api/v1/agents/ag-telegraf/config?which=desired", json(R"({"hash":"x"})"))
                .outcome.out,
            "");
  EXPECT_EQ(run_agent({"logs", "web-01"}, {"telegraf"}, HttpMethod::Get, "/api/v1/agents/ag-telegraf/logs",
                      json(R"({"items":[{"ts":"2024-05-01T10:00:00.123Z","level":"WARN","message":"slow"}]})"))
                .outcome.out,
            "TIME                      LEVEL  SOURCE  INSTANCE  MESSAGE\n"
            "2024-05-01T10:00:00.123Z  WARN   -       -         slow\n");
  EXPECT_EQ(
      run_agent({"logs", "web-01"}, {"elastic-agent"}, HttpMethod::Get, "/api/v1/agents/ag-elastic-agent/components",
                json(R"({"items":[{"component_id":"c","unit_id":"u","state":"HEALTHY"}]})"))
          .outcome.out,
      "COMPONENT  UNIT  TYPE  STATE    UPDATED  MESSAGE\n"
      "c          u     -     HEALTHY  -        -\n");
  // The reply has no kind, so the show view prints "-" for it; only the first 45 characters are
  // compared.
  EXPECT_EQ(run_agent({"show", "web-01"}, {"telegraf"}, HttpMethod::Get, "/api/v1/agents/ag-telegraf",
                      json(R"({"host_name":"web-01","pin_id":null})"))
                .outcome.out.substr(0, 45),
            "host:             web-01\nkind:             -\n");
}

// Each failure comes after the single lookup request; only several agents without --kind counts as
// a usage error, which --kind would settle.
TEST(AgentCommand, HostLookupFailures) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> kinds;
    std::string message;
    bool usage;
  };
  const std::vector<Case> cases = {
      {{"show", "web-01"}, {"telegraf", "vector"}, "host web-01 has several agents; give --kind", true},
      {{"show", "web-01"}, {}, "host web-01 has no agents", false},
      {{"show", "web-01", "--kind", "vector"}, {"telegraf"}, "host web-01 has no vector agent", false},
      {{"show", "web-01", "--kind", "vector"}, {"vector", "vector"}, "host web-01 has several vector agents", false},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, kHostPath, 200, host_with(c.kinds));
    std::vector<std::string> words = {"agent"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    Outcome outcome = run_outcome(kAgentCommand, words, t);
    EXPECT_EQ(outcome.error, c.message);
    EXPECT_EQ(outcome.usage, c.usage) << c.message;
    EXPECT_EQ(outcome.requests.size(), 1u);
  }
}

// "=x" has an empty key and "env" has no "="; both fail after the GET with nothing posted, and
// action data fails the same way.
TEST(AgentCommand, BadKeyValuesFailAfterTheLookupAndPostNothing) {
  for (std::string bad : {"=x", "env"}) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, kHostPath, 200, host_with({"telegraf"}));
    EXPECT_EQ(run_error<core::UsageError>(kAgentCommand, {"agent", "approve", "web-01", "a=1", bad}, t.ctx),
              "expected KEY=VALUE, got \"" + bad + "\"");
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET " + kHostPath});
  }
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, kHostPath, 200, host_with({"elastic-agent"}));
  EXPECT_EQ(run_error<core::UsageError>(kAgentCommand, {"agent", "action", "web-01", "settings", "x"}, t.ctx),
            "expected KEY=VALUE, got \"x\"");
  EXPECT_EQ(t.transport->requests().size(), 1u);
}

// An agent without a usable id would turn "forget" into a DELETE of the
// whole collection: nothing is sent for it.
TEST(AgentCommand, AnAgentWithoutAnIdSendsNothing) {
  // A missing, numeric or null id is reported as missing; an empty or ".." id as unusable.
  struct Case {
    std::string agents;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"([{"kind":"telegraf"}])", "the server gave an agent of host web-01 without an id"},
      {R"([{"kind":"telegraf","id":7}])", "the server gave an agent of host web-01 without an id"},
      {R"([{"kind":"telegraf","id":null}])", "the server gave an agent of host web-01 without an id"},
      {R"([{"kind":"telegraf","id":""}])", "the server's reply holds the unusable id \"\""},
      {R"([{"kind":"telegraf","id":".."}])", "the server's reply holds the unusable id \"..\""},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, kHostPath, 200, Json{{"agents", json(c.agents)}});
    EXPECT_EQ(run_error(kAgentCommand, {"agent", "forget", "web-01"}, t.ctx), c.message);
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET " + kHostPath});
  }
  // agent_path percent-encodes the id as a single segment: "/" becomes %2F and a space %20.
  EXPECT_EQ(agent_path(json(R"({"id":"a/b c"})"), "h"), "/api/v1/agents/a%2Fb%20c");
}

TEST(AgentCommand, ParseErrors) {
  // Each line is refused by the parser: a missing HOST, ACTION or --reason, a --kind spelled with
  // a capital, two "which" flags, minutes out of range or not whole, an unknown --which or
  // --measure, --level without a value, --kind on diagnostics, an extra word, a repeated --kind,
  // or an unknown subcommand.
  const std::vector<std::vector<std::string>> lines = {
      {"agent", "show"},
      {"agent", "show", "web-01", "--kind", "Vector"},
      {"agent", "config", "web-01", "--desired", "--applied"},
      {"agent", "config", "web-01", "--served", "--applied", "--desired"},
      {"agent", "pipeline", "web-01", "--minutes", "4"},
      {"agent", "pipeline", "web-01", "--minutes", "61"},
      {"agent", "pipeline", "web-01", "--minutes", "7.5"},
      {"agent", "pipeline", "web-01", "--which", "Applied"},
      {"agent", "pipeline", "web-01", "--measure", "bytes"},
      {"agent", "logs", "web-01", "--level"},
      {"agent", "quarantine", "web-01"},
      {"agent", "action", "web-01"},
      {"agent", "diagnostics", "request", "web-01", "--kind", "elastic-agent"},
      {"agent", "diagnostics", "download", "web-01"},
      {"agent", "show", "web-01", "extra"},
      {"agent", "show", "web-01", "--kind", "vector", "--kind", "vector"},
      {"agent", "restart", "web-01"},
  };
  for (const auto& args : lines) {
    EXPECT_EQ(parse_error(kAgentCommand, args).kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(args);
  }
  // A bare group, `agent` or `agent diagnostics`, is help rather than an error; the diagnostics
  // help begins with its group's description.
  EXPECT_EQ(parse_error(kAgentCommand, {"agent"}).kind(), CliParseError::Kind::HelpOnBare);
  CliParseError diagnostics = parse_error(kAgentCommand, {"agent", "diagnostics"});
  EXPECT_EQ(diagnostics.kind(), CliParseError::Kind::HelpOnBare);
  EXPECT_EQ(diagnostics.text().substr(0, 33), "Elastic Agent diagnostics bundles");
}

// Both ends of the 5..60 range pass, so the check includes its bounds.
TEST(AgentCommand, PipelineBoundsAreAccepted) {
  for (std::string minutes : {"5", "60"}) {
    AgentRun run =
        run_agent({"pipeline", "web-01", "--minutes", minutes}, {"vector"}, HttpMethod::Get,
                  "/api/v1/agents/ag-vector/pipeline?which=applied&measure=received&minutes=" + minutes, json("{}"));
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.error;
  }
}

}  // namespace
}  // namespace qm::commands
