#include "api/testing/subprocess.h"

#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "api/testing/test_server.h"
#include "core/json.h"
#include "platform/testing/fakes.h"

namespace qm::api::testing {
namespace {

namespace fs = std::filesystem;
using core::Json;

TEST(RunQuillctl, TheSanitizerOptionsOfTheTestsReachTheProgram) {
  ::setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
  ::setenv("UBSAN_OPTIONS", "print_stacktrace=1", 1);
  ::unsetenv("LSAN_OPTIONS");
  RunOptions options;
  options.env = {{"HOME", "/nonexistent"}, {"UBSAN_OPTIONS", "halt_on_error=1"}};
  RunOptions child = with_sanitizer_options(options);
  const std::map<std::string, std::string> expected = {
      {"ASAN_OPTIONS", "detect_leaks=1"}, {"HOME", "/nonexistent"}, {"UBSAN_OPTIONS", "halt_on_error=1"}};
  EXPECT_EQ(child.env, expected);

  // They reach a child's environment as given.
  RunResult env = run_process({"/usr/bin/env"}, child);
  EXPECT_EQ(env.status, 0);
  EXPECT_EQ(env.out, "ASAN_OPTIONS=detect_leaks=1\nHOME=/nonexistent\nUBSAN_OPTIONS=halt_on_error=1\n");
}

TEST(RunProcess, StandardInputHeldOpenOrFromAFile) {
  RunOptions held;
  held.stdin_text = "one line\n";
  held.keep_stdin_open = true;
  RunResult head = run_process({"/usr/bin/head", "-n", "1"}, held);
  EXPECT_EQ(head.out, "one line\n");
  EXPECT_FALSE(head.stdin_closed_by_guard);

  RunOptions zeros;
  zeros.stdin_file = "/dev/zero";
  RunResult bytes = run_process({"/usr/bin/head", "-c", "3"}, zeros);
  EXPECT_EQ(bytes.out, std::string(3, '\0'));
}

TEST(BackgroundRuns, WaitGivesWhatRunProcessGives) {
  RunOptions options;
  options.stdin_text = "in\n";
  BackgroundRun run({"/bin/sh", "-c", "cat; echo err >&2; exit 3"}, options);
  RunResult result = run.wait();
  EXPECT_TRUE(run.finished());
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "in\n");
  EXPECT_EQ(result.err, "err\n");

  RunResult again = run.wait();
  EXPECT_EQ(again.status, 3);
  EXPECT_EQ(again.out, "in\n");
  EXPECT_EQ(again.err, "err\n");
}

TEST(BackgroundRuns, AnAbandonedRunIsKilledAndReaped) {
  pid_t pid = -1;
  {
    // A destructor that only waited would hold this test for ten minutes.
    BackgroundRun run({"/usr/bin/sleep", "600"}, RunOptions{});
    pid = run.pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0);
  }
  errno = 0;
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// Two runs of the program at once: the first is held by a reply that waits
// for a file, the second is served meanwhile, then the first goes on.
TEST(BackgroundRuns, AHeldReplyWaitsForItsFileWhileAnotherRunIsServed) {
  ASSERT_TRUE(fs::exists(quillctl_path())) << quillctl_path() << ": build quillctl before these tests";
  TestServer server;
  ProgramHome home;
  platform::testing::TempDir bodies;
  const std::string hosts = "/api/v1/hosts?limit=1000";
  // The held reply's body is its release file: had the server sent it
  // before the file was there, the first run would have had no hosts.
  const fs::path release = bodies.path() / "first.json";
  server.route("GET", hosts,
               {held(file_reply(200, release, {{"content-type", "application/json"}}), release),
                reply(200, Json::parse(R"({"items":[{"name":"db-01","kind":"server"}]})"))});

  BackgroundRun first = home.start(server, {"hosts"});
  ASSERT_TRUE(server.wait_for_request("GET", hosts));

  ProgramRun second = home.run(server, {"hosts"});
  EXPECT_EQ(second.result.status, 0) << second.result.err;
  EXPECT_EQ(second.result.out,
            "NAME   KIND    OWNER  LAST SEEN  LABELS\n"
            "db-01  server  -      -          -\n");
  EXPECT_EQ(second.result.err, "");
  EXPECT_EQ(second.request_lines(), std::vector<std::string>{"GET " + hosts});
  EXPECT_FALSE(first.finished());

  // Written whole, then named: the server never reads half a body.
  fs::rename(bodies.write("first.json.tmp", R"({"items":[{"name":"web-01","kind":"server"}]})"), release);
  RunResult result = first.wait();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "NAME    KIND    OWNER  LAST SEEN  LABELS\n"
            "web-01  server  -      -          -\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace qm::api::testing
