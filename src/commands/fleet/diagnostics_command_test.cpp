/*
 * Tests of agent diagnostics, run through the full agent command with a scripted transport and an
 * in-memory file system. Each Fixture answers the host lookup with a host running two agents, so
 * every test also shows that the elastic-agent one is chosen. The tests script the actions,
 * diagnostics list and bundle replies, then check request bodies, printed lines, written files and
 * their modes, and error messages. The failure cases show that nothing is fetched or written past
 * the first failing step.
 */
#include "commands/fleet/diagnostics_command.h"

#include "commands/fleet/agent_command.h"
#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::body_json;
using testing::json;
using testing::run_error;
using testing::run_words;
using testing::TestContext;

// Path of the host lookup, which every run sends first; kAgent is the path of the agent resolved
// from id ea-1.
const std::string kHostPath = "/api/v1/hosts/web-01";
const std::string kAgent = "/api/v1/agents/ea-1";

// A host that runs a Telegraf agent and an Elastic Agent: the diagnostics
// commands take the Elastic Agent without being told.
const Json kHost = json(R"({"agents":[{"id":"tg-1","kind":"telegraf"},{"id":"ea-1","kind":"elastic-agent"}]})");

// files is declared before t, so it is built first and destroyed last, outliving the pointer to it
// stored in t.ctx.system.files.
struct Fixture {
  Fixture() {
    files.add_directory("/work");
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    t.transport->reply_json(HttpMethod::Get, kHostPath, 200, kHost);
  }
  MemoryFileSystem files;
  TestContext t;
};

TEST(DiagnosticsCommand, Request) {
  struct Case {
    std::vector<std::string> args;
    std::string body;
  };
  // Bodies are compared as exact text, so member order matters: data comes before type.
  const std::vector<Case> cases = {
      {{"agent", "diagnostics", "request", "web-01"}, R"({"data":{},"type":"REQUEST_DIAGNOSTICS"})"},
      {{"agent", "diagnostics", "request", "--cpu", "web-01"},
       R"({"data":{"additional_metrics":["CPU"]},"type":"REQUEST_DIAGNOSTICS"})"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.t.transport->reply_json(HttpMethod::Post, kAgent + "/actions", 200,
                              json(R"({"id":41,"type":"REQUEST_DIAGNOSTICS"})"));
    EXPECT_EQ(run_words(kAgentCommand, c.args, f.t.ctx), 0);
    // Two requests: the host lookup, then the POST to the resolved agent's actions.
    EXPECT_EQ(f.t.transport->request_lines(),
              (std::vector<std::string>{"GET " + kHostPath, "POST " + kAgent + "/actions"}));
    EXPECT_EQ(*f.t.transport->requests()[1].body, c.body);
    // The printed line takes the request's number from the reply's id.
    EXPECT_EQ(f.t.out->text, "requested diagnostics 41 from web-01\n");
  }
}

TEST(DiagnosticsCommand, List) {
  Fixture f;
  // a2 has no size or requested_at, which print as -; the table drops the fraction of the request
  // time.
  f.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200, json(R"({"items":[
      {"action_id":"a1","state":"ready","size":1024,"requested_at":"2024-05-01T10:00:00.5Z"},
      {"action_id":"a2","state":"failed","error":"timeout"}]})"));
  EXPECT_EQ(run_words(kAgentCommand, {"agent", "diagnostics", "list", "web-01"}, f.t.ctx), 0);
  EXPECT_EQ(f.t.out->text,
            "ACTION  STATE   SIZE  REQUESTED             ERROR\n"
            "a1      ready   1024  2024-05-01T10:00:00Z  -\n"
            "a2      failed  -     -                     timeout\n");
}

TEST(DiagnosticsCommand, OnlyAnElasticAgentIsTaken) {
  TestContext t;
  t.transport->reply_json(HttpMethod::Get, kHostPath, 200, json(R"({"agents":[{"id":"tg-1","kind":"telegraf"}]})"));
  // A host without an agent of that kind fails with a plain error that names the host and the
  // kind.
  EXPECT_EQ(run_error(kAgentCommand, {"agent", "diagnostics", "list", "web-01"}, t.ctx),
            "host web-01 has no elastic-agent agent");
  // Only the host lookup is sent.
  EXPECT_EQ(t.transport->requests().size(), 1u);
}

TEST(DiagnosticsCommand, DownloadWritesThePrivateFileWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string items;
    std::string file;  // where the bundle lands
  };
  // Each case gives where the bundle must land. The first matching item wins (A1 differs in case,
  // and second.zip comes later), a server name keeps only its final component, an unusable name
  // gives the default, and --out is taken relative to /work unless it is absolute.
  const std::vector<Case> cases = {
      {"the server's name",
       {},
       R"([{"action_id":"A1","file_name":"x.zip"},{"action_id":"a1","file_name":"bundle.zip"},
          {"action_id":"a1","file_name":"second.zip"}])",
       "/work/bundle.zip"},
      {"no name", {}, R"([{"action_id":"a1"}])", "/work/elastic-agent-diagnostics.zip"},
      {"a name that is no string", {}, R"([{"action_id":"a1","file_name":7}])", "/work/elastic-agent-diagnostics.zip"},
      {"--out relative", {"--out", "out/b.zip"}, R"([{"action_id":"a1","file_name":"bundle.zip"}])", "/work/out/b.zip"},
      {"--out absolute", {"--out", "/tmp/b.zip"}, R"([{"action_id":"a1","file_name":"bundle.zip"}])", "/tmp/b.zip"},
      {"directories of the server's name dropped",
       {},
       R"([{"action_id":"a1","file_name":"../../home/u/.bashrc"}])",
       "/work/.bashrc"},
      {"backslashes too", {}, R"([{"action_id":"a1","file_name":"..\\evil.zip"}])", "/work/evil.zip"},
      {"a name that ends in a separator",
       {},
       R"([{"action_id":"a1","file_name":"dir/"}])",
       "/work/elastic-agent-diagnostics.zip"},
      {"dot-dot", {}, R"([{"action_id":"a1","file_name":".."}])", "/work/elastic-agent-diagnostics.zip"},
      {"a control character",
       {},
       R"([{"action_id":"a1","file_name":"a\u001b[2Jb.zip"}])",
       "/work/elastic-agent-diagnostics.zip"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.files.add_directory("/work/out");
    f.files.add_directory("/tmp");
    // A file with mode 0644 already sits at the target, so each case also shows that it is
    // replaced and that its mode becomes 0600.
    f.files.add_file(c.file, "old contents", 0644);
    f.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200, Json{{"items", json(c.items)}});
    f.t.transport->reply(HttpMethod::Get, kAgent + "/diagnostics/a1/bundle", 200, std::string("PK\x03\x04zip", 7));
    std::vector<std::string> args = {"agent", "diagnostics", "download", "web-01", "a1"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(run_words(kAgentCommand, args, f.t.ctx), 0) << c.name;
    EXPECT_EQ(f.files.contents(c.file), std::string("PK\x03\x04zip", 7)) << c.name;
    // Mode 0600 is what the private access leaves on the file.
    EXPECT_EQ(f.files.stat(c.file, false).mode, 0600u) << c.name;
    // The printed line gives the full path and the byte count.
    EXPECT_EQ(f.t.out->text, "wrote " + c.file + " (7 bytes)\n") << c.name;
  }

  Fixture j;
  // In JSON mode file and size are printed; an empty bundle still writes an empty file.
  j.t.ctx.json = true;
  j.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200, json(R"({"items":[{"action_id":"a1"}]})"));
  j.t.transport->reply(HttpMethod::Get, kAgent + "/diagnostics/a1/bundle", 200, "");
  EXPECT_EQ(run_words(kAgentCommand, {"agent", "diagnostics", "download", "web-01", "a1"}, j.t.ctx), 0);
  EXPECT_EQ(j.t.out->text, "{\n  \"file\": \"/work/elastic-agent-diagnostics.zip\",\n  \"size\": 0\n}\n");
  EXPECT_EQ(j.files.contents("/work/elastic-agent-diagnostics.zip"), "");
}

TEST(DiagnosticsCommand, DownloadFailures) {
  // No request with that action: usage error, no bundle fetched.
  for (std::string items : {R"({"items":[{"action_id":"A1"}]})", R"({"items":{}})", R"({})"}) {
    Fixture f;
    f.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200, json(items));
    EXPECT_EQ(run_error<core::UsageError>(kAgentCommand, {"agent", "diagnostics", "download", "web-01", "a1"}, f.t.ctx),
              "no diagnostics request a1 on web-01");
    // Only the host lookup and the list are sent.
    EXPECT_EQ(f.t.transport->requests().size(), 2u);
  }

  // The action enters the bundle path as one encoded segment.
  Fixture encoded;
  encoded.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200,
                                  json(R"({"items":[{"action_id":"a/b c"}]})"));
  encoded.t.transport->reply(HttpMethod::Get, kAgent + "/diagnostics/a%2Fb%20c/bundle", 200, "z");
  // The raw id "a/b c" matches the list item as typed; only the bundle path is encoded.
  EXPECT_EQ(run_words(kAgentCommand, {"agent", "diagnostics", "download", "web-01", "a/b c"}, encoded.t.ctx), 0);

  // A bundle that is not ready is the server's error; nothing is written.
  Fixture refused;
  refused.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200,
                                  json(R"({"items":[{"action_id":"a1"}]})"));
  refused.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics/a1/bundle", 409,
                                  json(R"({"title":"Not ready"})"));
  EXPECT_THROW(run_words(kAgentCommand, {"agent", "diagnostics", "download", "web-01", "a1"}, refused.t.ctx),
               core::ApiError);
  // The file system still lists only /work: no partial file was made.
  EXPECT_EQ(refused.files.listing(), (std::vector<std::string>{"d /work"}));

  // A failed write leaves the earlier file as it was, and the error is the system's.
  Fixture failing;
  failing.files.add_file("/work/b.zip", "earlier");
  // Every write fails with this text, which becomes the command's error unchanged.
  failing.files.fail_writes = "No space left on device (os error 28)";
  failing.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200,
                                  json(R"({"items":[{"action_id":"a1","file_name":"b.zip"}]})"));
  failing.t.transport->reply(HttpMethod::Get, kAgent + "/diagnostics/a1/bundle", 200, "new");
  EXPECT_EQ(run_error(kAgentCommand, {"agent", "diagnostics", "download", "web-01", "a1"}, failing.t.ctx),
            "No space left on device (os error 28)");
  EXPECT_EQ(failing.files.contents("/work/b.zip"), "earlier");
  // Nothing is printed, since the wrote line comes only after a successful write.
  EXPECT_EQ(failing.t.out->text, "");

  // A missing directory is not made.
  Fixture missing_dir;
  missing_dir.t.transport->reply_json(HttpMethod::Get, kAgent + "/diagnostics", 200,
                                      json(R"({"items":[{"action_id":"a1"}]})"));
  missing_dir.t.transport->reply(HttpMethod::Get, kAgent + "/diagnostics/a1/bundle", 200, "z");
  // no/ does not exist under /work, so the write fails with the file system's error.
  EXPECT_EQ(run_error(kAgentCommand, {"agent", "diagnostics", "download", "web-01", "a1", "--out", "no/b.zip"},
                      missing_dir.t.ctx),
            "No such file or directory (os error 2)");

  // An action that names no segment is refused before anything is sent.
  TestContext t;
  // The segment check raises the usage error before the host lookup, so the transport records no
  // request at all.
  EXPECT_EQ(run_error<core::UsageError>(kAgentCommand, {"agent", "diagnostics", "download", "web-01", ".."}, t.ctx),
            "\"..\" cannot be used as a name or id");
  EXPECT_TRUE(t.transport->requests().empty());
}

TEST(DiagnosticsCommand, ActionIds) {
  // Matching is case-sensitive, a numeric id never equals its text, a missing id never matches
  // even the empty string, and a non-object item gives false.
  EXPECT_TRUE(has_action_id(json(R"({"action_id":"a1"})"), "a1"));
  EXPECT_FALSE(has_action_id(json(R"({"action_id":"A1"})"), "a1"));
  EXPECT_FALSE(has_action_id(json(R"({"action_id":1})"), "1"));
  EXPECT_FALSE(has_action_id(json(R"({})"), ""));
  EXPECT_FALSE(has_action_id(json(R"("a1")"), "a1"));
}

}  // namespace
}  // namespace qm::commands
