/*
 * Tests quillctl rollout through kRolloutCommand in a TestContext with a scripted transport. The
 * tests check the requests sent, their bodies, the stdout and stderr text, and the exit statuses.
 * The wait test also checks the sleeper's recorded waits, so polling is exercised without real
 * delays. rollout_progress_line and rollout_path are tested directly, and parse failures are
 * classified by their CliParseError kind.
 */
#include "commands/fleet/rollout_command.h"

#include <chrono>

#include "commands/testing/command_runs.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::body_json;
using testing::json;
using testing::parse_error;
using testing::run_error;
using testing::run_words;
using testing::TestContext;

TEST(RolloutCommand, List) {
  struct Case {
    std::vector<std::string> args;
    std::string request;
  };
  // list appends limit=1000 after any state, omits state when it is not given, and form-encodes a
  // space in the state as "+".
  const std::vector<Case> cases = {
      {{"rollout", "list"}, "/api/v1/rollouts?limit=1000"},
      {{"rollout", "list", "--state", "running"}, "/api/v1/rollouts?state=running&limit=1000"},
      {{"rollout", "list", "--state", "on hold"}, "/api/v1/rollouts?state=on+hold&limit=1000"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Get, c.request, 200, json(R"({"items":[]})"));
    EXPECT_EQ(run_words(kRolloutCommand, c.args, t.ctx), 0);
    EXPECT_EQ(t.transport->request_lines(), std::vector<std::string>{"GET " + c.request});
    EXPECT_EQ(t.out->text, "ROLLOUT  AGENT KIND  STATE  REVISIONS  STAGE  CREATED\n");
  }
  TestContext t;
  // current_stage 1 names the second stage, "wide". created_at loses its fractional seconds, a
  // null next_cursor stops paging after one request, and the revisions column uses a UTF-8 arrow.
  t.transport->reply_json(HttpMethod::Get, "/api/v1/rollouts?limit=1000", 200, json(R"({"items":[
      {"number":4,"agent_kind":"vector","state":"running","from_revision":11,"to_revision":12,"current_stage":1,
       "stages":[{"name":"canary"},{"name":"wide"}],"created_at":"2024-05-01T10:00:00.123Z"}],"next_cursor":null})"));
  EXPECT_EQ(run_words(kRolloutCommand, {"rollout", "list"}, t.ctx), 0);
  EXPECT_EQ(t.out->text,
            "ROLLOUT  AGENT KIND  STATE    REVISIONS  STAGE  CREATED\n"
            "RO-4     vector      running  r11 \xE2\x86\x92 r12  wide   2024-05-01T10:00:00Z\n");
}

TEST(RolloutCommand, ShowAndActions) {
  TestContext show;
  show.transport->reply_json(HttpMethod::Get, "/api/v1/rollouts/RO-4", 200,
                             json(R"({"number":4,"agent_kind":"vector","state":"halted","halt_reason":"errors up",
                                      "from_revision":1,"to_revision":2,"change_sets":[4,7],"stages":[]})"));
  EXPECT_EQ(run_words(kRolloutCommand, {"rollout", "show", "RO-4"}, show.ctx), 0);
  // halt_reason follows the state, change sets become CS-n joined by commas, and an absent policy
  // or creation field prints "-".
  EXPECT_EQ(show.out->text,
            "rollout:     RO-4 vector\n"
            "state:       halted: errors up\n"
            "revisions:   r1 \xE2\x86\x92 r2\n"
            "change sets: CS-4, CS-7\n"
            "policy:      -\n"
            "created:     - by -\n");

  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::string body;
  };
  // RO is passed as typed ("4" stays "4") and encoded as one segment; an empty --reason is sent as
  // "" rather than null.
  const std::vector<Case> cases = {
      {{"rollout", "pause", "RO-4"}, "/api/v1/rollouts/RO-4/pause", R"({"reason":null})"},
      {{"rollout", "resume", "RO-4", "--reason", "fixed"}, "/api/v1/rollouts/RO-4/resume", R"({"reason":"fixed"})"},
      {{"rollout", "advance", "4"}, "/api/v1/rollouts/4/advance", R"({"reason":null})"},
      {{"rollout", "abort", "a/b c"}, "/api/v1/rollouts/a%2Fb%20c/abort", R"({"reason":null})"},
      {{"rollout", "approve", "RO-4", "--reason", ""}, "/api/v1/rollouts/RO-4/approve", R"({"reason":""})"},
      {{"rollout", "start-stage", "RO-4"}, "/api/v1/rollouts/RO-4/start-stage", R"({"reason":null})"},
  };
  for (const Case& c : cases) {
    TestContext t;
    t.transport->reply_json(HttpMethod::Post, c.path, 200, json(R"({"number":4,"state":"paused"})"));
    EXPECT_EQ(run_words(kRolloutCommand, c.args, t.ctx), 0);
    ASSERT_EQ(t.transport->request_lines(), std::vector<std::string>{"POST " + c.path});
    EXPECT_EQ(*t.transport->requests()[0].body, c.body);
    EXPECT_EQ(t.out->text, "RO-4: paused\n");
  }
  TestContext j;
  j.ctx.json = true;
  j.transport->reply_json(HttpMethod::Post, "/api/v1/rollouts/RO-4/pause", 200,
                          json(R"({"number":4,"state":"paused"})"));
  EXPECT_EQ(run_words(kRolloutCommand, {"rollout", "pause", "RO-4"}, j.ctx), 0);
  // JSON mode prints the action's reply pretty instead of "RO-4: paused".
  EXPECT_EQ(j.out->text, "{\n  \"number\": 4,\n  \"state\": \"paused\"\n}\n");
}

TEST(RolloutCommand, StartToTheLatestOrAGivenRevision) {
  const Json started = json(R"({"number":5,"agent_kind":"vector","from_revision":11,"to_revision":12})");
  TestContext latest;
  latest.transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, json(R"({"revision":12})"));
  latest.transport->reply_json(HttpMethod::Post, "/api/v1/rollouts", 201, started);
  // Without --to, the GET for the latest revision comes first, and its value 12 becomes
  // to_revision.
  EXPECT_EQ(run_words(kRolloutCommand, {"rollout", "start", "vector"}, latest.ctx), 0);
  EXPECT_EQ(latest.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/spec/revisions/latest", "POST /api/v1/rollouts"}));
  EXPECT_EQ(*latest.transport->requests()[1].body, R"({"agent_kind":"vector","policy":null,"to_revision":12})");
  EXPECT_EQ(latest.out->text, "started RO-5 (vector) r11 \xE2\x86\x92 r12\n");

  TestContext given;
  given.transport->reply_json(HttpMethod::Post, "/api/v1/rollouts", 201, started);
  // A negative --to is accepted and skips the revision lookup.
  EXPECT_EQ(
      run_words(kRolloutCommand, {"rollout", "start", "elastic-agent", "--to", "-3", "--policy", "slow"}, given.ctx),
      0);
  EXPECT_EQ(given.transport->request_lines(), std::vector<std::string>{"POST /api/v1/rollouts"});
  EXPECT_EQ(*given.transport->requests()[0].body, R"({"agent_kind":"elastic-agent","policy":"slow","to_revision":-3})");

  // A float, a missing member and a numeric string all fail after the GET alone, quoting the
  // reply.
  for (std::string reply : {R"({"revision":1.5})", R"({})", R"({"revision":"12"})"}) {
    TestContext none;
    none.transport->reply_json(HttpMethod::Get, "/api/v1/spec/revisions/latest", 200, json(reply));
    EXPECT_EQ(run_error(kRolloutCommand, {"rollout", "start", "telegraf"}, none.ctx),
              "no revision in " + core::to_compact_json(json(reply)));
    EXPECT_EQ(none.transport->requests().size(), 1u);
  }
}

TEST(RolloutCommand, WaitPollsUntilTheRolloutEnds) {
  const std::string path = "/api/v1/rollouts/RO-4";
  auto stage_at = [](int applied, const char* state) {
    return Json{
        {"number", 4},
        {"state", state},
        {"current_stage", 0},
        {"stages", Json::array({Json{
                       {"name", "canary"}, {"state", "baking"}, {"agents_applied", applied}, {"agents_total", 10}}})}};
  };
  TestContext t;
  t.ctx.poll_interval = std::chrono::milliseconds(2000);
  // There are five replies, and the second repeats the first, so stderr gets four lines for five
  // polls; the paused line differs only in the rollout state.
  t.transport->reply_json(HttpMethod::Get, path, 200, stage_at(1, "running"));
  t.transport->reply_json(HttpMethod::Get, path, 200, stage_at(1, "running"));
  t.transport->reply_json(HttpMethod::Get, path, 200, stage_at(3, "running"));
  t.transport->reply_json(HttpMethod::Get, path, 200, stage_at(3, "paused"));
  t.transport->reply_json(HttpMethod::Get, path, 200, json(R"({"number":4,"state":"completed","stages":[]})"));
  EXPECT_EQ(run_words(kRolloutCommand, {"rollout", "wait", "RO-4"}, t.ctx), 0);
  EXPECT_EQ(t.err->text,
            "RO-4 running: stage canary baking 1/10\n"
            "RO-4 running: stage canary baking 3/10\n"
            "RO-4 paused: stage canary baking 3/10\n"
            "RO-4 completed\n");
  EXPECT_EQ(t.transport->requests().size(), 5u);
  // There is one 2000 ms sleep after each of the four non-terminal polls and none after the
  // completed one.
  EXPECT_EQ(t.sleeper.waits, std::vector<std::chrono::milliseconds>(4, std::chrono::milliseconds(2000)));
  // stdout holds the final show output; with no agent_kind, the rollout line ends in "-".
  EXPECT_EQ(t.out->text.substr(0, 22), "rollout:     RO-4 -\nst");

  // Halted and aborted end on the first poll with status 3, print the progress line, and never
  // sleep.
  for (const char* state : {"halted", "aborted"}) {
    for (bool json_mode : {false, true}) {
      TestContext ended;
      ended.ctx.json = json_mode;
      Json reply{{"number", 4}, {"state", state}};
      ended.transport->reply_json(HttpMethod::Get, path, 200, reply);
      EXPECT_EQ(run_words(kRolloutCommand, {"rollout", "wait", "RO-4"}, ended.ctx), 3) << state;
      EXPECT_EQ(ended.err->text, std::string("RO-4 ") + state + "\n");
      EXPECT_TRUE(ended.sleeper.waits.empty());
      if (json_mode) {
        // JSON mode prints the final rollout unchanged.
        EXPECT_EQ(json(ended.out->text), reply);
      }
    }
  }

  // Other states, also "Completed", keep it polling; a failed poll ends it.
  TestContext failing;
  // The 404 on the second poll throws core::ApiError before anything reaches stdout.
  failing.transport->reply_json(HttpMethod::Get, path, 200, json(R"({"number":4,"state":"Completed"})"));
  failing.transport->reply_json(HttpMethod::Get, path, 404, json(R"({"title":"gone"})"));
  EXPECT_THROW(run_words(kRolloutCommand, {"rollout", "wait", "RO-4"}, failing.ctx), core::ApiError);
  EXPECT_EQ(failing.transport->requests().size(), 2u);
  EXPECT_EQ(failing.out->text, "");
}

TEST(RolloutCommand, ProgressLines) {
  // Index 2 of two stages, -1, and 0.0 (not an integer) all fall back to the short form.
  EXPECT_EQ(rollout_progress_line(json(R"({"number":1,"state":"running","current_stage":2,"stages":[{},{}]})")),
            "RO-1 running");
  EXPECT_EQ(rollout_progress_line(json(R"({"number":1,"state":"running","current_stage":-1,"stages":[{}]})")),
            "RO-1 running");
  EXPECT_EQ(rollout_progress_line(json(R"({"number":1,"state":"running","current_stage":0.0,"stages":[{}]})")),
            "RO-1 running");
  // With no number, state 7 and a fractional count, the line shows "null" for the number, an empty
  // state, "-" for the missing stage fields, and 0 for each count.
  EXPECT_EQ(rollout_progress_line(json(R"({"state":7,"current_stage":0,"stages":[{"agents_applied":1.5}]})")),
            "RO-null : stage - - 0/0");
  EXPECT_EQ(rollout_path("a b"), "/api/v1/rollouts/a%20b");
}

TEST(RolloutCommand, ParseErrors) {
  // In order: show and start without their positional, a kind in the wrong case, a non-integer
  // --to, 9223372036854775808 (one past the int64 maximum), pause without RO, an extra positional
  // for wait, and a repeated --state.
  const std::vector<std::vector<std::string>> lines = {
      {"rollout", "show"},
      {"rollout", "start"},
      {"rollout", "start", "Vector"},
      {"rollout", "start", "vector", "--to", "12.0"},
      {"rollout", "start", "vector", "--to", "9223372036854775808"},
      {"rollout", "pause"},
      {"rollout", "wait", "a", "b"},
      {"rollout", "list", "--state", "a", "--state", "b"},
  };
  for (const auto& args : lines) {
    EXPECT_EQ(parse_error(kRolloutCommand, args).kind(), CliParseError::Kind::Invalid)
        << ::testing::PrintToString(args);
  }
  // A bare "rollout" asks for help rather than failing as invalid.
  EXPECT_EQ(parse_error(kRolloutCommand, {"rollout"}).kind(), CliParseError::Kind::HelpOnBare);
}

}  // namespace
}  // namespace qm::commands
