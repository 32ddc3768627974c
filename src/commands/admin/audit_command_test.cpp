/*
 * Runs the audit command against a fake transport and, for sink files, an in-memory file system,
 * checking the exact requests sent and the text printed. Each case builds a fresh TestContext, so
 * replies and recorded requests never carry over between cases. A bad option or a bad file must
 * stop the command before any request is made.
 */
#include "commands/admin/audit_command.h"

#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::Outcome;
using testing::run_outcome;
using testing::TestContext;

// Filters always go in the order object_kind, object_id, actor_id, since, action, whatever their
// command-line order, followed by limit=1000. For example, --action login --object host/h1 gives
// object_kind=host&object_id=h1&action=login.
TEST(AuditCommand, EventFilters) {
  struct Case {
    std::vector<std::string> options;
    std::string first_page;
  };
  // --object splits at its first "/", so host/abc/def gives kind host and id abc%2Fdef, and a lone
  // "/" gives two empty values. Values are form-encoded: a space becomes "+" and ":" becomes %3A.
  // An empty --action is still sent.
  const std::vector<Case> cases = {
      {{}, "/api/v1/audit/events?limit=1000"},
      {{"--action", "login", "--object", "host/h1"},
       "/api/v1/audit/events?object_kind=host&object_id=h1&action=login&limit=1000"},
      {{"--object", "host/abc/def"}, "/api/v1/audit/events?object_kind=host&object_id=abc%2Fdef&limit=1000"},
      {{"--object", "a b/c"}, "/api/v1/audit/events?object_kind=a+b&object_id=c&limit=1000"},
      {{"--object", "/"}, "/api/v1/audit/events?object_kind=&object_id=&limit=1000"},
      {{"--since", "2024-05-01T00:00:00Z", "--actor", "u1", "--action", ""},
       "/api/v1/audit/events?actor_id=u1&since=2024-05-01T00%3A00%3A00Z&action=&limit=1000"},
  };
  for (const Case& c : cases) {
    TestContext t;
    // No items and a null cursor mean exactly one request, and only the header row prints.
    t.transport->reply(HttpMethod::Get, c.first_page, 200, R"({"items":[],"next_cursor":null})");
    std::vector<std::string> args = {"audit", "events"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome events = run_outcome(kAuditCommand, args, t);
    EXPECT_EQ(events.status, 0) << c.first_page << events.error;
    EXPECT_EQ(events.requests, std::vector<std::string>{"GET " + c.first_page});
    EXPECT_EQ(events.out, "SEQ  TIME  ACTOR  ACTION  OBJECT  ID  DETAILS\n");
  }
  // Without a "/" the value is a usage error, and nothing is sent.
  TestContext no_slash;
  Outcome refused = run_outcome(kAuditCommand, {"audit", "events", "--object", "host"}, no_slash);
  EXPECT_EQ(refused.error, "--object is KIND/ID");
  EXPECT_TRUE(refused.usage);
  EXPECT_TRUE(refused.requests.empty());
}

// The next_cursor "n" causes a second request with &cursor=n after the limit, and the null cursor
// in that reply ends paging.
TEST(AuditCommand, EventsTable) {
  TestContext t;
  t.transport->reply(HttpMethod::Get, "/api/v1/audit/events?limit=1000", 200,
                     R"({"items":[{"seq":7,"ts":"2024-05-01T10:00:00.123456Z","actor_id":"u1","action":"login",
                         "object_kind":"user","object_id":"u1","details":{"ip":"10.0.0.1"}}],"next_cursor":"n"})");
  t.transport->reply(HttpMethod::Get, "/api/v1/audit/events?limit=1000&cursor=n", 200,
                     R"({"items":[{"seq":8}],"next_cursor":null})");
  Outcome events = run_outcome(kAuditCommand, {"audit", "events"}, t);
  EXPECT_EQ(events.status, 0) << events.error;
  // Each column is padded to its widest cell plus two spaces, absent members print as "-", and the
  // details object is flattened to key=value.
  EXPECT_EQ(events.out,
            "SEQ  TIME                         ACTOR  ACTION  OBJECT  ID  DETAILS\n"
            "7    2024-05-01T10:00:00.123456Z  u1     login   user    u1  ip=10.0.0.1\n"
            "8    -                            -      -       -       -   -\n");
}

// The file's JSON is parsed and then sent re-serialised, with sorted keys and no spaces. The body
// therefore differs from the file in text but not in value. An array or a string is sent as it
// stands.
TEST(AuditCommand, Sinks) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool json_mode;
    std::string request;
    std::string body;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"create",
       {"create", "sink.json"},
       false,
       "POST /api/v1/audit/sinks",
       R"({"config":{"url":"https://siem"},"kind":"webhook"})",
       "created audit sink -\n"},
      {"create, an array sent unchanged",
       {"create", "/etc/array.json"},
       true,
       "POST /api/v1/audit/sinks",
       R"([1,"two"])",
       "{\n  \"ok\": true\n}\n"},
      {"update",
       {"update", "a b", "sink.json"},
       false,
       "PATCH /api/v1/audit/sinks/a%20b",
       R"({"config":{"url":"https://siem"},"kind":"webhook"})",
       "updated audit sink a b\n"},
      {"update, JSON",
       {"update", "a b", "string.json"},
       true,
       "PATCH /api/v1/audit/sinks/a%20b",
       R"("text")",
       "{\n  \"ok\": true\n}\n"},
      {"delete", {"delete", "a b"}, false, "DELETE /api/v1/audit/sinks/a%20b", "", "deleted audit sink a b\n"},
      {"delete, JSON", {"delete", "a b"}, true, "DELETE /api/v1/audit/sinks/a%20b", "", "{\n  \"ok\": true\n}\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/work/sink.json", R"({"kind": "webhook", "config": {"url": "https://siem"}})");
    files.add_file("/etc/array.json", R"([1, "two"])");
    files.add_file("/work/string.json", R"("text")");
    TestContext t;
    t.ctx.json = c.json_mode;
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    // The POST and PATCH replies are empty, so create's message shows "-" for the id. JSON mode
    // prints {"ok": true} in every case, even for delete's non-empty reply.
    t.transport->reply(HttpMethod::Post, "/api/v1/audit/sinks", 201, "");
    t.transport->reply(HttpMethod::Patch, "/api/v1/audit/sinks/a%20b", 200, "");
    t.transport->reply(HttpMethod::Delete, "/api/v1/audit/sinks/a%20b", 200, R"({"deleted":true})");
    std::vector<std::string> args = {"audit", "sink"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome sink = run_outcome(kAuditCommand, args, t);
    EXPECT_EQ(sink.status, 0) << c.name << sink.error;
    // The id is percent-encoded in the path (a space becomes %20) but appears in the message as
    // typed.
    EXPECT_EQ(sink.requests, std::vector<std::string>{c.request}) << c.name;
    EXPECT_EQ(t.transport->requests().at(0).body.value_or(""), c.body) << c.name;
    EXPECT_EQ(sink.out, c.out) << c.name;
  }
}

// A sink file that fails to parse, or is missing, stops the command with an error naming its
// resolved path, and nothing is sent.
TEST(AuditCommand, ABadSinkFileSendsNothing) {
  MemoryFileSystem files;
  files.add_file("/work/broken.json", "{\"kind\":");
  TestContext t;
  t.ctx.working_dir = "/work";
  t.ctx.system.files = &files;
  EXPECT_EQ(run_outcome(kAuditCommand, {"audit", "sink", "create", "broken.json"}, t).error,
            "/work/broken.json: EOF while parsing a value at line 1 column 8");
  EXPECT_EQ(run_outcome(kAuditCommand, {"audit", "sink", "update", "s1", "nope.json"}, t).error,
            "/work/nope.json: No such file or directory (os error 2)");
  EXPECT_TRUE(t.transport->requests().empty());
}

// Sinks come from one request without a limit, and next_cursor is ignored. The config object
// prints as key=value and a null last_error prints as "-".
TEST(AuditCommand, SinkList) {
  TestContext t;
  t.transport->reply(HttpMethod::Get, "/api/v1/audit/sinks", 200,
                     R"({"items":[{"id":"s1","kind":"webhook","config":{"url":"https://siem"},"cursor_seq":41,"lag":0,
                         "last_error":null}],"next_cursor":"ignored"})");
  Outcome list = run_outcome(kAuditCommand, {"audit", "sink", "list"}, t);
  EXPECT_EQ(list.status, 0) << list.error;
  EXPECT_EQ(list.requests, std::vector<std::string>{"GET /api/v1/audit/sinks"});
  EXPECT_EQ(list.out,
            "ID  KIND     CONFIG            CURSOR  LAG  LAST ERROR\n"
            "s1  webhook  url=https://siem  41      0    -\n");
}

}  // namespace
}  // namespace qm::commands
