// `changeset submit` run as a program and killed with -9 while the server
// holds the reply to its create: the next submit sends the kept request
// again, and the server, which makes one change set per idempotency key,
// ends with one.
#include <signal.h>

#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "api/testing/test_server.h"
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

TEST(SubmitKilledProgram, TheNextSubmitMakesNoSecondChangeSet) {
  ProgramHome home;
  TempDir work;
  TestServer server;
  const fs::path dir = work.path();
  work.write(".quillmesh/base.json", "{\"revision\": 8}");
  work.write(".quillmesh/base/a.toml", "a\n");
  work.write("a.toml", "b\n");
  const Json made = reply(201, Json{{"state", "draft"}});
  server.route("POST", "/api/v1/change-sets", {held(one_per_key(made), work.path() / "never"), one_per_key(made)});
  server.route("GET", "/api/v1/change-sets/cs-1",
               {reply(200, Json{{"id", "cs-1"},
                                {"number", 1},
                                {"state", "draft"},
                                {"base_revision", 8},
                                {"title", "Change a"},
                                {"files_changed", 1}})});
  server.route("GET", "/api/v1/change-sets/cs-1/files?include_content=false",
               {reply(200, Json{{"items", Json::array({Json{{"path", "a.toml"}}})}})});
  server.route("PATCH", "/api/v1/change-sets/cs-1/files", {reply(200, Json::object())});
  server.route("POST", "/api/v1/change-sets/cs-1/validate", {reply(202, Json{{"id", "op-1"}})});
  RunOptions options = home.options(server);
  options.working_dir = dir;
  const std::vector<std::string> submit = {"--no-wait", "changeset", "submit", "-m", "Change a"};

  BackgroundRun killed = home.start(server, submit, options);
  ASSERT_TRUE(server.wait_for_request("POST", "/api/v1/change-sets"));
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  EXPECT_EQ(killed.wait().status, 128 + SIGKILL);
  EXPECT_TRUE(fs::exists(dir / ".quillmesh/submit.json"));
  EXPECT_EQ(read_file(dir / ".quillmesh/base.json"), "{\"revision\": 8}");

  const RunResult next = home.run(server, submit, options).result;
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_EQ(next.err, "CS-1: 1 file(s)\n");
  EXPECT_EQ(next.out, "CS-1: validating, operation op-1; submit again to submit\n" + server.url() + "/change-sets/1\n");
  EXPECT_EQ(read_file(dir / ".quillmesh/base.json"),
            "{\n  \"revision\": 8,\n  \"change_set\": {\n    \"id\": \"cs-1\",\n    \"number\": 1,\n"
            "    \"state\": \"draft\"\n  }\n}\n");
  EXPECT_FALSE(fs::exists(dir / ".quillmesh/submit.json"));

  // The create went twice, as one request: one key, one body.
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

}  // namespace
}  // namespace qm::commands
