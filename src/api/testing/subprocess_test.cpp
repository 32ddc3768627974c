#include "api/testing/subprocess.h"

#include <stdlib.h>

#include <gtest/gtest.h>

namespace qm::api::testing {
namespace {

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

}  // namespace
}  // namespace qm::api::testing
