/*
 * Tests for quillctl platform, run through kPlatformCommand against a fake transport, an in-memory
 * file system under /work and, for waits, a recording sleeper. run_outcome gathers the exit
 * status, error text, request lines and both output streams, so each test checks what was sent, in
 * what order, and what reached stdout and stderr. They cover the raw upload of catalog bundles,
 * the following of an accepted import, the messages of a failed import, resolving a tenant slug
 * before any other work, and the audit and tenant listings.
 */
#include "commands/admin/platform_command.h"

#include "commands/testing/command_runs.h"
#include "platform/testing/memory_file_system.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using platform::testing::MemoryFileSystem;
using testing::json;
using testing::Outcome;
using testing::run_outcome;
using testing::TestContext;

constexpr const char* kBundles = "/api/v1/platform/catalog/bundles";
// An argument of this form is used as an id directly, so showing it makes no search request.
constexpr const char* kTenantId = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A context over the files /work/bundle.tar (binary) and /work/empty.tar.
struct ImportContext {
  ImportContext() {
    // The explicit length keeps every byte of the literal, including those after its embedded NUL.
    files.add_file("/work/bundle.tar", std::string("QMB\0\xff\x01", 6));
    files.add_file("/work/empty.tar", "");
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
  }
  MemoryFileSystem files;
  TestContext t;
};

// A binary file and an empty one both go up unchanged as the whole body. Each request carries the
// octet-stream type and an idempotency key, and the message names the absolute path.
TEST(PlatformCatalogImport, UploadsTheBytesUnchanged) {
  for (const char* file : {"bundle.tar", "empty.tar"}) {
    ImportContext c;
    c.t.transport->reply(HttpMethod::Post, kBundles, 201, R"({"bundle":"b1"})");
    Outcome import = run_outcome(kPlatformCommand, {"platform", "catalog", "import", file}, c.t);
    EXPECT_EQ(import.status, 0) << import.error;
    EXPECT_EQ(import.requests, std::vector<std::string>{std::string("POST ") + kBundles});
    const api::Request& post = c.t.transport->requests().at(0);
    EXPECT_EQ(*post.body, file == std::string("empty.tar") ? std::string() : std::string("QMB\0\xff\x01", 6));
    EXPECT_EQ(api::find_header(post.headers, "content-type"), "application/octet-stream");
    EXPECT_TRUE(api::find_header(post.headers, "idempotency-key"));
    EXPECT_EQ(import.out, std::string("imported /work/") + file + "\n");
  }
  // A missing file fails before any request is made.
  ImportContext missing;
  Outcome unread = run_outcome(kPlatformCommand, {"platform", "catalog", "import", "nope.tar"}, missing.t);
  EXPECT_EQ(unread.error, "/work/nope.tar: No such file or directory (os error 2)");
  EXPECT_TRUE(unread.requests.empty());
}

TEST(PlatformCatalogImport, WaitsForAnAcceptedOperation) {
  struct Case {
    const char* name;
    int status;
    std::string reply;
    bool no_wait;
    bool json_mode;
    std::size_t polls;
    std::string out;
  };
  // The accepted reply already carries progress 0.5. It and the first poll's 0.75 become the two
  // progress lines on stderr.
  const std::string accepted = R"({"id":"op 1","kind":"catalog_import","state":"running","progress":0.5})";
  // Only the "202 waits" cases poll: twice, sleeping 2000 ms before each, until the state is
  // "succeeded". --no-wait, a 201 and a non-string id send just the POST.
  const std::vector<Case> cases = {
      {"202 waits", 202, accepted, false, false, 2, "imported /work/bundle.tar\n"},
      {"202 waits, JSON prints the operation", 202, accepted, false, true, 2,
       "{\n  \"id\": \"op 1\",\n  \"kind\": \"catalog_import\",\n  \"state\": \"succeeded\"\n}\n"},
      {"--no-wait, JSON prints the accepted reply", 202, accepted, true, true, 0,
       core::to_pretty_json(json(accepted)) + "\n"},
      {"--no-wait, table", 202, accepted, true, false, 0, "imported /work/bundle.tar\n"},
      {"201 does not wait", 201, accepted, false, false, 0, "imported /work/bundle.tar\n"},
      {"202 without a string id", 202, R"({"id":7})", false, true, 0, "{\n  \"id\": 7\n}\n"},
  };
  for (const Case& c : cases) {
    ImportContext i;
    i.t.ctx.json = c.json_mode;
    i.t.ctx.no_wait = c.no_wait;
    i.t.transport->reply(HttpMethod::Post, kBundles, static_cast<std::uint16_t>(c.status), c.reply);
    // The operation id "op 1" is percent-encoded in the poll path, and the two queued replies are
    // served in order.
    i.t.transport->reply(HttpMethod::Get, "/api/v1/operations/op%201", 200,
                         R"({"id":"op 1","kind":"catalog_import","state":"running","progress":0.75})");
    i.t.transport->reply(HttpMethod::Get, "/api/v1/operations/op%201", 200,
                         R"({"id":"op 1","kind":"catalog_import","state":"succeeded"})");
    Outcome import = run_outcome(kPlatformCommand, {"platform", "catalog", "import", "bundle.tar"}, i.t);
    EXPECT_EQ(import.status, 0) << c.name << import.error;
    // One POST plus one GET for each poll.
    EXPECT_EQ(import.requests.size(), 1 + c.polls) << c.name;
    EXPECT_EQ(i.t.sleeper.waits, std::vector<std::chrono::milliseconds>(c.polls, std::chrono::milliseconds(2000)))
        << c.name;
    EXPECT_EQ(import.out, c.out) << c.name;
    EXPECT_EQ(import.err, c.polls ? "catalog_import running: 50%\ncatalog_import running: 75%\n" : "") << c.name;
  }
}

TEST(PlatformCatalogImport, AFailedOperationFailsTheCommand) {
  struct Case {
    const char* name;
    std::string operation;
    std::string error;
  };
  // A string detail is printed on one line, with its line break escaped. Without a string detail,
  // the compact JSON of the error is used, or null when there is no error.
  const std::vector<Case> cases = {
      {"detail", R"({"id":"op1","state":"failed","error":{"detail":"bad signature"}})",
       "catalog import failed: bad signature"},
      {"a detail of two lines", R"({"id":"op1","state":"failed","error":{"detail":"a\nerror: forged"}})",
       "catalog import failed: a\\x0aerror: forged"},
      {"no detail", R"({"id":"op1","state":"failed","error":{"code":"E1"}})",
       "catalog import failed: {\"code\":\"E1\"}"},
      {"no error", R"({"id":"op1","state":"failed"})", "catalog import failed: null"},
  };
  // An accepted reply that is not JSON names no operation to follow, and
  // nothing tells that the bundle arrived.
  for (bool json_mode : {false, true}) {
    ImportContext i;
    i.t.ctx.json = json_mode;
    i.t.transport->reply(HttpMethod::Post, kBundles, 202, "accepted");
    Outcome import = run_outcome(kPlatformCommand, {"platform", "catalog", "import", "bundle.tar"}, i.t);
    // The decode error names the method and path after the single POST, and nothing is printed in
    // either mode.
    EXPECT_EQ(import.error,
              std::string("POST ") + kBundles + ": the server's reply is not JSON: expected value at line 1 column 1");
    EXPECT_EQ(import.requests.size(), 1u);
    EXPECT_EQ(import.out, "");
  }
  for (const Case& c : cases) {
    for (bool json_mode : {false, true}) {
      ImportContext i;
      i.t.ctx.json = json_mode;
      // The queued reply is followed at once, and the first poll already reports the failure.
      i.t.transport->reply(HttpMethod::Post, kBundles, 202, R"({"id":"op1","state":"queued"})");
      i.t.transport->reply(HttpMethod::Get, "/api/v1/operations/op1", 200, c.operation);
      Outcome import = run_outcome(kPlatformCommand, {"platform", "catalog", "import", "bundle.tar"}, i.t);
      EXPECT_EQ(import.error, c.error) << c.name;
      // A failed import is a plain error, not a usage error.
      EXPECT_FALSE(import.usage) << c.name;
      // JSON mode prints the failed operation before the error; table mode prints nothing.
      EXPECT_EQ(import.out, json_mode ? core::to_pretty_json(json(c.operation)) + "\n" : "") << c.name;
    }
  }
}

TEST(PlatformTenant, ResolvesTheSlugFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> requests;
    std::string body;
    std::string out;
  };
  // An update or delete by slug searches first and then acts on the matching id, percent-encoded.
  // A show by id goes straight to the tenant.
  const std::vector<Case> cases = {
      {"show by id",
       {"show", kTenantId},
       {std::string("GET /api/v1/platform/tenants/") + kTenantId},
       "",
       "id:   n1\nslug: acme\n"},
      {"update by slug",
       {"update", "acme", "patch.json"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000", "PATCH /api/v1/platform/tenants/n%2F1"},
       R"({"limits":{"hosts":10}})",
       "updated tenant acme\n"},
      {"delete by slug",
       {"delete", "acme"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000", "DELETE /api/v1/platform/tenants/n%2F1"},
       "",
       "deleting tenant acme\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem files;
    files.add_file("/work/patch.json", R"({"limits": {"hosts": 10}})");
    // Stdin is a terminal holding "y\n", so a confirmation prompt could be answered and would
    // leave text on stderr.
    TestContext t(std::make_shared<testing::FakeTransport>(), "y\n");
    t.ctx.working_dir = "/work";
    t.ctx.system.files = &files;
    t.ctx.stdin_is_terminal = true;
    // The search returns "acme-eu" first. Only the exact slug "acme" is picked, which gives id
    // n/1.
    t.transport->reply(HttpMethod::Get, "/api/v1/platform/tenants?q=acme&limit=1000", 200,
                       R"({"items":[{"slug":"acme-eu","id":"n0"},{"slug":"acme","id":"n/1"}]})");
    t.transport->reply(HttpMethod::Get, std::string("/api/v1/platform/tenants/") + kTenantId, 200,
                       R"({"slug":"acme","id":"n1"})");
    t.transport->reply(HttpMethod::Patch, "/api/v1/platform/tenants/n%2F1", 200, R"({"id":"n/1"})");
    // The delete is answered 202 with no body and still ends with its message.
    t.transport->reply(HttpMethod::Delete, "/api/v1/platform/tenants/n%2F1", 202, "");
    std::vector<std::string> args = {"platform", "tenant"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome tenant = run_outcome(kPlatformCommand, args, t);
    EXPECT_EQ(tenant.status, 0) << c.name << tenant.error;
    EXPECT_EQ(tenant.requests, c.requests) << c.name;
    // The patch file's JSON is sent re-serialised compactly, not byte for byte.
    EXPECT_EQ(t.transport->requests().back().body.value_or(""), c.body) << c.name;
    EXPECT_EQ(tenant.out, c.out) << c.name;
    EXPECT_EQ(tenant.err, "") << c.name;  // no question asked
  }
  // The tenant is resolved before the file is read.
  TestContext unknown;
  unknown.transport->reply(HttpMethod::Get, "/api/v1/platform/tenants?q=nope&limit=1000", 200, R"({"items":[]})");
  // The single request is the search: the unknown tenant fails the command before missing.json
  // could raise its own error.
  Outcome update = run_outcome(kPlatformCommand, {"platform", "tenant", "update", "nope", "missing.json"}, unknown);
  EXPECT_EQ(update.error, "no tenant \"nope\"");
  EXPECT_EQ(update.requests.size(), 1u);
}

TEST(PlatformAudit, TheTenantIsResolvedToItsId) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> requests;
  };
  // Without --tenant there is no lookup. With it, tenant_id holds the resolved id and comes first
  // in the query, the space in the action is encoded as +, and limit=1000 comes last.
  const std::vector<Case> cases = {
      {{"--action", "login"}, {"GET /api/v1/platform/audit/events?action=login&limit=1000"}},
      {{"--action", "log in", "--tenant", "acme"},
       {"GET /api/v1/platform/tenants?q=acme&limit=1000",
        "GET /api/v1/platform/audit/events?tenant_id=n%2F1&action=log+in&limit=1000"}},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply(HttpMethod::Get, "/api/v1/platform/tenants?q=acme&limit=1000", 200,
                       R"({"items":[{"slug":"acme","id":"n/1"}]})");
    for (const char* page : {"/api/v1/platform/audit/events?action=login&limit=1000",
                             "/api/v1/platform/audit/events?tenant_id=n%2F1&action=log+in&limit=1000"}) {
      t.transport->reply(HttpMethod::Get, page, 200, R"({"items":[]})");
    }
    std::vector<std::string> args = {"platform", "audit"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome audit = run_outcome(kPlatformCommand, args, t);
    EXPECT_EQ(audit.status, 0) << audit.error;
    EXPECT_EQ(audit.requests, c.requests);
    // With no items, only the header row is printed.
    EXPECT_EQ(audit.out, "SEQ  TIME  ACTOR  ACTION  OBJECT  ID  DETAILS\n");
  }
}

TEST(PlatformTenant, List) {
  TestContext t;
  t.transport->reply(HttpMethod::Get, "/api/v1/platform/tenants?limit=1000", 200,
                     R"({"items":[{"slug":"acme","display_name":"Acme","state":"active","id":"n1",
                         "created_at":"2024-01-02T03:04:05.678Z"}]})");
  // The list asks for one page with limit=1000.
  Outcome list = run_outcome(kPlatformCommand, {"platform", "tenant", "list"}, t);
  EXPECT_EQ(list.status, 0) << list.error;
  EXPECT_EQ(list.requests, std::vector<std::string>{"GET /api/v1/platform/tenants?limit=1000"});
  // The created time is shown without its fractional seconds.
  EXPECT_EQ(list.out,
            "SLUG  NAME  STATE   ID  CREATED\n"
            "acme  Acme  active  n1  2024-01-02T03:04:05Z\n");
}

}  // namespace
}  // namespace qm::commands
