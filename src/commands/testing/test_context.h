#pragma once
// The test kit of every command family: a command context over a scripted
// transport, string streams, a sleeper that only records, an in-memory
// environment and terminal, plus the fakes it is made of.
#include <memory>
#include <string>

#include "api/testing/fake_transport.h"
#include "commands/framework/context.h"
#include "platform/testing/fakes.h"

namespace qm::commands::testing {

using api::testing::FakeTransport;
using platform::testing::borrow;
using platform::testing::FakeClock;
using platform::testing::FakeEnvironment;
using platform::testing::FakeSleeper;
using platform::testing::FakeTerminal;
using platform::testing::read_file;
using platform::testing::StringReader;
using platform::testing::StringWriter;
using platform::testing::TempDir;

// A context over a FakeTransport and string streams; the writers stay
// reachable through `out` and `err`, the waits through `sleeper`. Files go
// to the real file system (tests give a TempDir as the working directory)
// unless a test points `ctx.system.files` elsewhere.
struct TestContext {
  explicit TestContext(std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>(),
                       std::string stdin_text = {});
  std::shared_ptr<FakeTransport> transport;
  FakeSleeper sleeper;
  FakeClock clock;
  FakeEnvironment env;
  FakeTerminal terminal;
  StringWriter* out;
  StringWriter* err;
  CommandContext ctx;
};

}  // namespace qm::commands::testing
