/*
 * Runs the secret commands end to end against a fake transport and in-memory files. It checks the
 * exact requests sent and the text written to standard output and standard error. Each TestContext
 * starts fresh, with replies queued on the transport by method and path before the run. The set
 * cases cover line endings, empty values, terminals, files and invalid UTF-8, and confirm that no
 * request goes out when a value is refused. The last test checks which argument lines fail to
 * parse and how.
 */
#include "commands/fleet/secret_command.h"

#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::body_json;
using testing::FakeTransport;
using testing::json;
using testing::parse_error;
using testing::run_error;
using testing::run_words;
using testing::TestContext;

// This is the path for the name "db pass", with the space encoded as %20.
const std::string kVersions = "/api/v1/secrets/db%20pass/versions";

TEST(SecretCommand, ListShowAndDeliveries) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
  };
  // These cases fix query order and encoding: owner comes before unset, and a space in the owner
  // becomes +.
  const std::vector<Case> cases = {
      {{"secret", "list"}, "/api/v1/secrets"},
      {{"secret", "list", "--unset"}, "/api/v1/secrets?unset=true"},
      {{"secret", "list", "--unset", "--owner", "team a"}, "/api/v1/secrets?owner=team+a&unset=true"},
  };
  for (const Case& c : cases) {
    TestContext t;
    // A next_cursor is present, yet list makes only one request, as request_lines shows.
    t.transport->reply_json(HttpMethod::Get, c.request, 200, json(R"({"items":[
        {"name":"db","owner":"sre","current_version":3,"referenced_by":{"spec_objects":["a.toml"],"agents":2}}],
        "next_cursor":"ignored"})"));
    EXPECT_EQ(run_words(kSecretCommand, c.args, t.ctx), 0);
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET " + c.request});
    EXPECT_EQ(t.out->text,
              "NAME  OWNER  CURRENT  MIN ASSURANCE  SPEC REFS  AGENTS\n"
              "db    sre    3        -              a.toml     2\n");
  }

  TestContext show;
  show.transport->reply_json(HttpMethod::Get, "/api/v1/secrets/db%2Fpass", 200, json(R"({"name":"db/pass"})"));
  EXPECT_EQ(run_words(kSecretCommand, {"secret", "show", "db/pass"}, show.ctx), 0);
  // Only the last 52 characters are compared, which is the length of the expected tail: the agents
  // field and the empty versions table header.
  EXPECT_EQ(show.out->text.substr(show.out->text.size() - 52),
            "agents:          -\n\nVERSION  STATE  BY  AT  COMMENT\n");

  TestContext deliveries;
  // Deliveries asks with limit=1000, then repeats with cursor=n until next_cursor is null. Rows
  // from both pages land in a single table.
  deliveries.transport->reply_json(
      HttpMethod::Get, "/api/v1/secrets/db/deliveries?limit=1000", 200,
      json(R"({"items":[{"ts":"2024-05-01T10:00:00.5Z","version":1}],"next_cursor":"n"})"));
  deliveries.transport->reply_json(HttpMethod::Get, "/api/v1/secrets/db/deliveries?limit=1000&cursor=n", 200,
                                   json(R"({"items":[{"ts":"t2","version":2,"host":"h"}],"next_cursor":null})"));
  EXPECT_EQ(run_words(kSecretCommand, {"secret", "deliveries", "db"}, deliveries.ctx), 0);
  EXPECT_EQ(deliveries.out->text,
            "TIME                    VERSION  HOST  AGENT  CHANNEL  ASSURANCE\n"
            "2024-05-01T10:00:00.5Z  1        -     -      -        -\n"
            "t2                      2        h     -      -        -\n");
}

struct SetCase {
  const char* name;
  std::string input;
  std::optional<std::string> value;  // sent; nothing: "empty secret value"
};

TEST(SecretCommand, SetFromStandardInput) {
  // Only a value from standard input loses one trailing line ending. A value left empty is refused
  // with a usage error, and no request is made.
  const std::vector<SetCase> cases = {
      {"one line end removed", "s3cret\n", "s3cret"},
      {"CR LF removed", "s3cret\r\n", "s3cret"},
      {"only the last of two", "s3cret\n\n", "s3cret\n"},
      {"a lone CR kept", "s3cret\r", "s3cret\r"},
      {"spaces kept", " s3cret \n", " s3cret "},
      {"a line feed alone", "\n", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  for (const SetCase& c : cases) {
    TestContext t(std::make_shared<FakeTransport>(), c.input);
    t.transport->reply_json(HttpMethod::Post, kVersions, 201, json(R"({"version":4})"));
    if (c.value) {
      EXPECT_EQ(run_words(kSecretCommand, {"secret", "set", "db pass", "-m", "rotate"}, t.ctx), 0) << c.name;
      ASSERT_EQ(t.transport->request_lines(), std::vector<std::string>{"POST " + kVersions});
      // The body carries value and comment, and -m rotate is sent as the comment.
      EXPECT_EQ(body_json(t.transport->requests()[0]), (Json{{"value", *c.value}, {"comment", "rotate"}})) << c.name;
      EXPECT_EQ(t.out->text, "db pass: version 4 written\n");
    } else {
      EXPECT_EQ(run_error<core::UsageError>(kSecretCommand, {"secret", "set", "db pass"}, t.ctx), "empty secret value");
      EXPECT_TRUE(t.transport->requests().empty()) << c.name;
    }
    EXPECT_EQ(t.err->text, "") << c.name;  // no terminal, no prompt
  }
}

TEST(SecretCommand, SetFromATerminalPromptsAndHidesTheInput) {
  // Both text and JSON mode show the prompt and hide the echo, since the prompt goes to standard
  // error.
  for (bool json_mode : {false, true}) {
    TestContext t(std::make_shared<FakeTransport>(), "typed\n");
    t.ctx.json = json_mode;
    t.ctx.stdin_is_terminal = true;
    t.terminal.is_terminal = true;
    t.transport->reply_json(HttpMethod::Post, kVersions, 201, json(R"({"version":4})"));
    EXPECT_EQ(run_words(kSecretCommand, {"secret", "set", "db pass"}, t.ctx), 0);
    EXPECT_EQ(t.err->text, "value of db pass (end with Ctrl-D):\n");
    // Echo is turned off for the read and back on afterwards, in that order.
    EXPECT_EQ(t.terminal.echo_changes, (std::vector<std::string>{"off", "on"}));
    EXPECT_EQ(body_json(t.transport->requests()[0]), (Json{{"value", "typed"}, {"comment", nullptr}}));
  }
}

TEST(SecretCommand, SetFromAFile) {
  // A file is sent whole, final line feed included. Only an empty file is refused.
  const std::vector<SetCase> cases = {
      {"a final line feed kept", "s3cret\n", "s3cret\n"},
      {"one line feed is a value", "\n", "\n"},
      {"empty", "", std::nullopt},
  };
  for (const SetCase& c : cases) {
    MemoryFileSystem files;
    files.add_file("/work/secret.txt", c.input);
    TestContext t;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    t.transport->reply_json(HttpMethod::Post, kVersions, 201, json(R"({"version":4})"));
    if (c.value) {
      EXPECT_EQ(run_words(kSecretCommand, {"secret", "set", "db pass", "--from-file", "secret.txt"}, t.ctx), 0);
      EXPECT_EQ(body_json(t.transport->requests()[0])["value"], *c.value) << c.name;
    } else {
      EXPECT_EQ(
          run_error<core::UsageError>(kSecretCommand, {"secret", "set", "db pass", "--from-file", "secret.txt"}, t.ctx),
          "empty secret value");
      EXPECT_TRUE(t.transport->requests().empty());
    }
  }
  MemoryFileSystem files;
  // The file holds a Latin-1 byte that is not valid UTF-8.
  files.add_file("/work/latin1.txt", "caf\xE9");
  TestContext t;
  t.ctx.working_dir = "/work";
  t.ctx.system.files = &files;
  // A relative path resolves against working_dir, and read errors carry the full path.
  EXPECT_EQ(run_error(kSecretCommand, {"secret", "set", "n", "--from-file", "missing.txt"}, t.ctx),
            "/work/missing.txt: No such file or directory (os error 2)");
  EXPECT_EQ(run_error(kSecretCommand, {"secret", "set", "n", "--from-file", "/work/latin1.txt"}, t.ctx),
            "/work/latin1.txt: stream did not contain valid UTF-8");
  // Neither failing read reaches the transport.
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST(SecretCommand, Disable) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Post, "/api/v1/secrets/db/versions/7/disable", 200,
                          json(R"({"state":"disabled"})"));
  // Leading zeros in the version are accepted and dropped, so 007 requests version 7 and prints 7.
  EXPECT_EQ(run_words(kSecretCommand, {"secret", "disable", "db", "007"}, t.ctx), 0);
  // Disable sends an empty JSON object as its body.
  EXPECT_EQ(*t.transport->requests()[0].body, "{}");
  EXPECT_EQ(t.out->text, "db: version 7 disabled\n");
  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Post, "/api/v1/secrets/db/versions/7/disable", 200,
                          json(R"({"state":"disabled"})"));
  EXPECT_EQ(run_words(kSecretCommand, {"secret", "disable", "db", "7"}, j.ctx), 0);
  // In JSON mode the reply is printed with two-space indentation instead of the text line.
  EXPECT_EQ(j.out->text, "{\n  \"state\": \"disabled\"\n}\n");
}

TEST(SecretCommand, ParseErrors) {
  // These lines have a missing positional, a non-numeric version, the message given under both
  // spellings, and --owner without a value.
  const std::vector<std::vector<std::string>> lines = {
      {"secret", "show"},
      {"secret", "disable", "db"},
      {"secret", "disable", "db", "seven"},
      {"secret", "set", "db", "-m", "a", "--message", "b"},
      {"secret", "list", "--owner"},
  };
  for (const auto& args : lines) {
    EXPECT_EQ(parse_error(kSecretCommand, args).kind(), CliParseError::Kind::Invalid) << ::testing::PrintToString(args);
  }
  // The bare group name yields its own error kind, not Invalid.
  EXPECT_EQ(parse_error(kSecretCommand, {"secret"}).kind(), CliParseError::Kind::HelpOnBare);
}

}  // namespace
}  // namespace qm::commands
