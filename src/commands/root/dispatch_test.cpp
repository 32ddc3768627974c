/*
 * Checks that run_command refuses login and context with a usage error, writing nothing to either
 * stream and sending no request.
 */
#include "commands/root/dispatch.h"

#include <gtest/gtest.h>

#include "commands/testing/test_context.h"
#include "core/error.h"

namespace qm::commands {
namespace {

TEST(RunCommand, RefusesTheCommandsOfTheMainItself) {
  for (std::string name : {"login", "context"}) {
    testing::TestContext t;
    try {
      // Each command is built directly, without parsing.
      run_command(name == "login" ? Commands{name, LoginArgs{}} : Commands{name, ContextCommand{}}, t.ctx);
      FAIL();
    } catch (const core::UsageError& error) {
      EXPECT_EQ(error.chain(), "login and context are commands of quillctl itself");
    }
    EXPECT_EQ(t.out->text, "");
    EXPECT_EQ(t.err->text, "");
    EXPECT_TRUE(t.transport->requests().empty());
  }
}

}  // namespace
}  // namespace qm::commands
