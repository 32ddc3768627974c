// Every way a sandboxed run ends, with the scripted test module
// (testdata/wasm/scripted.c) and a few WAT modules.
#include "wasm/run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/testing/fakes.h"
#include "wasm/sandbox_error.h"
#include "wasm/telegraf_protocol.h"
#include "wasm/testing/test_modules.h"

namespace qm::wasm {
namespace {

using namespace std::chrono_literals;
using testing::sandbox_error_of;
using testing::test_module;

// 2024-05-01T10:00:00.123456789Z
constexpr UnixTime kClock{1714557600, 123456789};

// A Telegraf request whose parser is the command and whose first sample
// holds the payload.
std::string request(const std::string& command, const std::string& payload = "") {
  // The parser field carries the scripted module's command name, and the payload goes
  // base64-encoded into a single sample.
  TelegrafParseRequest r;
  r.parser = command;
  r.samples = {{"sample", base64_encode(payload)}};
  return write_sample_request(r);
}

class SandboxRun : public ::testing::Test {
 protected:
  // Each call creates its own host from `config`, so runs in one test share no host state; the
  // module is passed as bytes through a string_view.
  std::string run(const std::string& command, const std::string& payload = "", const WasmHostConfig& config = {}) {
    std::unique_ptr<WasmHost> host = create_wasm_host(config);
    return run_module(*host, std::string_view(module_), request(command, payload), kClock);
  }
  SandboxError error_of(const std::string& command, WasmHostConfig config = {}) {
    // sandbox_error_of runs the lambda and hands back the SandboxError it throws.
    return sandbox_error_of([&] { run(command, "", config); });
  }
  const std::string module_ = test_module("scripted");
};

TEST_F(SandboxRun, ReplyAndExitZeroAreTheSame) {
  // A proc_exit(0) after writing gives the same output as a normal return from `_start`.
  EXPECT_EQ(run("reply", "{\"abi\":1}"), "{\"abi\":1}");
  EXPECT_EQ(run("reply-exit", "{\"abi\":1}"), "{\"abi\":1}");
}

TEST_F(SandboxRun, ExitWithCode) {
  SandboxError error = error_of("fail3");
  // The display appends the error output word for word, trailing newline included.
  EXPECT_EQ(std::string(error.what()), "the module exited with code 3: bad input\n");
  EXPECT_EQ(error.exit_code(), 3);
  EXPECT_EQ(error.stderr_text(), "bad input\n");
}

TEST_F(SandboxRun, TimeoutNamesTheConfiguredLimit) {
  WasmHostConfig config;
  config.timeout = 50ms;
  // The wall-clock bound only catches a deadline that never fires; 5 s is far above the 50 ms
  // timeout.
  const auto start = std::chrono::steady_clock::now();
  SandboxError error = error_of("loop", config);
  EXPECT_EQ(std::string(error.what()), "the module ran longer than 50ms");
  EXPECT_EQ(error.kind(), SandboxError::Kind::Timeout);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // Under one tick still allows one tick.
  config.timeout = 5ms;
  // 5 ms / 10 is 0 ticks in integer division, which run_module raises to 1; the message still
  // names the configured 5ms, not the tick count.
  EXPECT_EQ(std::string(error_of("loop", config).what()), "the module ran longer than 5ms");
}

TEST_F(SandboxRun, FuelWhenConfigured) {
  WasmHostConfig config;
  config.fuel = 100000;
  // With a fuel budget the endless loop ends on fuel rather than on the timeout, and the same
  // budget is still enough for a short reply.
  EXPECT_EQ(std::string(error_of("loop", config).what()), "the module ran out of fuel");
  EXPECT_EQ(run("reply", "{}", config), "{}");
}

TEST_F(SandboxRun, TrapCarriesTheErrorOutput) {
  SandboxError error = error_of("trap");
  EXPECT_EQ(error.kind(), SandboxError::Kind::Trap);
  EXPECT_TRUE(std::string(error.what()).starts_with("the module trapped: ")) << error.what();
  // The display ends in "; stderr: " because this command writes nothing to standard error; detail
  // holds only the runtime's text, which names the unreachable instruction.
  EXPECT_TRUE(std::string(error.what()).ends_with("; stderr: ")) << error.what();
  EXPECT_NE(error.detail().find("unreachable"), std::string::npos) << error.detail();
}

TEST_F(SandboxRun, FixedWallClockAndRandomBytes) {
  // The module prints the wall clock as seconds.nanos, so kClock reads back as
  // 1714557600.123456789. The random bytes come out as 00 through 07, and the second run prints
  // the same bytes.
  EXPECT_EQ(run("clock"), R"({"abi":1,"telegraf_version":"1714557600.123456789","results":[]})");
  EXPECT_EQ(run("random"), R"({"abi":1,"telegraf_version":"0001020304050607","results":[]})");
  // Twice the same in one process: nothing carries over between runs.
  EXPECT_EQ(run("random"), R"({"abi":1,"telegraf_version":"0001020304050607","results":[]})");
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  // An all-zero UnixTime gives a wall clock of zero, printed as 0.000000000.
  EXPECT_EQ(run_module(*host, std::string_view(module_), request("clock"), UnixTime{}),
            R"({"abi":1,"telegraf_version":"0.000000000","results":[]})");
}

TEST_F(SandboxRun, MonotonicClockIsTheHosts) {
  platform::testing::FakeMonotonicClock clock;
  clock.time = std::chrono::steady_clock::time_point(42s + 7ns);
  WasmHostConfig config;
  config.monotonic_clock = &clock;
  // The module reads 42 s + 7 ns as 42.000000007, so its monotonic clock is the configured fake
  // rather than the real steady clock.
  EXPECT_EQ(run("monotonic", "", config), R"({"abi":1,"telegraf_version":"42.000000007","results":[]})");
}

TEST_F(SandboxRun, MemoryLimit) {
  // A growth beyond the limit fails inside the module; it goes on.
  EXPECT_EQ(run("memory"), R"({"abi":1,"telegraf_version":"null","results":[]})");
  WasmHostConfig roomy;
  roomy.max_memory = 1ULL << 30;
  EXPECT_EQ(run("memory", "", roomy), R"({"abi":1,"telegraf_version":"ok","results":[]})");
  // A module that gives up then traps.
  EXPECT_EQ(error_of("memory-abort").kind(), SandboxError::Kind::Trap);
  // A start-up memory over the limit fails at instantiation: a trap too.
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  SandboxError big =
      sandbox_error_of([&] { run_module(*host, std::string_view(test_module("big_memory")), "{}", kClock); });
  EXPECT_EQ(big.kind(), SandboxError::Kind::Trap);
}

TEST_F(SandboxRun, TableGrowthStopsAtTheLimit) {
  // A growth beyond the limit answers -1 inside the module, which goes on
  // and writes the size its table reached.
  const std::string grower = test_module("table_grow");
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  // The module writes the size its table reached: 1000000 under the default limit, and 1000 once
  // max_table_elements is 1000.
  EXPECT_EQ(run_module(*host, std::string_view(grower), "", kClock), "1000000");
  WasmHostConfig small;
  small.max_table_elements = 1000;
  host = create_wasm_host(small);
  EXPECT_EQ(run_module(*host, std::string_view(grower), "", kClock), "1000");
}

TEST_F(SandboxRun, DeclaringMoreThanTheLimitsIsRefusedAtInstantiation) {
  struct Case {
    const char* module;
    const char* message;
  };
  // Each message is the runtime's text followed by the parenthesised limit that with_limit adds:
  // the default elements per table, the default 536870912 bytes per memory, 4 tables and 1 memory.
  const Case cases[] = {
      {"huge_table",
       "table minimum size of 10000000 elements exceeds table limits (at most 1000000 elements per table)"},
      {"big_memory", "memory minimum size of 9000 pages exceeds memory limits (at most 536870912 bytes per memory)"},
      {"too_many_tables", "resource limit exceeded: table count too high at 5 (at most 4 tables)"},
      {"two_memories", "resource limit exceeded: memory count too high at 2 (at most 1 memory)"},
  };
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  for (const Case& c : cases) {
    SandboxError error =
        sandbox_error_of([&] { run_module(*host, std::string_view(test_module(c.module)), "", kClock); });
    EXPECT_EQ(error.kind(), SandboxError::Kind::Trap) << c.module;
    // The error output is empty because the module never ran.
    EXPECT_EQ(std::string(error.what()), fmt::format("the module trapped: {}; stderr: ", c.message)) << c.module;
  }
}

TEST_F(SandboxRun, OutputCapacity) {
  WasmHostConfig config;
  config.max_output = 1024;
  SandboxError error = error_of("flood", config);
  EXPECT_EQ(error.exit_code(), 7);
  // The module exits with 7 after a write fails once the 1024-byte output capacity is full; its
  // own error text reports how much it wrote.
  EXPECT_EQ(error.stderr_text(), "wrote 1024 bytes, then -1: No space left on device\n");
}

TEST_F(SandboxRun, NothingOfTheMachineIsReachable) {
  // Opening a file fails with a capability error, argv holds only "module", and the environment is
  // empty.
  EXPECT_EQ(error_of("open").stderr_text(), "open: Capabilities insufficient\n");
  EXPECT_EQ(error_of("args").stderr_text(), "argv[0]=module env=0\n");
  // A sleep returns at once: the host never sleeps for a module.
  const auto start = std::chrono::steady_clock::now();
  // The sleep returns at once, so the whole run stays well under the 5 s bound.
  EXPECT_EQ(run("sleep", "{}"), "{}");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// This command copies standard input to standard error, so the error output must equal the request
// bytes exactly.
TEST_F(SandboxRun, RequestIsStandardInput) { EXPECT_EQ(error_of("stdin").stderr_text(), request("stdin")); }

TEST_F(SandboxRun, RequestSizeLimitComesFirst) {
  WasmHostConfig config;
  std::unique_ptr<WasmHost> host = create_wasm_host(config);
  const std::string exact = request("reply", "{}");
  config.max_request = exact.size();
  host = create_wasm_host(config);
  // A request of exactly max_request bytes runs normally.
  EXPECT_EQ(run_module(*host, std::string_view(module_), exact, kClock), "{}");
  config.max_request = exact.size() - 1;
  host = create_wasm_host(config);
  // A broken module is not even looked at.
  SandboxError error = sandbox_error_of([&] { run_module(*host, std::string_view("not a module"), exact, kClock); });
  EXPECT_EQ(std::string(error.what()),
            "invalid request: request larger than " + std::to_string(exact.size() - 1) + " bytes");
}

TEST_F(SandboxRun, EntryPointProblems) {
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  SandboxError no_start =
      sandbox_error_of([&] { run_module(*host, std::string_view(test_module("no_start")), "", kClock); });
  // A missing `_start` and one with parameters get run.cpp's own messages, with the Trap kind and
  // an empty error output.
  EXPECT_EQ(std::string(no_start.what()), "the module trapped: failed to find function export `_start`; stderr: ");
  SandboxError param =
      sandbox_error_of([&] { run_module(*host, std::string_view(test_module("start_with_param")), "", kClock); });
  EXPECT_EQ(std::string(param.what()),
            "the module trapped: the function export `_start` takes parameters or returns results; stderr: ");
  SandboxError no_memory =
      sandbox_error_of([&] { run_module(*host, std::string_view(test_module("no_memory")), "", kClock); });
  // A module with no exported memory also ends as a Trap, and its detail names the missing
  // `memory` export.
  EXPECT_EQ(no_memory.kind(), SandboxError::Kind::Trap);
  EXPECT_NE(no_memory.detail().find("the module exports no memory named `memory`"), std::string::npos)
      << no_memory.detail();
}

TEST_F(SandboxRun, RunsByIdOnceLoaded) {
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  // load_module returns an id that runs the module without its bytes; an id that was never loaded
  // gives NotLoaded.
  const ModuleId id = load_module(*host, module_);
  EXPECT_EQ(run_module(*host, id, request("reply", "ok"), kClock), "ok");
  SandboxError error = sandbox_error_of([&] { run_module(*host, module_id("other"), request("reply"), kClock); });
  EXPECT_EQ(error.kind(), SandboxError::Kind::NotLoaded);
}

TEST_F(SandboxRun, TelegrafResponseChecks) {
  struct Case {
    const char* name;
    const char* response;
    const char* error;  // nullptr: accepted
  };
  // The reply command writes its payload back, so each case hands run_telegraf_module a chosen
  // response. The abi-2 answer with an error is Rejected with the module's text and no prefix,
  // because `error` is checked before `abi`; an answer without results is still accepted.
  const Case cases[] = {
      {"valid", R"({"abi":1,"results":[]})", nullptr},
      {"no results is still read", R"({"abi":1})", nullptr},
      {"module error", R"({"abi":2,"error":"unknown parser foo"})", "unknown parser foo"},
      {"other abi", R"({"abi":2,"results":[]})", "invalid module response: module answered with abi 2"},
      {"not JSON", "oops", "invalid module response: expected value at line 1 column 1"},
  };
  std::unique_ptr<WasmHost> host = create_wasm_host(WasmHostConfig{});
  for (const Case& c : cases) {
    if (c.error == nullptr) {
      EXPECT_NO_THROW(run_telegraf_module(*host, std::string_view(module_), request("reply", c.response), kClock))
          << c.name;
    } else {
      SandboxError error = sandbox_error_of(
          [&] { run_telegraf_module(*host, std::string_view(module_), request("reply", c.response), kClock); });
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::wasm
