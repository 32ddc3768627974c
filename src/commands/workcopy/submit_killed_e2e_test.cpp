// `changeset submit` run as a program whose create made a change set that
// the run never heard of: killed with -9 while the server holds the reply,
// or answered by a gateway's 502 after the server made it. The next submit
// sends the kept request again, and the server, which makes one change set
// per idempotency key, ends with one.
#include <signal.h>

#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "api/testing/test_server.h"
#include "commands/workcopy/workcopy_users_test_support.h"
#include "platform/testing/fakes.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::BackgroundRun;
using api::testing::held;
using api::testing::one_per_key;
using api::testing::ProgramHome;
using api::testing::reply;
using api::testing::RunOptions;
using api::testing::RunResult;
using api::testing::TestServer;
using core::Json;
using platform::testing::read_file;
using platform::testing::TempDir;

// A working copy at r8 with a.toml changed, and a server that goes on with
// cs-1 once a create has named it; the creates are the test's to script.
struct SubmitProgram {
  SubmitProgram() {
    work.write(".quillmesh/base.json", "{\"revision\": 8}");
    work.write(".quillmesh/base/a.toml", "a\n");
    work.write("a.toml", "b\n");
    workcopy_testing::serve_draft_change_set(server, 8);
    options.working_dir = dir;
  }

  // The submit after the failed one: it sends the kept create again,
  // records the change set that create made, and goes on with it; the
  // server has seen one create, sent twice.
  void next_submit_records_the_one_change_set() {
    const RunResult next = home.run(server, submit, options).result;
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, "CS-1: 1 file(s)\n");
    EXPECT_EQ(next.out,
              "CS-1: validating, operation op-1; submit again to submit\n" + server.url() + "/change-sets/1\n");
    EXPECT_EQ(read_file(dir / ".quillmesh/base.json"),
              "{\n  \"revision\": 8,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 1,\n"
              "    \"state\": \"draft\"\n  }\n}\n");
    EXPECT_FALSE(fs::exists(dir / ".quillmesh/submit.json"));

    std::vector<Json> creates;
    for (const Json& request : server.requests()) {
      if (request["method"] == "POST" && request["path"] == "/api/v1/change-sets") creates.push_back(request);
    }
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[0]["body"], R"({"base_revision":8,"changes":[{"content":"b\n","path":"a.toml"}],)"
                                  R"("external_ref":null,"title":"Change a"})");
    EXPECT_EQ(creates[1]["body"], creates[0]["body"]);
    EXPECT_NE(TestServer::header(creates[0], "idempotency-key"), "");
    EXPECT_EQ(TestServer::header(creates[1], "idempotency-key"), TestServer::header(creates[0], "idempotency-key"));
  }

  ProgramHome home;
  TempDir work;
  TestServer server;
  const fs::path dir = work.path();
  RunOptions options = home.options(server);
  const std::vector<std::string> submit = {"--no-wait", "changeset", "submit", "-m", "Change a"};
  const Json made = reply(201, Json{{"state", "draft"}});
};

TEST(SubmitKilledProgram, TheNextSubmitMakesNoSecondChangeSet) {
  SubmitProgram p;
  p.server.route("POST", "/api/v1/change-sets",
                 {held(one_per_key(p.made), p.work.path() / "never"), one_per_key(p.made)});

  BackgroundRun killed = p.home.start(p.server, p.submit, p.options);
  ASSERT_TRUE(p.server.wait_for_request("POST", "/api/v1/change-sets"));
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
  EXPECT_TRUE(fs::exists(p.dir / ".quillmesh/submit.json"));
  EXPECT_EQ(read_file(p.dir / ".quillmesh/base.json"), "{\"revision\": 8}");

  p.next_submit_records_the_one_change_set();
}

// A gateway's 502 does not say that nothing was made: the run fails with
// the create kept, and says so under the server's error.
TEST(SubmitKilledProgram, AGatewayErrorKeepsTheCreate) {
  SubmitProgram p;
  p.server.route("POST", "/api/v1/change-sets",
                 {one_per_key(reply(502, Json{{"title", "Bad Gateway"}})), one_per_key(p.made)});

  const RunResult failed = p.home.run(p.server, p.submit, p.options).result;
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "error: 502 Bad Gateway\nthe create is kept in " + (p.dir / ".quillmesh/submit.json").string() +
                            ": the next `quillctl changeset submit` sends it again, so that the server makes no "
                            "second change set\n");
  EXPECT_TRUE(fs::exists(p.dir / ".quillmesh/submit.json"));
  EXPECT_EQ(read_file(p.dir / ".quillmesh/base.json"), "{\"revision\": 8}");

  p.next_submit_records_the_one_change_set();
}

}  // namespace
}  // namespace qm::commands
