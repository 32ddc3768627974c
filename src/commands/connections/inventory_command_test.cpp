/*
 * Checks `quillctl inventory` end to end: argument parsing, the content type chosen from FILE's
 * extension, and the push and records runs. Runs use an in-memory file system and a fake transport
 * that answers prepared replies and records each request. InventoryFixture sets /work as the
 * working directory, so a relative FILE resolves there. Each case checks the exit status, standard
 * output and the request lines sent. When reading the file or parsing the reply fails, standard
 * output stays empty.
 */
#include "commands/connections/inventory_command.h"

#include <gtest/gtest.h>

#include "api/request.h"
#include "commands/testing/command_runs.h"
#include "commands/testing/test_context.h"
#include "core/error.h"
#include "core/json.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::FakeTransport;
using testing::Outcome;
using testing::TestContext;

// Puts the command word first, so callers pass only the words a user types after `inventory`.
CliParseError parse_failure(std::vector<std::string> args) {
  args.insert(args.begin(), "inventory");
  return testing::parse_error(kInventoryCommand, args);
}

TEST(InventoryArgs, ABareCommandOrAMissingFileIsAUsageError) {
  CliParseError bare = parse_failure({});
  EXPECT_EQ(bare.kind(), CliParseError::Kind::HelpOnBare);
  // rfind(prefix, 0) returns 0 only when the text starts with the prefix, so only the start of the
  // help is pinned and the usage block below it may change freely.
  EXPECT_EQ(bare.text().rfind("Inventory records pushed to an inventory connection\n\nUsage: ", 0), 0u) << bare.text();
  CliParseError no_file = parse_failure({"push", "cmdb"});
  EXPECT_EQ(no_file.exit_code(), 2);
  EXPECT_EQ(no_file.text().rfind("error: the following required arguments were not provided:\n  <FILE>\n\n", 0), 0u)
      << no_file.text();
}

// The extension is matched without regard to case but must be exactly "csv": "hosts.csv.bak" ends
// in "bak", ".csv" is a dot-file name with no extension, and near spellings or a non-ASCII byte
// inside the extension fall back to JSON.
TEST(InventoryContentType, OnlyACsvExtensionIsCsv) {
  struct Case {
    const char* file;
    std::string_view type;
  } cases[] = {
      {"hosts.csv", "text/csv"},
      {"hosts.CSV", "text/csv"},
      {"dir.x/hosts.cSv", "text/csv"},
      {"hosts.csv.bak", "application/json"},
      {"hosts.json", "application/json"},
      {"hosts.txt", "application/json"},
      {"hosts", "application/json"},
      {".csv", "application/json"},
      {"hosts.csvx", "application/json"},
      {"hosts.cs", "application/json"},
      {"hosts.c\xd3v", "application/json"},
  };
  for (const Case& c : cases) EXPECT_EQ(inventory_content_type(c.file), c.type) << c.file;
}

struct InventoryFixture {
  // With json set, the run behaves as under --output json; the push cases compare its output with
  // the reply printed as pretty JSON.
  explicit InventoryFixture(bool json = false) {
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    t.ctx.json = json;
  }
  // Runs `quillctl inventory WORDS...`.
  Outcome run(std::vector<std::string> words) {
    words.insert(words.begin(), "inventory");
    Outcome outcome = testing::run_outcome(kInventoryCommand, words, t);
    // Every run is expected to leave the error stream empty; failures are read from Outcome's
    // error field instead.
    EXPECT_EQ(outcome.err, "");
    return outcome;
  }
  FakeTransport& server() { return *t.transport; }
  // at() throws when fewer requests were sent, so a request that never went out fails the check
  // instead of reading past the end.
  const api::Request& request(std::size_t index) const { return t.transport->requests().at(index); }
  TestContext t;
  MemoryFileSystem files;
};

// A header line and one record; the request body is compared with it byte for byte to show the
// file is sent unchanged.
const std::string kCsv = "key,host,team\nsrv-1,db1,dba\n";

TEST(InventoryPush, SendsTheFileAsItIsWithItsContentType) {
  InventoryFixture f;
  f.files.add_file("/work/hosts.CSV", kCsv);
  // The connection "cmdb eu" appears as "cmdb%20eu", so the name is percent-encoded as one path
  // segment.
  f.server().reply_json(HttpMethod::Post, "/api/v1/connections/cmdb%20eu/push", 200,
                        Json{{"id", "r5"}, {"state", "applied"}, {"effect", {{"records", 1}}}});
  Outcome push = f.run({"push", "cmdb eu", "hosts.CSV"});
  EXPECT_EQ(push.status, 0) << push.error;
  EXPECT_EQ(push.requests, (std::vector<std::string>{"POST /api/v1/connections/cmdb%20eu/push"}));
  const api::Request& request = f.request(0);
  EXPECT_EQ(request.body, kCsv);
  // Exactly two headers: the content type first, then an idempotency key whose value varies, so
  // only its name is checked.
  ASSERT_EQ(request.headers.size(), 2u);
  EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>{"content-type", "text/csv"}));
  EXPECT_EQ(request.headers[1].first, "idempotency-key");
  // The first 30 characters cover the run id line and the state line of the run table.
  EXPECT_EQ(push.out.substr(0, 30), "run:      r5\nstate:    applied");

  InventoryFixture g;
  g.files.add_file("/data/hosts.json", "[{\"key\": \"srv-1\"}]");
  // An absolute FILE is read as given rather than under /work; the reply is an empty object
  // because only the request is checked here.
  g.server().reply_json(HttpMethod::Post, "/api/v1/connections/cmdb/push?dry_run=true", 200, Json::object());
  Outcome dry = g.run({"push", "cmdb", "/data/hosts.json", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.error;
  EXPECT_EQ(g.request(0).body, "[{\"key\": \"srv-1\"}]");
  EXPECT_EQ(g.request(0).headers[0], (std::pair<std::string, std::string>{"content-type", "application/json"}));
}

TEST(InventoryPush, HeldRunsAndDryRunsOverTheLimitsExitThree) {
  // Effect fields missing from this object print as "-" in the table text below, and "agents
  // changed" shows "- of -".
  const Json effect = Json{{"records", 120}, {"matched", 118}, {"hosts_changed", 40}};
  const std::string effect_text =
      "records:             120\n"
      "matched:             118\n"
      "hosts created:       -\n"
      "hosts changed:       40\n"
      "hosts losing labels: -\n"
      "agents changed:      - of -\n"
      "keys changed:        -\n"
      "sensitive keys:      -\n"
      "members added:       -\n"
      "members removed:     -\n"
      "members pending:     -\n";
  // Only a non-empty array in `exceeded` makes a dry run exit 3 with the "would be held" line, the
  // names joined by commas; an empty array, no member, or a string all exit 0.
  struct Case {
    const char* name;
    bool dry_run;
    Json reply;
    int status;
    std::string table;
  } cases[] = {
      {"dry run over two limits", true,
       Json{{"effect", effect}, {"exceeded", {"max_hosts_changed", "max_records"}}, {"approver", "team:infra"}}, 3,
       effect_text + "would be held: exceeds max_hosts_changed,max_records (decided by team:infra)\n"},
      {"dry run within the limits", true, Json{{"effect", effect}, {"exceeded", Json::array()}}, 0, effect_text},
      {"dry run without exceeded", true, Json{{"effect", effect}}, 0, effect_text},
      {"dry run with exceeded not a list", true, Json{{"effect", effect}, {"exceeded", "max_records"}}, 0, effect_text},
      {"held push", false, Json{{"id", "r6"}, {"state", "held"}, {"effect", effect}}, 3,
       "run:      r6\nstate:    held\nerror:    -\nexceeded: -\napprover: -\ncreated:  -\n" + effect_text},
      {"applied push", false, Json{{"id", "r6"}, {"state", "applied"}, {"effect", effect}}, 0,
       "run:      r6\nstate:    applied\nerror:    -\nexceeded: -\napprover: -\ncreated:  -\n" + effect_text},
  };
  // Each case runs in text and JSON mode; JSON mode prints the reply as pretty JSON, yet the exit
  // status is the same in both modes.
  for (const Case& c : cases) {
    for (bool json : {false, true}) {
      InventoryFixture f(json);
      f.files.add_file("/work/hosts.csv", kCsv);
      f.server().reply_json(HttpMethod::Post,
                            c.dry_run ? "/api/v1/connections/cmdb/push?dry_run=true" : "/api/v1/connections/cmdb/push",
                            200, c.reply);
      // --dry-run is accepted before the positional arguments as well as after them.
      Outcome push =
          c.dry_run ? f.run({"push", "--dry-run", "cmdb", "hosts.csv"}) : f.run({"push", "cmdb", "hosts.csv"});
      EXPECT_EQ(push.status, c.status) << c.name << ": " << push.error;
      EXPECT_EQ(push.out, json ? core::to_pretty_json(c.reply) + "\n" : c.table) << c.name;
    }
  }
}

// Failures while reading FILE stop the run before any request is sent; a reply that is not JSON
// fails after the one POST has gone out.
TEST(InventoryPush, FailuresAndWhatWasSentBeforeThem) {
  struct Case {
    const char* name;
    const char* file;
    std::string reply;  // empty: no request expected
    std::string error;
  } cases[] = {
      {"missing file", "nope.csv", "", "/work/nope.csv: No such file or directory (os error 2)"},
      {"legacy code page", "latin1.csv", "", "/work/latin1.csv: stream did not contain valid UTF-8"},
      {"a directory", "dir", "", "/work/dir: Is a directory (os error 21)"},
      {"reply that is not JSON", "hosts.csv", "accepted",
       "POST /api/v1/connections/cmdb/push: the server's reply is not JSON: expected value at line 1 column 1"},
      {"empty reply", "hosts.csv", " ",
       "POST /api/v1/connections/cmdb/push: the server's reply is not JSON: EOF while parsing a value at line 1 "
       "column 1"},
  };
  for (const Case& c : cases) {
    InventoryFixture f;
    f.files.add_file("/work/hosts.csv", kCsv);
    // This file holds a byte that is not valid UTF-8, so reading it as text fails with the UTF-8
    // error.
    f.files.add_file("/work/latin1.csv", "key,host\nsrv,m\xfcnchen\n");
    f.files.add_directory("/work/dir");
    // The reply is raw text rather than JSON, so the client's own parse errors show, with their
    // line and column; the first three cases never reach it.
    f.server().reply(HttpMethod::Post, "/api/v1/connections/cmdb/push", 200, c.reply);
    Outcome push = f.run({"push", "cmdb", c.file});
    EXPECT_EQ(push.error, c.error) << c.name;
    EXPECT_EQ(push.requests.size(), c.reply.empty() ? 0u : 1u) << c.name;
    EXPECT_EQ(push.out, "") << c.name;
  }
}

// With --missing the query carries missing=true. Absent members print as "-", labels print as
// KEY=VALUE, and the last-seen time drops its fractional seconds.
TEST(InventoryRecords, OneRequestAndTheRecordsTable) {
  InventoryFixture f;
  f.server().reply_json(HttpMethod::Get, "/api/v1/connections/cmdb/records?missing=true", 200,
                        Json::parse(R"({"items":[{"key":"srv-1","host":"db1","labels":{"team":"dba"},
                            "agents":["telegraf"],"last_seen_at":"2024-05-01T10:00:00.123456Z"},
                          {"key":"srv-2"}]})"));
  Outcome missing = f.run({"records", "cmdb", "--missing"});
  EXPECT_EQ(missing.status, 0) << missing.error;
  EXPECT_EQ(missing.out,
            "KEY    HOST  LABELS    AGENTS    LAST SEEN\n"
            "srv-1  db1   team=dba  telegraf  2024-05-01T10:00:00Z\n"
            "srv-2  -     -         -         -\n");

  InventoryFixture g;
  // A reply without "items" prints only the header, each column as wide as its title.
  g.server().reply_json(HttpMethod::Get, "/api/v1/connections/cmdb/records", 200, Json::object());
  Outcome all = g.run({"records", "cmdb"});
  EXPECT_EQ(all.requests, (std::vector<std::string>{"GET /api/v1/connections/cmdb/records"}));
  EXPECT_EQ(all.out, "KEY  HOST  LABELS  AGENTS  LAST SEEN\n");

  InventoryFixture h(true);
  h.server().reply_json(HttpMethod::Get, "/api/v1/connections/cmdb/records", 200, Json{{"items", Json::array()}});
  // In JSON mode the reply is printed as pretty JSON in place of the table.
  EXPECT_EQ(h.run({"records", "cmdb"}).out, "{\n  \"items\": []\n}\n");
}

}  // namespace
}  // namespace qm::commands
