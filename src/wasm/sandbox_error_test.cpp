/*
 * Checks each SandboxError factory's displayed text and kind, how a Cache error splits into
 * message and cause, the debug form of several variants, and the compact duration text that
 * Timeout uses. Each case table runs in one loop. The case name or duration count is streamed into
 * the failure, so a broken row names itself.
 */
#include "wasm/sandbox_error.h"

#include <gtest/gtest.h>

namespace qm::wasm {
namespace {

using namespace std::chrono_literals;

// A module id whose bytes are 0, 1, ..., 31. Its hex form is the predictable 64 digits
// 000102...1f, so a wrong byte order or letter case in the NotLoaded text shows at once.
ModuleId id_of_bytes_0_to_31() {
  ModuleId id;
  for (std::size_t i = 0; i < id.bytes.size(); ++i) id.bytes[i] = static_cast<std::uint8_t>(i);
  return id;
}

// One row per Kind, each checked through what() and kind(). The empty-stderr Exit row shows that
// the colon and space stay even with nothing after them.
TEST(SandboxError, DisplayedTexts) {
  struct Case {
    const char* name;
    SandboxError error;
    std::string text;
    SandboxError::Kind kind;
  };
  const Case cases[] = {
      {"compile", SandboxError::compile("magic header not detected"), "compiling the module: magic header not detected",
       SandboxError::Kind::Compile},
      {"not loaded", SandboxError::not_loaded(id_of_bytes_0_to_31()),
       "module 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f is not loaded",
       SandboxError::Kind::NotLoaded},
      {"instantiate", SandboxError::instantiate("unknown import"), "instantiating the module: unknown import",
       SandboxError::Kind::Instantiate},
      {"timeout of 5 s", SandboxError::timeout(5s), "the module ran longer than 5s", SandboxError::Kind::Timeout},
      {"out of fuel", SandboxError::out_of_fuel(), "the module ran out of fuel", SandboxError::Kind::OutOfFuel},
      {"exit with empty stderr ends in a colon and a space", SandboxError::exit(2, ""),
       "the module exited with code 2: ", SandboxError::Kind::Exit},
      {"exit with stderr", SandboxError::exit(-1, "bad input\n"), "the module exited with code -1: bad input\n",
       SandboxError::Kind::Exit},
      {"trap", SandboxError::trap("wasm trap: unreachable", "panicked"),
       "the module trapped: wasm trap: unreachable; stderr: panicked", SandboxError::Kind::Trap},
      {"invalid request", SandboxError::invalid_request("request larger than 10 bytes"),
       "invalid request: request larger than 10 bytes", SandboxError::Kind::InvalidRequest},
      {"rejected shows the message alone", SandboxError::rejected("unknown parser foo"), "unknown parser foo",
       SandboxError::Kind::Rejected},
      {"response", SandboxError::response("no results"), "invalid module response: no results",
       SandboxError::Kind::Response},
      {"cache", SandboxError::cache("/c/wasm/compiled/tmp7-0", "Permission denied (os error 13)"),
       "module cache /c/wasm/compiled/tmp7-0: Permission denied (os error 13)", SandboxError::Kind::Cache},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(c.error.what()), c.text) << c.name;
    EXPECT_EQ(c.error.kind(), c.kind) << c.name;
  }
}

// For a Cache error, what() reads "module cache {path}: {I/O error}", but message() is only the
// part before the colon. The I/O error sits alone in causes(), while an Exit error carries no
// cause at all.
TEST(SandboxError, CacheHasItsIoErrorAsCause) {
  SandboxError error = SandboxError::cache("/x", "No space left on device (os error 28)");
  EXPECT_EQ(error.message(), "module cache /x");
  EXPECT_EQ(error.causes(), std::vector<std::string>{"No space left on device (os error 28)"});
  EXPECT_TRUE(SandboxError::exit(1, "x").causes().empty());
}

// Strings in a debug form are quoted even when empty. Timeout shows its limit in compact form
// (1500ms as 1.5s), and NotLoaded nests the id's own ModuleId form.
TEST(SandboxError, DebugForms) {
  EXPECT_EQ(SandboxError::exit(3, "x").debug_form(), "Exit { code: 3, stderr: \"x\" }");
  EXPECT_EQ(SandboxError::trap("m", "").debug_form(), "Trap { message: \"m\", stderr: \"\" }");
  EXPECT_EQ(SandboxError::cache("/a", "e").debug_form(), "Cache { path: \"/a\", source: \"e\" }");
  EXPECT_EQ(SandboxError::timeout(1500ms).debug_form(), "Timeout(1.5s)");
  EXPECT_EQ(SandboxError::out_of_fuel().debug_form(), "OutOfFuel");
  EXPECT_EQ(SandboxError::rejected("no").debug_form(), "Rejected(\"no\")");
  EXPECT_EQ(SandboxError::not_loaded(id_of_bytes_0_to_31()).debug_form(),
            "NotLoaded(ModuleId(000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f))");
}

// The expected texts use the largest unit holding at least one whole unit and only the fraction
// digits needed. So 1500us is 1.5ms, 61s stays in seconds with no minutes, and 1000000001ns keeps
// all nine decimals.
TEST(SandboxError, CompactDurations) {
  struct Case {
    std::chrono::nanoseconds duration;
    const char* text;
  };
  const Case cases[] = {
      {5s, "5s"},     {1500ms, "1.5s"}, {250ms, "250ms"}, {50ms, "50ms"}, {1500us, "1.5ms"},
      {20us, "20µs"}, {7ns, "7ns"},     {0ns, "0ns"},     {61s, "61s"},   {1000000001ns, "1.000000001s"},
  };
  for (const Case& c : cases) EXPECT_EQ(compact_duration(c.duration), c.text) << c.duration.count();
}

}  // namespace
}  // namespace qm::wasm
