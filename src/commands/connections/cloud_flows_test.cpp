/*
 * Exercises the Grafana Cloud subcommands through the full connection command. A Fixture supplies
 * a fake transport, an in-memory file system with /work as the working directory, canned standard
 * input and the output mode. The tests check the paths and bodies sent, printed output in both
 * modes, the exit status of cloud-check, and how request files and standard input are read. They
 * also check that unreadable requests and bad usage names send nothing.
 */
#include "commands/connections/cloud_flows.h"

#include <gtest/gtest.h>

#include "commands/connections/connection_command.h"
#include "commands/testing/command_runs.h"
#include "core/error.h"
#include "core/json.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::FakeTransport;
using testing::TestContext;

// A run's outcome with the body of each request it sent ("-" for none).
struct FlowOutcome : testing::Outcome {
  // Request bodies in the order sent, "-" for a request without a body.
  std::vector<std::string> bodies;
};

// One Fixture serves one run, since the transport keeps every request it has seen and each run
// reads them all.
struct Fixture {
  explicit Fixture(std::string stdin_text = {}, bool json = false)
      : t(std::make_shared<FakeTransport>(), std::move(stdin_text)) {
    t.ctx.working_dir = "/work";
    // files is built after t, but the constructor body runs after both members exist, so the
    // pointer is valid for the Fixture's life.
    t.ctx.system.files = &files;
    t.ctx.json = json;
  }
  // Runs `quillctl connection WORDS...`.
  FlowOutcome run(std::vector<std::string> words) {
    // The words are given without the group name; it is prepended here, so {"cloud-setup", "gc"}
    // runs `connection cloud-setup gc`.
    words.insert(words.begin(), "connection");
    FlowOutcome outcome{testing::run_outcome(kConnectionCommand, words, t), {}};
    // Every run is expected to write nothing to standard error; failures show up in error instead.
    EXPECT_EQ(outcome.err, "");
    for (const api::Request& request : t.transport->requests()) outcome.bodies.push_back(request.body.value_or("-"));
    return outcome;
  }
  FakeTransport& server() { return *t.transport; }
  TestContext t;
  MemoryFileSystem files;
};

const Json kSetup = Json::parse(R"({"stack":"acme","usages":[{"id":"layers/web","state":"ready"}]})");
// kSetup pretty-printed with two-space indentation and a trailing newline, the form both output
// modes print for read commands.
const std::string kSetupText =
    "{\n  \"stack\": \"acme\",\n  \"usages\": [\n    {\n      \"id\": \"layers/web\",\n"
    "      \"state\": \"ready\"\n    }\n  ]\n}\n";

TEST(CloudFlows, ReadsPrintTheReplyAsJsonInBothModes) {
  for (bool json : {false, true}) {
    Fixture f({}, json);
    // The connection name "gc prod" is encoded as one segment, with the space sent as %20.
    f.server().reply_json(HttpMethod::Get, "/api/v1/connections/gc%20prod/grafana-cloud", 200, kSetup);
    FlowOutcome setup = f.run({"cloud-setup", "gc prod"});
    EXPECT_EQ(setup.status, 0) << setup.error;
    EXPECT_EQ(setup.out, kSetupText);

    Fixture g({}, json);
    // The slash inside the usage is encoded as %2F, so the usage stays one segment.
    g.server().reply_json(HttpMethod::Get, "/api/v1/connections/gc/grafana-cloud/usages/layers%2Fweb", 200, kSetup);
    FlowOutcome usage = g.run({"cloud-usage", "gc", "layers/web"});
    EXPECT_EQ(usage.status, 0) << usage.error;
    EXPECT_EQ(usage.requests,
              (std::vector<std::string>{"GET /api/v1/connections/gc/grafana-cloud/usages/layers%2Fweb"}));
    EXPECT_EQ(usage.out, kSetupText);
  }
}

TEST(CloudFlows, ActionsSendTheirChoiceAndConfirm) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::string path;
    std::string body;
    Json reply;
    std::string table;
  } cases[] = {
      {"credential renew without resource",
       {"cloud-manage", "gc", "renew"},
       "/api/v1/connections/gc/grafana-cloud/manage",
       R"({"action":"renew","resource_id":null})",
       Json{{"ok", 1}},
       "Cloud credential operation completed; review setup and rollout separately\n"},
      {"credential retire of one resource",
       {"cloud-manage", "gc", "retire", "--resource", "cap-7"},
       "/api/v1/connections/gc/grafana-cloud/manage",
       R"({"action":"retire","resource_id":"cap-7"})",
       nullptr,
       "Cloud credential operation completed; review setup and rollout separately\n"},
      {"writer rotate",
       {"cloud-usage-manage", "gc", "web", "rotate"},
       "/api/v1/connections/gc/grafana-cloud/usages/web/manage",
       R"({"action":"rotate"})",
       Json{{"writer", "w2"}},
       "Writer operation completed; review the export rollout separately\n"},
      {"draft of secrets",
       {"cloud-draft", "gc", "web", "secrets"},
       "/api/v1/connections/gc/grafana-cloud/usages/web/draft",
       R"({"phase":"secrets"})",
       Json{{"change_set_id", 42}},
       "review change set 42\n"},
      {"draft without a change set",
       {"cloud-draft", "gc", "web", "exports"},
       "/api/v1/connections/gc/grafana-cloud/usages/web/draft",
       R"({"phase":"exports"})",
       Json::object(),
       "review change set -\n"},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      Fixture f({}, json);
      f.server().reply_json(HttpMethod::Post, c.path, 200, c.reply);
      // Every case runs in both modes. The body sent must not depend on the output mode, only what
      // is printed may.
      FlowOutcome outcome = f.run(c.command);
      EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.error;
      EXPECT_EQ(outcome.requests, std::vector<std::string>{"POST " + c.path}) << c.name;
      EXPECT_EQ(outcome.bodies, std::vector<std::string>{c.body}) << c.name;
      // A null reply makes JSON mode print {"ok": true}; any other reply prints as its pretty
      // JSON.
      std::string printed = c.reply.is_null() ? "{\n  \"ok\": true\n}\n" : core::to_pretty_json(c.reply) + "\n";
      EXPECT_EQ(outcome.out, json ? printed : c.table) << c.name;
    }
  }
}

// The exit status is 0 only for the exact string "accepted". "Accepted" and a missing status both
// give 3.
TEST(CloudFlows, CheckPassesOnlyWhenAccepted) {
  struct Case {
    const char* name;
    Json reply;
    int status;
    std::string table;
  } cases[] = {
      {"accepted", Json{{"status", "accepted"}, {"checked_at", "2024-05-01T10:00:00.5Z"}, {"version", "v12"}}, 0,
       "status:  accepted\nchecked: 2024-05-01T10:00:00.5Z\nversion: v12\n"},
      {"rejected", Json{{"status", "rejected"}, {"version", 3}}, 3, "status:  rejected\nchecked: -\nversion: 3\n"},
      {"no status", Json::object(), 3, "status:  -\nchecked: -\nversion: -\n"},
      {"accepted in other case", Json{{"status", "Accepted"}}, 3, "status:  Accepted\nchecked: -\nversion: -\n"},
  };
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      Fixture f({}, json);
      f.server().reply_json(HttpMethod::Post, "/api/v1/connections/gc/grafana-cloud/usages/web/check", 200, c.reply);
      FlowOutcome outcome = f.run({"cloud-check", "gc", "web", "metrics"});
      EXPECT_EQ(outcome.status, c.status) << c.name << ": " << outcome.error;
      EXPECT_EQ(outcome.bodies, std::vector<std::string>{R"({"signal":"metrics"})"});
      // JSON mode prints the reply as it is. The table shows checked_at as "checked", prints a
      // number such as version 3 as text, and prints "-" for missing members.
      EXPECT_EQ(outcome.out, json ? core::to_pretty_json(c.reply) + "\n" : c.table) << c.name;
    }
  }
}

// The body is re-serialized, so the input's key order and whitespace are not kept: "region" first
// in the input, "cap" first in what is sent.
TEST(CloudFlows, RequestsComeFromAFileOrStandardInput) {
  const Json request = Json{{"cap", "glc_x"}, {"region", "eu"}};
  const std::string sent = R"({"cap":"glc_x","region":"eu"})";
  struct Case {
    const char* name;
    std::string stdin_text;
    std::string file;
  } cases[] = {
      {"standard input", "{\"region\": \"eu\", \"cap\": \"glc_x\"}\n\n", "-"},
      {"relative file", "", "req.json"},
      {"file named - with a directory part", "", "./-"},
      {"absolute file", "", "/work/req.json"},
  };
  for (const Case& c : cases) {
    // discover runs in JSON mode and use in table mode. Both print the reply as pretty JSON either
    // way.
    Fixture f(c.stdin_text, true);
    f.files.add_file("/work/req.json", "{\"region\": \"eu\", \"cap\": \"glc_x\"}");
    // /work/- exists so that "./-" has a file to read, while plain "-" must still read standard
    // input.
    f.files.add_file("/work/-", "{\"region\": \"eu\", \"cap\": \"glc_x\"}");
    f.server().reply_json(HttpMethod::Post, "/api/v1/connections/grafana-cloud/discover", 200, Json{{"found", 2}});
    FlowOutcome discover = f.run({"cloud-discover", c.file});
    EXPECT_EQ(discover.status, 0) << c.name << ": " << discover.error;
    EXPECT_EQ(discover.bodies, std::vector<std::string>{sent}) << c.name;
    EXPECT_EQ(discover.out, "{\n  \"found\": 2\n}\n");

    Fixture g(c.stdin_text);
    g.files.add_file("/work/req.json", "{\"region\": \"eu\", \"cap\": \"glc_x\"}");
    g.files.add_file("/work/-", "{\"region\": \"eu\", \"cap\": \"glc_x\"}");
    g.server().reply_json(HttpMethod::Post, "/api/v1/connections/gc/grafana-cloud/usages", 200, request);
    FlowOutcome use = g.run({"cloud-use", "gc", c.file});
    EXPECT_EQ(use.status, 0) << c.name << ": " << use.error;
    EXPECT_EQ(use.requests, std::vector<std::string>{"POST /api/v1/connections/gc/grafana-cloud/usages"});
    EXPECT_EQ(use.bodies, std::vector<std::string>{sent}) << c.name;
    EXPECT_EQ(use.out, core::to_pretty_json(request) + "\n");
  }
}

// Standard-input failures differ between the two commands, discover's fixed message against use's
// reader message. File failures are the same for both and name the resolved absolute path.
TEST(CloudFlows, RequestsThatCannotBeReadSendNothing) {
  struct Case {
    const char* name;
    std::string stdin_text;
    std::string file;
    std::string discover_error;
    std::string use_error;
  } cases[] = {
      {"empty standard input", "", "-", "expected Cloud discovery JSON on stdin",
       "EOF while parsing a value at line 1 column 0"},
      {"two values on standard input", "{} {}", "-", "expected Cloud discovery JSON on stdin",
       "trailing characters at line 1 column 4"},
      {"missing file", "", "nope.json", "/work/nope.json: No such file or directory (os error 2)",
       "/work/nope.json: No such file or directory (os error 2)"},
      {"file that is not JSON", "", "bad.json", "/work/bad.json: expected value at line 1 column 1",
       "/work/bad.json: expected value at line 1 column 1"},
  };
  for (const Case& c : cases) {
    Fixture f(c.stdin_text);
    f.files.add_file("/work/bad.json", "cap=glc_x");
    FlowOutcome discover = f.run({"cloud-discover", c.file});
    EXPECT_EQ(discover.error, c.discover_error) << c.name;
    // These are not usage errors: the arguments parsed, and only the request could not be read.
    EXPECT_FALSE(discover.usage) << c.name;
    EXPECT_TRUE(discover.requests.empty()) << c.name;

    Fixture g(c.stdin_text);
    g.files.add_file("/work/bad.json", "cap=glc_x");
    FlowOutcome use = g.run({"cloud-use", "gc", c.file});
    EXPECT_EQ(use.error, c.use_error) << c.name;
    EXPECT_FALSE(use.usage) << c.name;
    EXPECT_TRUE(use.requests.empty()) << c.name;
  }
}

// A usage of ".." is refused as a usage error before any request is built or sent.
TEST(CloudFlows, UsageNamesThatWouldAddressAnotherEndpointAreRefused) {
  Fixture f;
  FlowOutcome outcome = f.run({"cloud-check", "gc", "..", "logs"});
  EXPECT_TRUE(outcome.usage);
  EXPECT_EQ(outcome.error, "\"..\" cannot be used as a name or id");
  EXPECT_TRUE(outcome.requests.empty());
}

}  // namespace
}  // namespace qm::commands
