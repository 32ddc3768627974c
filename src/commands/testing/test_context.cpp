/*
 * Builds the test context with its fakes wired into ctx by address, so tests can script or inspect
 * them.
 */
#include "commands/testing/test_context.h"

namespace qm::commands::testing {

TestContext::TestContext(std::shared_ptr<FakeTransport> fake, std::string stdin_text) : transport(std::move(fake)) {
  auto out_writer = std::make_unique<StringWriter>();
  auto err_writer = std::make_unique<StringWriter>();
  out = out_writer.get();
  err = err_writer.get();
  ctx.working_dir = ".";
  ctx.cache_dir = ".cache/quillctl";
  ctx.transport = transport;
  ctx.out = std::move(out_writer);
  ctx.err = std::move(err_writer);
  ctx.in = std::make_unique<StringReader>(std::move(stdin_text));
  // These pointers point into this TestContext, so ctx must not outlive it.
  ctx.system.sleeper = &sleeper;
  ctx.system.clock = &clock;
  ctx.system.env = &env;
  ctx.system.terminal = &terminal;
}

}  // namespace qm::commands::testing
