/*
 * Tests quillctl pin end to end. Each case runs argument words through kPinCommand in a
 * TestContext whose transport answers with canned replies and records every request. The tests
 * then check the requests, their bodies and the printed text. Usage refusals are checked to send
 * nothing, and parse failures are classified by their CliParseError kind.
 */
#include "commands/fleet/pin_command.h"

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

TEST(PinCommand, ListBothModes) {
  // Covers the table's edge cases: fractional seconds are dropped from FROM, a missing revision
  // shows as rnull, an agent pin shows as "agent ID", a selector pin as its kinds plus the
  // selector JSON, and an empty selector as "- (all hosts)". next_cursor is not followed, so only
  // one GET is sent.
  const Json reply = json(R"({"items":[
      {"id":"p1","revision":12,"agent_id":"ag-1","agents":1,"active_now":true,"starts_at":"2024-05-01T10:00:00.5Z",
       "reason":"hold"},
      {"id":"p2","revision":11,"agent_kinds":["vector","telegraf"],"selector":{"matchLabels":{"env":"prod"}},"agents":40,
       "active_now":false},
      {"id":"p3","agent_id":null,"selector":{}}],"next_cursor":"more"})");
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/pins", 200, reply);
  EXPECT_EQ(run_words(kPinCommand, {"pin", "list"}, t.ctx), 0);
  EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET /api/v1/pins"});
  EXPECT_EQ(
      t.out->text,
      "ID  REVISION  TARGET                                          AGENTS  ACTIVE  FROM                  UNTIL  "
      "REASON\n"
      "p1  r12       agent ag-1                                      1       yes     2024-05-01T10:00:00Z  -      "
      "hold\n"
      "p2  r11       vector,telegraf {\"matchLabels\":{\"env\":\"prod\"}}  40      no      -                     -     "
      " -\n"
      "p3  rnull     - (all hosts)                                   -       -       -                     -      -\n");
  // In JSON mode the reply is printed back pretty and unchanged.
  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Get, "/api/v1/pins", 200, reply);
  EXPECT_EQ(run_words(kPinCommand, {"pin", "list"}, j.ctx), 0);
  EXPECT_EQ(j.out->text, core::to_pretty_json(reply) + "\n");
}

TEST(PinCommand, SelectorPins) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Post, "/api/v1/pins", 201, json(R"({"id":"p9","revision":12,"agents":40})"));
  // --from is sent as typed without any time parsing, the repeated kind is kept, and the selector
  // text is converted into matchLabels and matchExpressions.
  EXPECT_EQ(run_words(kPinCommand,
                      {"pin", "create", "--revision", "12", "--selector", "env=prod,tier in (web)", "--kind",
                       "telegraf", "--kind", "telegraf", "--reason", "freeze", "--from", "next tuesday"},
                      t.ctx),
            0);
  ASSERT_EQ(t.transport->request_lines(), std::vector<std::string>{"POST /api/v1/pins"});
  EXPECT_EQ(body_json(t.transport->requests()[0]), json(R"({"revision":12,"reason":"freeze","starts_at":"next tuesday",
      "expires_at":null,"agent_kinds":["telegraf","telegraf"],
      "selector":{"matchLabels":{"env":"prod"},"matchExpressions":[{"key":"tier","operator":"In","values":["web"]}]}})"));
  // The create POST must carry an idempotency-key header.
  EXPECT_TRUE(api::find_header(t.transport->requests()[0].headers, "idempotency-key"));
  EXPECT_EQ(t.out->text, "pin p9 to r12: 40 agent(s)\n");
}

TEST(PinCommand, AgentPins) {
  const Json host = json(R"({"agents":[{"id":"ag-1","kind":"telegraf"},{"id":"ag-2","kind":"vector"}]})");
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/hosts/web-01", 200, host);
  t.transport->reply_json(HttpMethod::Post, "/api/v1/pins", 201, json(R"({"id":"p1","revision":3,"agents":1})"));
  // --kind vector picks ag-2 out of the host's two agents, and the serialized body has its keys in
  // sorted order.
  EXPECT_EQ(run_words(kPinCommand,
                      {"pin", "create", "--revision", "3", "--agent", "web-01", "--kind", "vector", "--reason", "r",
                       "--until", "2025-01-01T00:00:00Z"},
                      t.ctx),
            0);
  EXPECT_EQ(t.transport->request_lines(), (std::vector<std::string>{"GET /api/v1/hosts/web-01", "POST /api/v1/pins"}));
  EXPECT_EQ(*t.transport->requests()[1].body,
            R"({"agent_id":"ag-2","expires_at":"2025-01-01T00:00:00Z","reason":"r","revision":3,"starts_at":null})");
  EXPECT_EQ(t.out->text, "pin p1 to r3: 1 agent(s)\n");

  // Without --kind on a host of two agents: the lookup's usage error, no POST.
  TestContext two;
  two.transport->reply_json(HttpMethod::Get, "/api/v1/hosts/web-01", 200, host);
  EXPECT_EQ(run_error<core::UsageError>(
                kPinCommand, {"pin", "create", "--revision", "3", "--agent", "web-01", "--reason", "r"}, two.ctx),
            "host web-01 has several agents; give --kind");
  // The single request is the host lookup; no POST follows the error.
  EXPECT_EQ(two.transport->requests().size(), 1u);
}

TEST(PinCommand, RefusalsSendNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The first case's selector is malformed, yet the kind check runs first, so its message is about
  // --kind, not the selector.
  const std::vector<Case> cases = {
      {{"--selector", "env in (prod"}, "a selector pin needs --kind"},
      {{"--agent", "web-01", "--kind", "vector", "--kind", "telegraf"}, "an agent pin takes one --kind"},
      {{"--kind", "vector"}, "give --selector with --kind, or --agent HOST"},
  };
  for (const Case& c : cases) {
    TestContext t;
    std::vector<std::string> args = {"pin", "create", "--revision", "1", "--reason", "r"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run_error<core::UsageError>(kPinCommand, args, t.ctx), c.message);
    EXPECT_TRUE(t.transport->requests().empty());
  }
  // With a kind present, the same malformed selector fails in parsing, giving a message that
  // starts with "invalid selector: ".
  TestContext bad;
  EXPECT_EQ(run_error<core::UsageError>(
                kPinCommand,
                {"pin", "create", "--revision", "1", "--reason", "r", "--selector", "env in (prod", "--kind", "vector"},
                bad.ctx)
                .rfind("invalid selector: ", 0),
            0u);
  EXPECT_TRUE(bad.transport->requests().empty());
}

TEST(PinCommand, Delete) {
  TestContext t;
  t.transport->reply(HttpMethod::Delete, "/api/v1/pins/p%201", 204);
  EXPECT_EQ(run_words(kPinCommand, {"pin", "delete", "p 1"}, t.ctx), 0);
  EXPECT_EQ(t.out->text, "deleted pin p 1\n");
  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Delete, "/api/v1/pins/p%201", 200, json(R"({"gone":true})"));
  EXPECT_EQ(run_words(kPinCommand, {"pin", "delete", "p 1"}, j.ctx), 0);
  EXPECT_EQ(j.out->text, "{\n  \"deleted\": \"p 1\"\n}\n");
}

TEST(PinCommand, ParseErrors) {
  // In order: no revision, no reason, a non-integer revision, a selector with an agent, a comma
  // list that is not one kind name, a repeated --revision, and delete without an ID.
  const std::vector<std::vector<std::string>> lines = {
      {"pin", "create", "--reason", "r", "--selector", "a=b", "--kind", "vector"},
      {"pin", "create", "--revision", "1", "--selector", "a=b", "--kind", "vector"},
      {"pin", "create", "--revision", "x", "--reason", "r"},
      {"pin", "create", "--revision", "1", "--reason", "r", "--selector", "a=b", "--agent", "h"},
      {"pin", "create", "--revision", "1", "--reason", "r", "--kind", "telegraf,vector"},
      {"pin", "create", "--revision", "1", "--revision", "2", "--reason", "r"},
      {"pin", "delete"},
  };
  for (const auto& args : lines) {
    EXPECT_EQ(parse_error(kPinCommand, args).kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(args);
  }
  // A bare group word asks for help instead of failing as invalid.
  EXPECT_EQ(parse_error(kPinCommand, {"pin"}).kind(), CliParseError::Kind::HelpOnBare);
}

}  // namespace
}  // namespace qm::commands
