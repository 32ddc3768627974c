/*
 * Checks the enrollment-token command and its snippet helpers against a fake transport, comparing
 * exact request bodies, headers, standard output and standard error. The helper tests call
 * enrollment_instructions and shell_word directly. The command tests run the parsed command, so
 * any wrong option must fail before anything is sent. Table and JSON modes are tested separately
 * because only table mode splits the secret onto standard output and the notice onto standard
 * error.
 */
#include "commands/admin/enrollment_token_command.h"

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::FakeTransport;
using testing::json;
using testing::Outcome;
using testing::parse_error;
using testing::run_outcome;
using testing::TestContext;

// Repeats the prompt line that starts every snippet, so any change to that line makes these tests
// fail.
const std::string kTokenLine =
    "read -rsp 'Enrollment token: ' QUILLMESH_ENROLLMENT_TOKEN && echo && export QUILLMESH_ENROLLMENT_TOKEN\n";

TEST(EnrollmentInstructions, OneSnippetPerKind) {
  struct Case {
    const char* kind;
    std::string snippet;
  };
  // The kind name is matched exactly: "Telegraf" with a capital is not a named kind, so it gets
  // the default agent's snippet.
  const std::vector<Case> cases = {
      {"telegraf",
       "# enroll (once per machine):\n"
       "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll telegraf --agent-url "
       "https://qm.example:8444 --out /etc/telegraf/quillmesh.env\n"
       "# service:\n"
       "telegraf --config https://qm.example:8444/agent/v1/telegraf/config --config-url-watch-interval 1m "
       "--config-url-retry-attempts -1\n"},
      {"vector",
       "# enroll (once per machine): bootstrap, /etc/default/vector, systemd drop-in\n"
       "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll vector --agent-url "
       "https://qm.example:8444\n"
       "# service:\n"
       "sudo systemctl daemon-reload && sudo systemctl enable --now vector\n"},
      {"elastic-agent",
       "sudo ./elastic-agent install --url=https://qm.example:8444 "
       "--enrollment-token=\"$QUILLMESH_ENROLLMENT_TOKEN\"\n"},
      {"quillmesh-agent",
       "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillmesh-agent run --server-url https://qm.example:8444\n"},
      {"Telegraf",
       "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillmesh-agent run --server-url "
       "https://qm.example:8444\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(enrollment_instructions(c.kind, "https://qm.example:8444"), kTokenLine + c.snippet) << c.kind;
  }
}

TEST(EnrollmentInstructions, AUrlWithShellCharactersIsQuoted) {
  struct Case {
    std::string text;
    std::string word;
  };
  // Any character outside [A-Za-z0-9:/._-] forces quoting, so an IPv6 host's brackets, "@", "%",
  // "?" and "&" each do, while the empty text stays empty. A "'" inside the text becomes '\'',
  // which closes the quotes, adds an escaped quote and reopens them.
  const std::vector<Case> cases = {
      {"https://qm.example:8444", "https://qm.example:8444"},
      {"http://10.0.0.1/base_path-v2", "http://10.0.0.1/base_path-v2"},
      {"", ""},
      {"https://qm.example/a b", "'https://qm.example/a b'"},
      {"https://[::1]:8444", "'https://[::1]:8444'"},
      {"https://x/$(reboot)", "'https://x/$(reboot)'"},
      {"https://x/it's;rm", "'https://x/it'\\''s;rm'"},
      {"https://x/?a=1&b=2", "'https://x/?a=1&b=2'"},
      {"https://user@x/%41", "'https://user@x/%41'"},
  };
  for (const Case& c : cases) EXPECT_EQ(shell_word(c.text), c.word) << c.text;
  EXPECT_EQ(enrollment_instructions("telegraf", "https://x/a b"),
            kTokenLine +
                "# enroll (once per machine):\n"
                "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll telegraf --agent-url "
                "'https://x/a b' --out /etc/telegraf/quillmesh.env\n"
                "# service:\n"
                "telegraf --config 'https://x/a b'/agent/v1/telegraf/config --config-url-watch-interval 1m "
                "--config-url-retry-attempts -1\n");
}

TEST(EnrollmentTokenCommand, CreateBody) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string body;
  };
  // Every member is always sent, with null for an option not given, and the keys come out sorted.
  // Labels split at the first "=", so a=b=c gives a: "b=c" and z= gives an empty value. A repeated
  // key keeps its last value, so env ends as dev. A count of zero, or the least 64-bit value, is
  // passed on as given.
  const std::vector<Case> cases = {
      {"name and kind alone",
       {},
       R"({"agent_kind":"vector","expires_at":null,"host_kind":null,"labels":{},"max_uses":null,)"
       R"("mode":null,"name":"edge","owner":null,"requires_approval":false})"},
      {"every option",
       {"--label", "env=prod", "--label", "env=dev", "--label", "a=b=c", "--label", "z=", "--host-kind", "server",
        "--owner", "ops", "--mode", "class", "--requires-approval", "--max-uses", "0", "--expires", "72h"},
       R"({"agent_kind":"vector","expires_at":"72h","host_kind":"server","labels":{"a":"b=c","env":"dev",)"
       R"("z":""},"max_uses":0,"mode":"class","name":"edge","owner":"ops","requires_approval":true})"},
      {"a negative count is the server's to judge",
       {"--max-uses", "-9223372036854775808"},
       R"({"agent_kind":"vector","expires_at":null,"host_kind":null,"labels":{},)"
       R"("max_uses":-9223372036854775808,"mode":null,"name":"edge","owner":null,)"
       R"("requires_approval":false})"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply(HttpMethod::Post, "/api/v1/enrollment-tokens", 201, R"({"token":"qme_1"})");
    std::vector<std::string> args = {"enrollment-token", "create", "edge", "--kind", "vector"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome create = run_outcome(kEnrollmentTokenCommand, args, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    ASSERT_EQ(create.requests, std::vector<std::string>{"POST /api/v1/enrollment-tokens"}) << c.name;
    EXPECT_EQ(*t.transport->requests()[0].body, c.body) << c.name;
    // The request carries no idempotency-key header.
    EXPECT_FALSE(api::find_header(t.transport->requests()[0].headers, "idempotency-key")) << c.name;
  }
}

TEST(EnrollmentTokenCommand, WrongArgumentsSendNothing) {
  // A label with an empty key or with no "=" is a usage error, raised before any request is made.
  for (const char* label : {"=x", "ax"}) {
    TestContext t;
    Outcome create = run_outcome(kEnrollmentTokenCommand,
                                 {"enrollment-token", "create", "edge", "--kind", "vector", "--label", label}, t);
    EXPECT_EQ(create.error, std::string("expected KEY=VALUE, got \"") + label + "\"");
    EXPECT_TRUE(create.usage);
    EXPECT_TRUE(create.requests.empty());
  }
  // Each of these fails in parsing: a missing --kind, a kind outside the listed names (case
  // counts), a count that is not a number or is one past the largest 64-bit value, and a flag
  // given a value.
  const std::vector<std::vector<std::string>> wrong = {
      {"enrollment-token", "create", "edge"},
      {"enrollment-token", "create", "edge", "--kind", "Telegraf"},
      {"enrollment-token", "create", "edge", "--kind", "vector", "--max-uses", "ten"},
      {"enrollment-token", "create", "edge", "--kind", "vector", "--max-uses", "9223372036854775808"},
      {"enrollment-token", "create", "edge", "--kind", "vector", "--requires-approval=yes"},
  };
  for (const auto& args : wrong) {
    EXPECT_EQ(parse_error(kEnrollmentTokenCommand, args).kind(), CliParseError::Kind::Invalid)
        << ::testing::PrintToString(args);
  }
}

TEST(EnrollmentTokenCommand, TableModeSplitsTheSecretFromTheNotice) {
  struct Case {
    const char* name;
    std::optional<std::string> server;
    std::string reply;
    std::string out;
    std::string notice;
    std::string url;
  };
  // The snippet URL comes from the transport's server URL. Port 8443 becomes 8444 and a trailing
  // slash is dropped, a URL without a port is kept, and no server URL leaves the text empty, so
  // the line ends in "--server-url " before its newline. A null token prints an empty line, and an
  // absent name or id prints "-".
  const std::vector<Case> cases = {
      {"port 8443 becomes 8444", "https://qm.example:8443/", R"({"token":"qme_s3cret","name":"edge","id":"et1"})",
       "qme_s3cret\n", "enrollment token edge (et1): shown once", "https://qm.example:8444"},
      {"no token, name or id", "https://qm.example", R"({"token":null})", "\n", "enrollment token - (-): shown once",
       "https://qm.example"},
      {"no server URL", std::nullopt, R"({"token":"qme_s3cret"})", "qme_s3cret\n", "enrollment token - (-): shown once",
       ""},
  };
  for (const Case& c : cases) {
    TestContext t(std::make_shared<FakeTransport>(c.server));
    t.transport->reply(HttpMethod::Post, "/api/v1/enrollment-tokens", 201, c.reply);
    Outcome create =
        run_outcome(kEnrollmentTokenCommand, {"enrollment-token", "create", "edge", "--kind", "quillmesh-agent"}, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    EXPECT_EQ(create.out, c.out) << c.name;
    EXPECT_EQ(create.err, c.notice + "\n\n" + kTokenLine +
                              "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillmesh-agent run --server-url " +
                              c.url + "\n\n")
        << c.name;
    // The secret appears only on standard output, never in the notice.
    EXPECT_EQ(create.err.find("qme_s3cret"), std::string::npos) << c.name;
  }
}

TEST(EnrollmentTokenCommand, JsonModeAddsTheSnippet) {
  struct Case {
    const char* name;
    std::string reply;
    Json printed;
  };
  const std::string snippet = kTokenLine +
                              "sudo ./elastic-agent install --url=https://qm.test "
                              "--enrollment-token=\"$QUILLMESH_ENROLLMENT_TOKEN\"\n";
  // An object reply gets "install" set, replacing any value the server sent. An empty reply
  // becomes an object holding only the snippet. A reply of any other kind, here an array, is
  // printed as it came, without the snippet. Nothing goes to standard error.
  const std::vector<Case> cases = {
      {"an object", R"({"token":"qme_1","id":"et1","install":"old"})",
       Json{{"token", "qme_1"}, {"id", "et1"}, {"install", snippet}}},
      {"an empty reply", "", Json{{"install", snippet}}},
      {"a reply that is no object", R"(["qme_1"])", json(R"(["qme_1"])")},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.ctx.json = true;
    t.transport->reply(HttpMethod::Post, "/api/v1/enrollment-tokens", 201, c.reply);
    Outcome create =
        run_outcome(kEnrollmentTokenCommand, {"enrollment-token", "create", "edge", "--kind", "elastic-agent"}, t);
    EXPECT_EQ(create.status, 0) << c.name << create.error;
    EXPECT_EQ(json(create.out), c.printed) << c.name;
    EXPECT_EQ(create.err, "") << c.name;
  }
}

TEST(EnrollmentTokenCommand, RevokeShowsTheResolvedId) {
  // Revoking by name first lists the tokens to find the id, here "et 1", then deletes by that id,
  // percent-encoded in the path as et%201. The message shows the id, not the name.
  TestContext by_name;
  by_name.transport->reply_json(HttpMethod::Get, "/api/v1/enrollment-tokens", 200,
                                json(R"({"items":[{"name":"edge","id":"et 1"}]})"));
  by_name.transport->reply(HttpMethod::Delete, "/api/v1/enrollment-tokens/et%201", 204);
  Outcome revoke = run_outcome(kEnrollmentTokenCommand, {"enrollment-token", "revoke", "edge"}, by_name);
  EXPECT_EQ(revoke.status, 0) << revoke.error;
  EXPECT_EQ(revoke.requests,
            (std::vector<std::string>{"GET /api/v1/enrollment-tokens", "DELETE /api/v1/enrollment-tokens/et%201"}));
  EXPECT_EQ(revoke.out, "revoked enrollment token et 1\n");

  // A list reply with no items member prints the header row alone.
  TestContext list;
  list.transport->reply(HttpMethod::Get, "/api/v1/enrollment-tokens", 200, R"({})");
  Outcome listed = run_outcome(kEnrollmentTokenCommand, {"enrollment-token", "list"}, list);
  EXPECT_EQ(listed.status, 0) << listed.error;
  EXPECT_EQ(listed.out, "ID  NAME  AGENT KIND  MODE  PREFIX  LABELS  USES  MAX  APPROVAL  EXPIRES  REVOKED\n");
}

}  // namespace
}  // namespace qm::commands
