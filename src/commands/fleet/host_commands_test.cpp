/*
 * Runs the hosts and host commands end to end against a scripted transport in a TestContext,
 * checking the exact request lines and bodies sent and the text printed. The cases cover query
 * building and encoding, the order of the show requests and their stopping on a failed lookup,
 * label parsing and its failures, the forget and owner bodies, parser refusals, and host names
 * that are refused before any request.
 */
#include "commands/fleet/host_commands.h"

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

TEST(HostsCommand, Requests) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
  };
  // Options appear in the query as selector, kind, sort whatever order they were typed in, and
  // limit=1000 is always appended; the selector is form-encoded with + for spaces.
  const std::vector<Case> cases = {
      {{"hosts"}, "/api/v1/hosts?limit=1000"},
      {{"hosts", "--kind", "server", "--sort", "-last_seen_at"},
       "/api/v1/hosts?kind=server&sort=-last_seen_at&limit=1000"},
      {{"hosts", "--selector", "stage in (prod),!decommissioned"},
       "/api/v1/hosts?selector=stage+in+%28prod%29%2C%21decommissioned&limit=1000"},
      {{"hosts", "--sort", "name", "--kind", "pod", "--selector", "a"},
       "/api/v1/hosts?selector=a&kind=pod&sort=name&limit=1000"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, c.request, 200, json(R"({"items":[]})"));
    EXPECT_EQ(run_words(kHostsCommand, c.args, t.ctx), 0);
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET " + c.request});
    // An empty items list prints the header alone.
    EXPECT_EQ(t.out->text, "NAME  KIND  OWNER  LAST SEEN  LABELS\n");
  }
  TestContext bad;
  // An unbalanced selector fails as a usage error whose message starts with "invalid selector: ",
  // and no request is sent.
  EXPECT_EQ(run_error<core::UsageError>(kHostsCommand, {"hosts", "--selector", "stage in (prod"}, bad.ctx)
                .rfind("invalid selector: ", 0),
            0u);
  EXPECT_TRUE(bad.transport->requests().empty());
}

TEST(HostCommand, ShowAsksForTheMatchingFilesAfterTheHost) {
  // The space in the name checks both encodings: %20 in the path and + in the matches_host query.
  const Json host = json(R"({"name":"web 01","kind":"server","owner":"sre","last_seen_at":"2024-05-01T10:00:00.5Z",
      "label_sources":[{"key":"env","value":"prod","source":"manual","effective":true}],
      "agents":[{"host_name":"web 01","kind":"vector","desired":{"revision":3}}]})");
  const Json files =
      json(R"({"items":[{"path":"layers/base.toml","kind":"Layer","agent_kind":"vector","precedence":10}]})");
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, "/api/v1/hosts/web%2001", 200, host);
  t.transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest/files?matches_host=web+01", 200, files);
  EXPECT_EQ(run_words(kHostCommand, {"host", "show", "web 01"}, t.ctx), 0);
  // The host request comes first and the files request second.
  EXPECT_EQ(t.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/hosts/web%2001",
                                      "GET /api/v1/spec/revisions/latest/files?matches_host=web+01"}));
  EXPECT_EQ(t.out->text,
            "name:      web 01\n"
            "kind:      server\n"
            "owner:     sre\n"
            "last seen: 2024-05-01T10:00:00Z\n"
            "\n"
            "labels:\n"
            "  KEY  VALUE  SOURCE  EFFECTIVE\n"
            "  env  prod   manual  yes\n"
            "\n"
            "agents:\n"
            "  HOST    KIND    VERSION  HEALTH  SYNC  DESIRED  APPLIED  FLAGS\n"
            "  web 01  vector  -        -       -     r3       -        -\n"
            "\n"
            "matching spec objects:\n"
            "  PATH              KIND   AGENT KIND  PRECEDENCE\n"
            "  layers/base.toml  Layer  vector      10\n");

  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Get, "/api/v1/hosts/web%2001", 200, host);
  j.transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest/files?matches_host=web+01", 200, files);
  EXPECT_EQ(run_words(kHostCommand, {"host", "show", "web 01"}, j.ctx), 0);
  // The printed object starts with files, so its keys come out in sorted order.
  EXPECT_EQ(j.out->text.substr(0, 13), "{\n  \"files\": ");
  EXPECT_EQ(json(j.out->text), (Json{{"host", host}, {"files", files}}));

  TestContext missing;
  // A 404 on the host throws ApiError, and the files request is never sent.
  missing.transport->reply_json(HttpMethod::Get, "/api/v1/hosts/gone", 404, json(R"({"title":"Not Found"})"));
  EXPECT_THROW(run_words(kHostCommand, {"host", "show", "gone"}, missing.ctx), core::ApiError);
  EXPECT_EQ(missing.transport->requests().size(), 1u);
}

TEST(HostCommand, LabelChanges) {
  struct Case {
    std::vector<std::string> labels;
    std::string manual_labels;
  };
  // The cases show the last change of a key winning, an empty value, KEY- as null, "=" taking
  // priority over a trailing "-", and the empty key.
  const std::vector<Case> cases = {
      {{"env=prod", "tier-", "note=a=b", "env=stage"}, R"({"env":"stage","note":"a=b","tier":null})"},
      {{"a=1", "a=2"}, R"({"a":"2"})"},
      {{"a="}, R"({"a":""})"},
      {{"a-"}, R"({"a":null})"},
      {{"a-=1"}, R"({"a-":"1"})"},
      {{"=x"}, R"({"":"x"})"},
      {{"a=1", "a-"}, R"({"a":null})"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Patch, "/api/v1/hosts/web-01", 200,
                            json(R"({"name":"web-01","labels":{"env":"stage","note":"a=b"}})"));
    std::vector<std::string> args = {"host", "label", "web-01"};
    args.insert(args.end(), c.labels.begin(), c.labels.end());
    EXPECT_EQ(run_words(kHostCommand, args, t.ctx), 0);
    ASSERT_EQ(t.transport->requests().size(), 1u);
    const api::Request& request = t.transport->requests()[0];
    // The body is compared as exact text, so keys must come out sorted and with no spaces.
    EXPECT_EQ(*request.body, R"({"manual_labels":)" + c.manual_labels + "}");
    // The printed text comes from the scripted reply, so it is the same in every case.
    EXPECT_EQ(t.out->text, "web-01: env=stage,note=a=b\n");
  }
}

TEST(HostCommand, ABadLabelSendsNothing) {
  struct Case {
    std::vector<std::string> labels;
    std::string message;
  };
  // Messages quote the bad argument with quotes and tabs escaped; one bad label fails the whole
  // run even after valid ones, and an empty argument is refused too.
  const std::vector<Case> cases = {
      {{"env"}, "expected KEY=VALUE or KEY-, got \"env\""},
      {{"a=1", "b=2", "en\"v"}, "expected KEY=VALUE or KEY-, got \"en\\\"v\""},
      {{"tab\there"}, "expected KEY=VALUE or KEY-, got \"tab\\there\""},
      {{""}, "expected KEY=VALUE or KEY-, got \"\""},
  };
  for (const Case& c : cases) {
    TestContext t;
    std::vector<std::string> args = {"host", "label", "web-01"};
    args.insert(args.end(), c.labels.begin(), c.labels.end());
    EXPECT_EQ(run_error<core::UsageError>(kHostCommand, args, t.ctx), c.message);
    // Parsing fails before any request, so the transport records nothing.
    EXPECT_TRUE(t.transport->requests().empty());
  }
}

TEST(HostCommand, ForgetAndOwner) {
  TestContext forget;
  // A 204 with no body still prints the text message.
  forget.transport->reply(HttpMethod::Delete, "/api/v1/hosts/web-01", 204);
  EXPECT_EQ(run_words(kHostCommand, {"host", "forget", "web-01"}, forget.ctx), 0);
  EXPECT_EQ(forget.out->text, "forgot host web-01\n");
  TestContext forget_json;
  forget_json.ctx.json = true;
  forget_json.transport->reply_json(HttpMethod::Delete, "/api/v1/hosts/web-01", 200, json(R"({"deleted":true})"));
  EXPECT_EQ(run_words(kHostCommand, {"host", "forget", "web-01"}, forget_json.ctx), 0);
  // In JSON mode the message is printed as an object with ok true, whatever the delete reply held.
  EXPECT_EQ(forget_json.out->text, "{\n  \"message\": \"forgot host web-01\",\n  \"ok\": true\n}\n");

  struct Case {
    std::vector<std::string> args;
    std::string body;
  };
  // --none sends owner null, and the unbalanced selector is sent as typed because owner does not
  // check it.
  const std::vector<Case> cases = {
      {{"host", "owner", "--selector", "env=prod", "--none"}, R"({"owner":null,"selector":"env=prod"})"},
      {{"host", "owner", "--team", "sre", "--selector", "env in (prod"},
       R"({"owner":"sre","selector":"env in (prod"})"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Post, "/api/v1/hosts/owner", 200, json(R"({"hosts":["a","b",7]})"));
    EXPECT_EQ(run_words(kHostCommand, c.args, t.ctx), 0);
    ASSERT_EQ(t.transport->requests().size(), 1u);
    EXPECT_EQ(*t.transport->requests()[0].body, c.body);
    // The owner POST must carry an idempotency-key header.
    EXPECT_TRUE(api::find_header(t.transport->requests()[0].headers, "idempotency-key"));
    // The 7 among the reply's hosts is skipped, so two hosts are reported.
    EXPECT_EQ(t.out->text, "owner changed on 2 host(s)\n  a\n  b\n");
  }
}

TEST(HostCommand, ParseErrors) {
  // Each line misses a required argument, mixes --team with --none, has an extra positional or
  // names an unknown subcommand.
  const std::vector<std::vector<std::string>> lines = {
      {"host", "label", "web-01"},
      {"host", "show"},
      {"host", "owner", "--selector", "env=prod"},
      {"host", "owner", "--selector", "env=prod", "--team", "sre", "--none"},
      {"host", "owner", "--team", "sre"},
      {"host", "forget", "a", "b"},
      {"host", "remove", "a"},
  };
  for (const auto& args : lines) {
    EXPECT_EQ(parse_error(kHostCommand, args).kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(args);
  }
  // A bare host asks for help instead of failing as invalid.
  EXPECT_EQ(parse_error(kHostCommand, {"host"}).kind(), CliParseError::Kind::HelpOnBare);
  // The first 76 characters are the message naming the missing --team.
  EXPECT_EQ(parse_error(kHostCommand, {"host", "owner", "--selector", "env=prod"}).text().substr(0, 76),
            "error: the following required arguments were not provided:\n  --team <TEAM>\n\n");
}

TEST(HostCommand, AHostThatNamesNoHostIsRefused) {
  // Empty, "." and ".." fail as usage errors before any request, even for forget.
  for (std::string host : {"", ".", ".."}) {
    TestContext t;
    EXPECT_EQ(run_error<core::UsageError>(kHostCommand, {"host", "forget", host}, t.ctx),
              "\"" + host + "\" cannot be used as a name or id");
    EXPECT_TRUE(t.transport->requests().empty());
  }
}

}  // namespace
}  // namespace qm::commands
