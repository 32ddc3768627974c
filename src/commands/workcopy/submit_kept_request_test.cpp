// `changeset submit` against a server that makes one change set per
// idempotency key: however often a run fails after its create (the reply
// lost, an error reply that proves nothing, the record not written, the
// kept request not dropped), the runs that follow end with one change set,
// recorded; a reply that refuses the create drops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include <fmt/format.h>

#include "api/transport_error.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/workcopy_test_support.h"
#include "working_copy/kept_request.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::Outcome;
using workcopy_testing::create_kept_error;
using workcopy_testing::Fixture;

constexpr const char* kCreatePath = "/api/v1/change-sets";
constexpr const char* kKeptFile = "/w/.quillmesh/submit.json";

// The server as it makes change sets: one per idempotency key, numbered
// from 5 ("cs-5", "cs-6", …); a create sent again with a key it has seen
// answers the change set that key made. The script of the create decides
// the rest: a success reply answers the change set (its body replaced), an
// error reply makes nothing unless `errors_after_making` (then it comes
// after the change set was made, as a gateway's 502 may), and a transport
// failure comes after the change set is made: the reply is lost on its way
// back.
class ChangeSetMaker : public api::testing::FakeTransport {
 public:
  api::Response send(api::Request request) override {
    if (request.method != HttpMethod::Post || request.path != kCreatePath) return FakeTransport::send(request);
    const std::string key = api::find_header(request.headers, "idempotency-key").value_or("");
    api::Response response;
    try {
      response = FakeTransport::send(request);
    } catch (const api::TransportError&) {
      made_for(key);
      throw;
    }
    if (api::is_success_status(response)) {
      const std::int64_t number = made_for(key);
      response.body =
          core::to_compact_json(Json{{"id", "cs-" + std::to_string(number)}, {"number", number}, {"state", "draft"}});
    } else if (errors_after_making) {
      made_for(key);
    }
    return response;
  }
  // Error replies come after the change set was made.
  bool errors_after_making = false;
  // The server forgets the keys it has seen, as servers do after a while:
  // a create sent again with one makes another change set.
  void forget_keys() { std::fill(made.begin(), made.end(), std::string()); }
  // The key of each change set made, in order ("" once forgotten).
  std::vector<std::string> made;

 private:
  std::int64_t made_for(const std::string& key) {
    auto found = std::find(made.begin(), made.end(), key);
    if (key.empty() || found == made.end()) found = made.insert(made.end(), key);
    return 5 + (found - made.begin());
  }
};

struct MakerFixture {
  explicit MakerFixture(const std::string& record = R"({"revision": 3})") {
    f.working_copy("/w", record, {}, {{"a.toml", "a"}});
    f.t.ctx.no_wait = true;
  }
  // Scripts the open change set cs-5 as every run that finds it recorded
  // goes on with it: lookup, files, update, fetch, validate.
  void script_open_change_set() {
    f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-5", 200,
                       R"({"id": "cs-5", "number": 5, "state": "draft", "base_revision": 3, "title": "T",
                           "files_changed": 1})");
    f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-5/files?include_content=false", 200,
                       R"({"items": [{"path": "a.toml"}]})");
    f.transport->reply(HttpMethod::Patch, "/api/v1/change-sets/cs-5/files", 200, "{}");
    f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/cs-5/validate", 202, R"({"id": "op-1"})");
  }
  // One run of `changeset submit -m T`; its requests are those sent since
  // the run before.
  Outcome run() {
    f.t.err->text.clear();
    f.t.out->text.clear();
    first_request = f.transport->requests().size();
    return f.run(kChangesetCommand, {"changeset", "submit", "-m", "T"});
  }
  std::vector<api::Request> run_requests() const {
    const std::vector<api::Request>& all = f.transport->requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(first_request), all.end()};
  }
  // The creates among them.
  std::vector<api::Request> run_creates() const {
    std::vector<api::Request> creates;
    for (const api::Request& request : run_requests()) {
      if (request.method == HttpMethod::Post && request.path == kCreatePath) creates.push_back(request);
    }
    return creates;
  }

  std::shared_ptr<ChangeSetMaker> server = std::make_shared<ChangeSetMaker>();
  Fixture f{server};
  std::size_t first_request = 0;
};

std::string key_of(const api::Request& request) {
  return api::find_header(request.headers, "idempotency-key").value_or("(none)");
}

std::vector<std::string> lines_of_requests(const std::vector<api::Request>& requests) {
  std::vector<std::string> lines;
  for (const api::Request& request : requests)
    lines.push_back(std::string(api::method_name(request.method)) + " " + request.path);
  return lines;
}

const std::vector<std::string> kOpenRun = {
    "GET /api/v1/change-sets/cs-5", "GET /api/v1/change-sets/cs-5/files?include_content=false",
    "PATCH /api/v1/change-sets/cs-5/files", "GET /api/v1/change-sets/cs-5", "POST /api/v1/change-sets/cs-5/validate"};

const std::string kRecorded =
    "{\n  \"revision\": 3,\n  \"change_set\": {\n    \"id\": \"cs-5\",\n    \"number\": 5,\n"
    "    \"state\": \"draft\"\n  }\n}\n";

// The error of a run whose record, refused with `why`, could not name the
// change set the server made.
std::string not_recorded(std::string_view why) {
  return fmt::format(
      "CS-5 was made on the server, but not recorded in the working copy: writing /w/.quillmesh/base.json: {}\n"
      "the next `quillctl changeset submit` records it",
      why);
}

// The error of a run whose create the server refused after an earlier
// sending of it, which may have made the change set: it stays kept.
std::string kept_after_refusal(const std::string& error) {
  return error +
         "\nthe create is kept in /w/.quillmesh/submit.json, since an earlier sending of it may have made a change "
         "set: the next `quillctl changeset submit` sends it again; once `quillctl changeset list` shows that none was "
         "made, remove that file to send a new one";
}

// Runs that fail after the server made the change set: each leaves the
// create kept and says so (unless it names the change set made), the next
// one sends it again with its key and body, and the run that can record it
// records the one change set and goes on with it. An error reply here
// comes after the change set was made: none of these says that nothing
// was, and a run that dropped the request would make a second one.
TEST(SubmitKeptRequest, FailedRunsAfterTheCreateEndWithOneChangeSet) {
  // A reply of the create before the server's 201: a status and its body,
  // or none (`lost`): the reply lost on its way back.
  struct FailedReply {
    std::uint16_t status;
    std::string body;
  };
  const FailedReply lost{0, ""};
  struct FailedRun {
    int record_refused;  // the errno that refuses the record's write, or 0
    std::string error;
  };
  struct Case {
    const char* name;
    std::string record;
    std::vector<FailedReply> replies;  // one an attempt, in order
    std::vector<FailedRun> runs;
  };
  const std::string none = R"({"revision": 3})";
  const FailedReply bad_gateway{502, "bad gateway"};
  const FailedReply unavailable{503, ""};
  const FailedReply throttled{429, ""};
  const std::vector<Case> cases = {
      {"the record refused, then a full disk",
       none,
       {},
       {{EPERM, not_recorded("Operation not permitted (os error 1)")},
        {ENOSPC, not_recorded("No space left on device (os error 28)")}}},
      {"the reply lost on every attempt, twice",
       none,
       std::vector<FailedReply>(6, lost),
       {{0, create_kept_error("connection reset")}, {0, create_kept_error("connection reset")}}},
      {"the reply lost, then an I/O error on the record",
       none,
       {lost, lost, lost},
       {{0, create_kept_error("connection reset")}, {EIO, not_recorded("Input/output error (os error 5)")}}},
      // Kept while the record named the closed cs-1, which it still names.
      {"the reply lost, in place of a closed change set",
       R"({"revision": 3, "change_set": {"id": "cs-1", "number": 1}})",
       {lost, lost, lost},
       {{0, create_kept_error("connection reset")}}},
      {"a 500",
       none,
       {{500, R"({"code": "internal", "title": "Internal Server Error"})"}},
       {{0, create_kept_error("500 Internal Server Error (internal)")}}},
      {"a gateway's 502", none, {bad_gateway}, {{0, create_kept_error("502 bad gateway")}}},
      {"a 503 on every attempt",
       none,
       {unavailable, unavailable, unavailable},
       {{0, create_kept_error("503 HTTP 503")}}},
      {"a gateway's 504", none, {{504, ""}}, {{0, create_kept_error("504 HTTP 504")}}},
      {"a 408", none, {{408, ""}}, {{0, create_kept_error("408 HTTP 408")}}},
      {"a 429 on every attempt",
       none,
       std::vector<FailedReply>(5, throttled),
       {{0, create_kept_error("429 HTTP 429")}}},
      {"a 502, then a 504 to the kept request",
       none,
       {bad_gateway, {504, ""}},
       {{0, create_kept_error("502 bad gateway")}, {0, create_kept_error("504 HTTP 504")}}},
      // A refusal that answers a retry, or a later run's sending, may
      // follow the attempt that made the change set.
      {"the reply lost, then a 409 to the retry",
       none,
       {lost, {409, R"({"code": "conflict", "detail": "a create with this key is under way"})"}},
       {{0, kept_after_refusal("409 a create with this key is under way (conflict)")}}},
      {"the reply lost on every attempt, then a 401 to the kept request",
       none,
       {lost, lost, lost, {401, R"({"code": "unauthorized", "title": "Unauthorized"})"}},
       {{0, create_kept_error("connection reset")}, {0, kept_after_refusal("401 Unauthorized (unauthorized)")}}},
      {"the reply lost, then a 429 on every attempt of the kept request",
       none,
       {lost, lost, lost, throttled, throttled, throttled, throttled, throttled},
       {{0, create_kept_error("connection reset")}, {0, create_kept_error("429 HTTP 429")}}},
  };
  for (const Case& c : cases) {
    MakerFixture m(c.record);
    m.server->errors_after_making = true;
    m.f.transport->reply(HttpMethod::Get, "/api/v1/change-sets/cs-1", 200, R"({"id": "cs-1", "state": "closed"})");
    for (const FailedReply& reply : c.replies) {
      if (reply.status == 0) {
        m.f.transport->fail(HttpMethod::Post, kCreatePath, "connection reset");
      } else {
        m.f.transport->reply(HttpMethod::Post, kCreatePath, reply.status, reply.body);
      }
    }
    m.f.transport->reply(HttpMethod::Post, kCreatePath, 201, "{}");
    std::vector<api::Request> creates;
    for (const FailedRun& run : c.runs) {
      m.f.files.refuse = [refused = run.record_refused](std::string_view what, const std::string& path) {
        return what == "write" && path == "/w/.quillmesh/base.json" ? refused : 0;
      };
      EXPECT_EQ(m.run().error, run.error) << c.name;
      for (const api::Request& request : m.run_creates()) creates.push_back(request);
      EXPECT_EQ(m.f.files.contents("/w/.quillmesh/base.json"), c.record) << c.name;
      const std::optional<working_copy::KeptRequest> kept = working_copy::read_kept_request(m.f.files, "/w");
      EXPECT_EQ(kept ? kept->idempotency_key : "(none kept)", key_of(creates.front())) << c.name;
    }
    m.f.files.refuse = nullptr;
    m.script_open_change_set();
    const Outcome recovered = m.run();
    EXPECT_EQ(recovered.error, "") << c.name;
    EXPECT_EQ(recovered.status, 0) << c.name;
    std::vector<std::string> expected = kOpenRun;
    expected.insert(expected.begin(), std::string("POST ") + kCreatePath);
    EXPECT_EQ(lines_of_requests(m.run_requests()), expected) << c.name;
    creates.push_back(m.run_requests().front());
    // Every attempt of every run sent the request as it was first kept.
    for (const api::Request& create : creates) {
      EXPECT_EQ(key_of(create), key_of(creates.front())) << c.name;
      EXPECT_EQ(create.body, R"({"base_revision":3,"changes":[{"content":"a","path":"a.toml"}],)"
                             R"("external_ref":null,"title":"T"})")
          << c.name;
    }
    EXPECT_EQ(m.server->made.size(), 1u) << c.name;
    EXPECT_EQ(m.f.files.contents("/w/.quillmesh/base.json"), kRecorded) << c.name;
    EXPECT_FALSE(m.f.files.contents(kKeptFile)) << c.name;
    EXPECT_EQ(m.f.err(), "CS-5: 1 file(s)\n") << c.name;
  }
}

// A reply that refuses the create as it stands made nothing: the request
// is not kept, and the next run, whose files may have changed since,
// creates the change set from them with a key of its own.
TEST(SubmitKeptRequest, AReplyThatRefusesTheCreateDropsIt) {
  struct Case {
    std::uint16_t status;
    const char* body;
    const char* error;
  };
  const std::vector<Case> cases = {
      {400, R"({"code": "bad_request", "detail": "changes: expected an array"})",
       "400 changes: expected an array (bad_request)"},
      {404, R"({"code": "not_found", "title": "Not Found"})", "404 Not Found (not_found)"},
      {409, R"({"code": "stale_base", "detail": "r3 is not the latest revision"})",
       "409 r3 is not the latest revision (stale_base)"},
      {422, R"({"code": "invalid_change", "detail": "a.toml is no spec file"})",
       "422 a.toml is no spec file (invalid_change)"},
  };
  for (const Case& c : cases) {
    MakerFixture m;
    m.f.transport->reply(HttpMethod::Post, kCreatePath, c.status, c.body);
    m.f.transport->reply(HttpMethod::Post, kCreatePath, 201, "{}");
    EXPECT_EQ(m.run().error, c.error) << c.status;
    const std::vector<api::Request> refused = m.run_creates();
    EXPECT_EQ(refused.size(), 1u) << c.status;
    EXPECT_FALSE(m.f.files.contents(kKeptFile)) << c.status;
    EXPECT_TRUE(m.server->made.empty()) << c.status;

    m.f.files.overwrite_file("/w/a.toml", "b");
    m.f.transport->reply(HttpMethod::Post, "/api/v1/change-sets/cs-5/validate", 202, R"({"id": "op-1"})");
    EXPECT_EQ(m.run().status, 0) << c.status;
    EXPECT_EQ(lines_of_requests(m.run_requests()),
              (std::vector<std::string>{"POST /api/v1/change-sets", "POST /api/v1/change-sets/cs-5/validate"}))
        << c.status;
    const std::vector<api::Request> created = m.run_creates();
    if (!refused.empty() && !created.empty()) {
      EXPECT_NE(key_of(created.front()), key_of(refused.front())) << c.status;
      EXPECT_EQ(created.front().body,
                R"({"base_revision":3,"changes":[{"content":"b","path":"a.toml"}],"external_ref":null,"title":"T"})")
          << c.status;
    }
    EXPECT_EQ(m.server->made.size(), 1u) << c.status;
    EXPECT_EQ(m.f.files.contents("/w/.quillmesh/base.json"), kRecorded) << c.status;
    EXPECT_FALSE(m.f.files.contents(kKeptFile)) << c.status;
  }
}

// A kept request whose change set the record names already (a run stopped
// after recording it, before dropping the request) is dropped unsent: the
// server may have forgotten its key by now, and would make another.
TEST(SubmitKeptRequest, AKeptRequestTheRecordHasMovedPastIsNeverSent) {
  MakerFixture m;
  m.f.transport->reply(HttpMethod::Post, kCreatePath, 201, "{}");
  m.f.files.refuse = [](std::string_view what, const std::string& path) {
    return what == "remove" && path == kKeptFile ? EIO : 0;
  };
  // Recorded, the change set is known: the run goes on past the request it
  // could not drop.
  const testing::Outcome first = m.run();
  EXPECT_EQ(first.error.find("submit.json"), std::string::npos) << first.error;
  EXPECT_EQ(m.f.files.contents("/w/.quillmesh/base.json"), kRecorded);
  EXPECT_TRUE(m.f.files.contents(kKeptFile));

  m.server->forget_keys();
  m.f.files.refuse = nullptr;
  m.script_open_change_set();
  EXPECT_EQ(m.run().status, 0);
  EXPECT_EQ(lines_of_requests(m.run_requests()), kOpenRun);
  EXPECT_EQ(m.server->made.size(), 1u);
  EXPECT_FALSE(m.f.files.contents(kKeptFile));
}

// A kept request that does not read stops the run before any request: sent
// without its key, it could make a second change set.
TEST(SubmitKeptRequest, ABrokenKeptRequestStopsTheRunBeforeAnyRequest) {
  MakerFixture m;
  m.f.files.add_file(kKeptFile,
                     R"({"body": {}, "idempotency_key": "mine", "recorded_change_set": null, "version": 1})");
  EXPECT_EQ(
      m.run().error,
      "reading /w/.quillmesh/submit.json: \"mine\" is not an idempotency key\nremove it to go on: the next submit "
      "then makes a new change set, so close the one this request may have made (`quillctl changeset list`, "
      "`quillctl changeset close`)");
  EXPECT_TRUE(m.f.requests().empty());
}

}  // namespace
}  // namespace qm::commands
