// telegraf-parse in-process: the scripted test module served by a scripted
// transport, run in the real sandbox. The module's command is the --parser
// value and its reply the first sample's bytes (testdata/wasm/scripted.c).
#include "commands/tools/telegraf_parse_command.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/testing/command_runs.h"
#include "commands/tools/tool_runners.h"
#include "platform/files.h"
#include "wasm/module_cache.h"
#include "wasm/sandbox_error.h"
#include "wasm/testing/test_modules.h"

namespace qm::commands {
namespace {

using api::HttpMethod;
using core::Json;
using testing::Outcome;
using testing::TempDir;
using testing::TestContext;

// The module request for version 1.30.0 and the default parsers module; every test has it answered
// with the scripted test module.
constexpr char kModulePath[] = "/api/v1/catalog/telegraf/1.30.0/wasm/parsers";

class TelegrafParse : public ::testing::Test {
 protected:
  // The working and cache folders both live in a fresh temp folder, so each test downloads the
  // module anew. The clock is fixed so that the default time in requests is known.
  TelegrafParse() {
    t.ctx.working_dir = dir.path();
    t.ctx.cache_dir = dir.path() / "cache";
    t.transport->reply(HttpMethod::Get, kModulePath, 200, wasm::testing::test_module("scripted"));
    dir.write("parser.toml", "json_query = \"a\"\n");
    // 2024-05-01T10:00:00.123456Z
    t.clock.time = std::chrono::system_clock::time_point(std::chrono::microseconds(1714557600123456));
  }
  // The version is always given, so no agent summary is requested; the config is the parser.toml
  // written in the constructor.
  TelegrafParseArgs args(const std::string& parser, std::vector<std::string> samples) {
    TelegrafParseArgs a;
    a.version = "1.30.0";
    a.parser = parser;
    a.config = "parser.toml";
    a.samples = std::move(samples);
    return a;
  }
  TempDir dir;
  TestContext t;
};

// Fed to the "reply" command as the module's answer. The first of its two samples has an integer
// and a float value for the same field and an escape sequence in a warning; the second has only an
// error.
const char kTwoSamples[] = R"({"abi":1,"telegraf_version":"1.30.0","results":[
  {"sample":"a.json","line_protocol":"cpu,host=a value=1i 1\ncpu,host=b value=1.5 2",
   "metrics":[{"name":"cpu","tags":{"host":"a"},"fields":{"value":1},"time":"1"},
              {"name":"cpu","tags":{"host":"b","zone":"z"},"fields":{"value":1.5,"ok":true},"time":"2"}],
   "warnings":["field \u001b[31mred"]},
  {"sample":"b.json","error":"parse error: \u001b[2J"}]})";

TEST_F(TelegrafParse, TextOutputAndStatus) {
  dir.write("a.json", kTwoSamples);
  // The status is 3 because the second sample has an error.
  EXPECT_EQ(run_telegraf_parse(args("reply", {"a.json"}), t.ctx), 3);
  // Escape characters show as \x1b in the warning and error lines. The tags are collected from
  // both metrics, and the field names are sorted.
  EXPECT_EQ(t.out->text,
            "# a.json\n"
            "cpu,host=a value=1i 1\ncpu,host=b value=1.5 2\n"
            "# warning: field \\x1b[31mred\n"
            "# b.json\n"
            "# error: parse error: \\x1b[2J\n"
            "# telegraf 1.30.0: 2 metric(s); tags: host,zone; fields: ok,value\n"
            "# type conflict: value is float,integer\n");
}

TEST_F(TelegrafParse, JsonOutputHasTheSummary) {
  dir.write("a.json", kTwoSamples);
  t.ctx.json = true;
  EXPECT_EQ(run_telegraf_parse(args("reply", {"a.json"}), t.ctx), 3);
  const Json printed = Json::parse(t.out->text);
  // metrics counts both metrics of the first sample, while errors counts failed samples.
  EXPECT_EQ(printed.at("summary"), Json::parse(R"({"metrics":2,"tag_keys":["host","zone"],"field_keys":["ok","value"],
      "type_conflicts":{"value":["float","integer"]},"errors":1})"));
  // The JSON form lists metrics as [] and error as null where the module's reply left them out.
  EXPECT_EQ(printed.at("results").at(1).at("metrics"), Json::array());
  EXPECT_EQ(printed.at("results").at(0).at("error"), nullptr);
  // The output is pretty-printed with a two-space indent and keys in alphabetical order, so abi
  // comes before results.
  EXPECT_TRUE(t.out->text.starts_with("{\n  \"abi\": 1,\n  \"results\": [")) << t.out->text;
}

TEST_F(TelegrafParse, CleanRunWithoutTags) {
  dir.write("a.json", R"({"abi":1,"telegraf_version":"1.30.0","results":[{"sample":"a.json","line_protocol":"m v=1i",
      "metrics":[{"name":"m","fields":{"v":1},"time":"t"},{"name":"m","fields":{"v":2},"time":"t"}]},{"sample":"x"}]})");
  EXPECT_EQ(run_telegraf_parse(args("reply", {"a.json"}), t.ctx), 0);
  // A sample with no line protocol prints only its header line. No tags prints as "-", and the
  // status is 0 because no sample failed.
  EXPECT_EQ(t.out->text, "# a.json\nm v=1i\n# x\n# telegraf 1.30.0: 2 metric(s); tags: -; fields: v\n");
}

// The default time is the fixed clock's reading with microseconds. Two samples from different
// folders share the name s.bin, and an empty file gives an empty data_b64.
TEST_F(TelegrafParse, RequestCarriesSamplesAndTheCurrentTime) {
  // The "stdin" command echoes the request on standard error and exits 6.
  dir.write("one/s.bin", std::string("\xff\x00\x01", 3));
  dir.write("two/s.bin", "");
  TelegrafParseArgs a = args("stdin", {"one/s.bin", "two/s.bin"});
  a.metric_name = "m";
  try {
    run_telegraf_parse(std::move(a), t.ctx);
    FAIL() << "no error";
  } catch (const wasm::SandboxError& error) {
    EXPECT_EQ(error.exit_code(), 6);
    EXPECT_EQ(error.stderr_text(),
              R"({"abi":1,"parser":"stdin","config_toml":"json_query = \"a\"\n","metric_name":"m",)"
              R"("default_time":"2024-05-01T10:00:00.123456Z","samples":[{"name":"s.bin","data_b64":"/wAB"},)"
              R"({"name":"s.bin","data_b64":""}]})");
  }
}

// The values of the command line, read by the command's row, reach the
// module's request.
TEST_F(TelegrafParse, CommandLineValuesReachTheRequest) {
  dir.write("one/s.bin", "x");
  const Outcome outcome =
      testing::run_outcome(kTelegrafParseCommand,
                           {"telegraf-parse", "--version", "1.30.0", "--parser", "stdin", "--config", "parser.toml",
                            "--metric-name", "m", "--time", "2024-05-01T12:00:00Z", "one/s.bin", "parser.toml"},
                           t);
  // The second sample is the config file itself, which works like any other path. The module's
  // non-zero exit becomes the outcome's error text, with the echoed request.
  EXPECT_EQ(outcome.error,
            R"(the module exited with code 6: {"abi":1,"parser":"stdin","config_toml":"json_query = \"a\"\n",)"
            R"("metric_name":"m","default_time":"2024-05-01T12:00:00Z","samples":[{"name":"s.bin","data_b64":"eA=="},)"
            R"({"name":"parser.toml","data_b64":"anNvbl9xdWVyeSA9ICJhIgo="}]})");
  // Only the module is requested, since --version is given.
  EXPECT_EQ(outcome.requests, std::vector<std::string>{std::string("GET ") + kModulePath});
}

// The "clock" command answers with the module's clock in place of the version, so the output shows
// the given --time, not the fixed test clock.
TEST_F(TelegrafParse, GivenTimeIsTheModuleClock) {
  dir.write("a.json", "");
  TelegrafParseArgs a = args("clock", {"a.json"});
  a.time = "2024-05-01T12:00:00+02:00";
  EXPECT_EQ(run_telegraf_parse(std::move(a), t.ctx), 0);
  EXPECT_EQ(t.out->text, "# telegraf 1714557600.000000000: 0 metric(s); tags: -; fields: -\n");
}

// An unparsable --time is rejected as an invalid request before the module runs, and nothing is
// printed.
TEST_F(TelegrafParse, BadTimeFailsBeforeTheModuleRuns) {
  dir.write("a.json", "");
  TelegrafParseArgs a = args("reply", {"a.json"});
  a.time = "yesterday";
  try {
    run_telegraf_parse(std::move(a), t.ctx);
    FAIL() << "no error";
  } catch (const wasm::SandboxError& error) {
    EXPECT_EQ(std::string(error.what()),
              "invalid request: default_time yesterday: the 'year' component could not be parsed");
  }
  EXPECT_TRUE(t.out->text.empty());
}

// Each of these replies fails the whole command rather than one sample. A missing or null results
// member and another abi are both treated as invalid responses.
TEST_F(TelegrafParse, ModuleAnswers) {
  struct Case {
    const char* name;
    const char* reply;
    const char* error;
  };
  const Case cases[] = {
      {"module error", R"({"abi":1,"error":"unknown data format \"x\""})", "unknown data format \"x\""},
      {"no results", R"({"abi":1})", "invalid module response: no results"},
      {"null results", R"({"abi":1,"results":null})", "invalid module response: no results"},
      {"another abi", R"({"abi":2,"results":[]})", "invalid module response: module answered with abi 2"},
  };
  for (const Case& c : cases) {
    dir.write("a.json", c.reply);
    try {
      run_telegraf_parse(args("reply", {"a.json"}), t.ctx);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const wasm::SandboxError& error) {
      EXPECT_EQ(std::string(error.what()), c.error) << c.name;
    }
  }
  EXPECT_TRUE(t.out->text.empty());
}

// The config must be valid UTF-8, while sample bytes need not be, and a folder given as a sample
// fails when read. Both failures happen before any request is sent.
TEST_F(TelegrafParse, InputFiles) {
  dir.write("bad.toml", "\xff");
  dir.write("a.json", "{}");
  TelegrafParseArgs bad_config = args("reply", {"a.json"});
  bad_config.config = "bad.toml";
  try {
    run_telegraf_parse(std::move(bad_config), t.ctx);
    FAIL() << "no error";
  } catch (const core::Error& error) {
    EXPECT_EQ(std::string(error.what()), (dir.path() / "bad.toml").string() + ": stream did not contain valid UTF-8");
  }
  try {
    run_telegraf_parse(args("reply", {"a.json", ".."}), t.ctx);
    FAIL() << "no error";
  } catch (const core::Error& error) {
    EXPECT_EQ(std::string(error.what()), (dir.path() / "..").string() + ": Is a directory (os error 21)");
  }
  EXPECT_TRUE(t.out->text.empty());
  EXPECT_TRUE(t.transport->requests().empty());
}

// Every path below the folder, relative to it, sorted.
std::vector<std::string> paths_below(const std::filesystem::path& dir) {
  std::vector<std::string> paths;
  // Recurses into subfolders and lists folders as well as files.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    paths.push_back(entry.path().lexically_relative(dir).string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

// The compiled module only spares later runs the compiling: when it cannot
// be stored, the answer and the status are those of any run, standard error
// holds one warning naming the path, and no temporary file is left.
TEST_F(TelegrafParse, CompiledModuleThatCannotBeStored) {
  dir.write("a.json", R"({"abi":1,"telegraf_version":"1.30.0","results":[{"sample":"a.json"}]})");
  const std::string bytes = wasm::testing::test_module("scripted");
  const std::string module = wasm::sha256_hex(bytes) + ".wasm";
  // The compiled module's file name depends on the module's id and the host's compatibility hash,
  // built here from a default RunnerSetup.
  const std::string file = wasm::compiled_module_file_name(
      wasm::module_id(bytes), wasm::create_wasm_host(runner_host_config(RunnerSetup{}))->compatibility_hash());
  struct Case {
    std::string name;
    std::string blocker;            // below <cache>/wasm, made before the run: a folder when it ends with "/"
    std::string reason;             // "{compiled}" stands for <cache>/wasm/compiled
    std::vector<std::string> left;  // below <cache>/wasm after the run, in any order
  };
  // In the first case a folder sits where the compiled file goes; in the second a file sits where
  // the compiled folder goes. Either way the run succeeds, and only the blocker, the module and
  // its pointer are left.
  const Case cases[] = {
      {"directory",
       "compiled/" + file + "/kept/",
       "Is a directory (os error 21)",
       {"compiled", "compiled/" + file, "compiled/" + file + "/kept", module, "telegraf-1.30.0-parsers.sha256"}},
      {"file",
       "compiled",
       "creating {compiled}: File exists (os error 17)",
       {"compiled", module, "telegraf-1.30.0-parsers.sha256"}},
  };
  for (const Case& c : cases) {
    // Each case uses its own cache folder, so the cases share no files.
    t.ctx.cache_dir = dir.path() / c.name;
    const std::filesystem::path wasm_dir = t.ctx.cache_dir / "wasm";
    if (c.blocker.ends_with('/')) {
      platform::real_file_system().create_directories(wasm_dir / c.blocker, platform::Access::Private);
    } else {
      dir.write(c.name + "/wasm/" + c.blocker, "x");
    }
    t.out->text.clear();
    t.err->text.clear();
    EXPECT_EQ(run_telegraf_parse(args("reply", {"a.json"}), t.ctx), 0) << c.name;
    EXPECT_EQ(t.out->text, "# a.json\n# telegraf 1.30.0: 0 metric(s); tags: -; fields: -\n") << c.name;
    std::string reason = c.reason;
    // Replaces the 10-character placeholder with the real folder path.
    if (const std::size_t at = reason.find("{compiled}"); at != std::string::npos) {
      reason.replace(at, 10, (wasm_dir / "compiled").string());
    }
    EXPECT_EQ(t.err->text, "warning: could not write the compiled module " + (wasm_dir / "compiled" / file).string() +
                               ": " + reason + "\n")
        << c.name;
    std::vector<std::string> left = c.left;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(paths_below(wasm_dir), left) << c.name;
  }
}

// Without --version, the version comes from the agents summary, and the parser "parquet" asks for
// parsers-parquet.
TEST_F(TelegrafParse, VersionAndModule) {
  dir.write("a.json", R"({"abi":1,"results":[]})");
  t.transport->reply_json(HttpMethod::Get, "/api/v1/agents/summary?kind=telegraf&group_by=version", 200,
                          Json{{"groups", Json::array({Json{{"key", {{"version", "1.30.0"}}}, {"count", 2}}})}});
  t.transport->reply(HttpMethod::Get, "/api/v1/catalog/telegraf/1.30.0/wasm/parsers-parquet", 200,
                     wasm::testing::test_module("scripted"));
  TelegrafParseArgs a = args("parquet", {"a.json"});
  a.version.reset();
  // "parquet" is an unknown command of the test module: exit 2.
  EXPECT_THROW(run_telegraf_parse(std::move(a), t.ctx), wasm::SandboxError);
  EXPECT_EQ(t.transport->request_lines(),
            (std::vector<std::string>{"GET /api/v1/agents/summary?kind=telegraf&group_by=version",
                                      "GET /api/v1/catalog/telegraf/1.30.0/wasm/parsers-parquet"}));
  // Parser matching is case-sensitive, so "Parquet" with the given version asks for the plain
  // parsers module.
  TelegrafParseArgs other_case = args("Parquet", {"a.json"});
  EXPECT_THROW(run_telegraf_parse(std::move(other_case), t.ctx), wasm::SandboxError);
  EXPECT_EQ(t.transport->request_lines().back(), std::string("GET ") + kModulePath);
}

// Trailing "/" and "." parts are skipped, a path ending in ".." or made of "/" alone has no name,
// and invalid UTF-8 becomes the replacement character.
TEST(TelegrafParseParts, SampleNames) {
  EXPECT_EQ(sample_name("a/b.json"), "b.json");
  EXPECT_EQ(sample_name("b.json"), "b.json");
  EXPECT_EQ(sample_name("a/b/"), "b");
  EXPECT_EQ(sample_name("a/."), "a");
  EXPECT_EQ(sample_name(".."), "");
  EXPECT_EQ(sample_name("a/.."), "");
  EXPECT_EQ(sample_name("/"), "");
  EXPECT_EQ(sample_name("\xff.bin"), "\xef\xbf\xbd.bin");
}

// Negative and non-negative integers both count as integer, while 1.0 is held as a floating value
// and counts as float.
TEST(TelegrafParseParts, ValueKinds) {
  EXPECT_EQ(value_kind(Json(true)), "boolean");
  EXPECT_EQ(value_kind(Json(1)), "integer");
  EXPECT_EQ(value_kind(Json(-1)), "integer");
  EXPECT_EQ(value_kind(Json(1.0)), "float");
  EXPECT_EQ(value_kind(Json("1")), "string");
  EXPECT_EQ(value_kind(Json()), "other");
  EXPECT_EQ(value_kind(Json::array()), "other");
  EXPECT_EQ(value_kind(Json::object()), "other");
}

}  // namespace
}  // namespace qm::commands
