// vector-vrl in-process: the scripted test module (its command is the
// program's first line, its reply the rest of the program), run in the
// real sandbox.
#include "commands/tools/vector_vrl_command.h"

#include <gtest/gtest.h>

#include "commands/testing/command_runs.h"
#include "wasm/sandbox_error.h"
#include "wasm/testing/test_modules.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::Outcome;
using testing::TempDir;
using testing::TestContext;

// Each case gives a file's text and the events read_events must return, compared as one JSON
// array. The path only matters for errors.
TEST(VectorVrlEvents, FileForms) {
  struct Case {
    const char* name;
    const char* text;
    Json events;
  };
  const Case cases[] = {
      {"an array of three objects", R"([{"a":1},{"b":2},{"c":3}])", Json::parse(R"([{"a":1},{"b":2},{"c":3}])")},
      {"one object", R"({"a":1})", Json::parse(R"([{"a":1}])")},
      {"one string", R"("text")", Json::parse(R"(["text"])")},
      {"two lines", "{\"a\":1}\n{\"b\":2}\n", Json::parse(R"([{"a":1},{"b":2}])")},
      {"an array on a line is one event", "[1,2]\n{\"b\":2}", Json::parse(R"([[1,2],{"b":2}])")},
      {"carriage returns and no final line feed", "{\"a\":1}\r\n\r\n  \n{\"b\":2}",
       Json::parse(R"([{"a":1},{"b":2}])")},
      {"empty file", "", Json::array()},
      {"blank lines only", "\n  \n\t\n", Json::array()},
  };
  for (const Case& c : cases) EXPECT_EQ(Json(read_events(c.text, "e.json")), c.events) << c.name;
}

TEST(VectorVrlEvents, BadLineNamesItsNumber) {
  try {
    read_events("{\"a\":1}\n\n{oops\n", "/w/e.json");
    FAIL() << "no error";
  } catch (const core::UsageError& error) {
    EXPECT_TRUE(error.message().starts_with("/w/e.json:3: ")) << error.message();
  }
}

// The results cover four shapes: output only, dropped with an error, output with an error, and
// neither. The last prints nothing but still counts, giving 4 events and 2 errors.
TEST(VectorVrlText, Renders) {
  core::VrlResponse response;
  response.vector_version = "0.40.0";
  response.vrl_version = "0.20.0";
  response.compiled = true;
  response.diagnostics_text = "\x1b[1mwarning[620]\x1b[0m: x";
  response.results = {
      core::VrlResult{Json(1), Json::parse(R"({"b":1,"a":"x"})"), false, std::nullopt},
      core::VrlResult{Json(2), std::nullopt, true, "aborted \x1b[1m"},
      core::VrlResult{Json(3), Json("y"), false, "e"},
      core::VrlResult{Json(4), std::nullopt, false, std::nullopt},
  };
  // Escape characters show as \x1b text, and the output's keys come out sorted by the compact
  // JSON. The diagnostics run straight into the first output with no line feed between them.
  EXPECT_EQ(render_vector_vrl(response),
            "\\x1b[1mwarning[620]\\x1b[0m: x{\"a\":\"x\",\"b\":1}\n"
            "# dropped (abort)\n# error: aborted \\x1b[1m\n"
            "\"y\"\n# error: e\n"
            "# vector 0.40.0 (vrl 0.20.0): 4 event(s), 2 error(s)\n");
  // An event is outside text: what JSON leaves in its strings shows escaped.
  response.diagnostics_text.clear();
  response.results = {core::VrlResult{Json(1), Json{{"a", "\x7f\xc2\x9b"}}, false, std::nullopt}};
  EXPECT_EQ(render_vector_vrl(response),
            "{\"a\":\"\\u007f\\u009b\"}\n# vector 0.40.0 (vrl 0.20.0): 1 event(s), 0 error(s)\n");
  response.results.clear();
  // With no results, only the account line remains.
  EXPECT_EQ(render_vector_vrl(response), "# vector 0.40.0 (vrl 0.20.0): 0 event(s), 0 error(s)\n");
}

// Each test gets a temporary working and cache directory, a catalog reply that serves the scripted
// test module for Vector 0.40.0, and an events file of two JSON lines.
class VectorVrl : public ::testing::Test {
 protected:
  VectorVrl() {
    t.ctx.working_dir = dir.path();
    t.ctx.cache_dir = dir.path() / "cache";
    t.transport->reply(HttpMethod::Get, "/api/v1/catalog/vector/0.40.0/wasm/vrl", 200,
                       wasm::testing::test_module("scripted"));
    dir.write("events.json", "{\"b\":1,\"a\":2}\n\"second\"\n");
  }
  // Writes the program and runs the command directly with version 0.40.0 and the one events file.
  // The scripted module acts on the program's first line.
  int run(const std::string& program) {
    dir.write("program.vrl", program);
    VectorVrlArgs args;
    args.version = "0.40.0";
    args.program = "program.vrl";
    args.events = {"events.json"};
    return run_vector_vrl(std::move(args), t.ctx);
  }
  TempDir dir;
  TestContext t;
};

// The reply decides the results: it lists one result although the file holds two events, so the
// account says 1 event.
TEST_F(VectorVrl, AllEventsTransformed) {
  EXPECT_EQ(run(R"(reply
{"abi":1,"vector_version":"0.40.0","vrl_version":"0.20.0","compiled":true,
 "results":[{"event":{"a":2},"output":{"a":2,"z":true},"dropped":false}]})"),
            0);
  EXPECT_EQ(t.out->text, "{\"a\":2,\"z\":true}\n# vector 0.40.0 (vrl 0.20.0): 1 event(s), 0 error(s)\n");
}

// A response with compiled false gives status 3 in both text and JSON mode. The JSON output also
// carries the diagnostics and results members, empty, although the reply left them out.
TEST_F(VectorVrl, NotCompiledIsStatusThreeInBothModes) {
  const std::string program = R"(reply
{"abi":7,"vector_version":"0.40.0","vrl_version":"0.20.0","compiled":false,"diagnostics_text":"error[100]: bad\n"})";
  EXPECT_EQ(run(program), 3);
  EXPECT_EQ(t.out->text, "error[100]: bad\n# vector 0.40.0 (vrl 0.20.0): 0 event(s), 0 error(s)\n");
  t.out->text.clear();
  t.ctx.json = true;
  EXPECT_EQ(run(program), 3);
  EXPECT_EQ(Json::parse(t.out->text), Json::parse(R"({"abi":7,"vector_version":"0.40.0","vrl_version":"0.20.0",
      "compiled":false,"diagnostics":[],"diagnostics_text":"error[100]: bad\n","results":[]})"));
}

// The "stdin" command makes the module fail with the request it received as its error text, which
// exposes that request. The events are in file order with their keys sorted, and default_time is
// present even though no time was given.
TEST_F(VectorVrl, RequestHoldsTheEventsInOrder) {
  try {
    run("stdin");
    FAIL() << "no error";
  } catch (const wasm::SandboxError& error) {
    EXPECT_EQ(error.stderr_text(), R"({"abi":1,"program":"stdin","events":[{"a":2,"b":1},"second"],)"
                                   R"("default_time":"1970-01-01T00:00:00Z"})");
  }
}

// The values of the command line, read by the command's row, reach the
// module's request: every events file in order, the time and the timezone.
TEST_F(VectorVrl, CommandLineValuesReachTheRequest) {
  dir.write("program.vrl", "stdin");
  dir.write("more.json", "[3]");
  const Outcome outcome =
      testing::run_outcome(kVectorVrlCommand,
                           {"vector-vrl", "--version", "0.40.0", "--program", "program.vrl", "--time",
                            "2024-05-01T12:00:00Z", "--timezone", "Europe/Paris", "events.json", "more.json"},
                           t);
  // Through the command row, the array in more.json spreads into its element 3, and the given time
  // and timezone appear in the request. The failing module's exit code 6 leads the error.
  EXPECT_EQ(outcome.error,
            R"(the module exited with code 6: {"abi":1,"program":"stdin","events":[{"a":2,"b":1},"second",3],)"
            R"("default_time":"2024-05-01T12:00:00Z","timezone":"Europe/Paris"})");
}

// A reply with an error member, a reply missing `compiled`, or an array each raise SandboxError.
// Its text is the module's message or the response parse error.
TEST_F(VectorVrl, ModuleErrors) {
  struct Case {
    const char* name;
    const char* reply;
    const char* error;
  };
  const Case cases[] = {
      {"module error", R"({"error":"engine failed","abi":1})", "engine failed"},
      {"missing compiled", R"({"abi":1,"vector_version":"v","vrl_version":"v"})",
       "invalid module response: missing field `compiled` at line 1 column 48"},
      {"an array", R"(["x"])", "x"},
  };
  for (const Case& c : cases) {
    try {
      run(std::string("reply\n") + c.reply);
      ADD_FAILURE() << c.name;
    } catch (const wasm::SandboxError& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace qm::commands
