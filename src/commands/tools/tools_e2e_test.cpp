// telegraf-parse, vector-vrl and catalog run as the program, against the
// HTTPS test server serving the scripted test module: the download, its
// revalidation with if-none-match (304), the offline fallback, a compiled
// module that cannot be written, the exit statuses and the error lines.
#include <gtest/gtest.h>

#include "api/testing/program_runs.h"
#include "commands/tools/tool_runners.h"
#include "platform/files.h"
#include "platform/testing/fakes.h"
#include "wasm/module_cache.h"
#include "wasm/module_id.h"
#include "wasm/testing/test_modules.h"

namespace qm::commands {
namespace {

namespace fs = std::filesystem;
using api::testing::file_reply;
using api::testing::ProgramHome;
using api::testing::reply;
using api::testing::RunResult;
using api::testing::TestServer;
using core::Json;

// Where the telegraf 1.30.0 parsers module is fetched; the telegraf-parse runs below download or
// revalidate it here.
constexpr char kParsersPath[] = "/api/v1/catalog/telegraf/1.30.0/wasm/parsers";

// The inputs sit in the home directory, which is also the current one.
class ToolsEndToEnd : public ::testing::Test {
 protected:
  // Each test gets a fresh home. ok.json leads to one metric and failed.json to a per-sample
  // error, as the expected outputs below show.
  ToolsEndToEnd() {
    home.write("parser.toml", "");
    home.write("ok.json",
               R"({"abi":1,"telegraf_version":"1.30.0","results":[{"sample":"ok.json","line_protocol":"m v=1i 1\n",
        "metrics":[{"name":"m","fields":{"v":1},"time":"1"}]}]})");
    home.write("failed.json",
               R"({"abi":1,"telegraf_version":"1.30.0","results":[{"sample":"failed.json","error":"bad"}]})");
  }
  RunResult run(const std::vector<std::string>& args, const TestServer& server) {
    return home.run(server, args).result;
  }
  // A fixed --version keeps the agents summary out of these runs, so the server needs only the
  // module route.
  std::vector<std::string> telegraf(const std::string& sample) {
    return {"telegraf-parse", "--version", "1.30.0", "--parser", "reply", "--config", "parser.toml", sample};
  }
  // The token the program sends; the second request's authorization header is compared with it.
  ProgramHome home{"t0ken"};
};

TEST_F(ToolsEndToEnd, DownloadThenNotModifiedThenOffline) {
  const fs::path module = wasm::testing::test_module_path("scripted");
  const std::string digest = wasm::sha256_hex(wasm::testing::test_module("scripted"));
  // The options of a run against the server once it is gone.
  api::testing::RunOptions offline_options;
  {
    TestServer server;
    // The first GET gets the module and the second a 304, so the second run must use the copy it
    // cached in the first.
    server.route("GET", kParsersPath, {file_reply(200, module), reply(304, nullptr)});

    RunResult first = run(telegraf("ok.json"), server);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "# ok.json\nm v=1i 1\n# telegraf 1.30.0: 1 metric(s); tags: -; fields: v\n");
    EXPECT_EQ(first.err, "");

    RunResult second = run(telegraf("failed.json"), server);
    // Status 3 marks a run where a sample failed inside the module, apart from 1 for sandbox
    // errors and 2 for the usage and input errors later in this file.
    EXPECT_EQ(second.status, 3) << second.err;
    EXPECT_EQ(second.out, "# failed.json\n# error: bad\n# telegraf 1.30.0: 0 metric(s); tags: -; fields: -\n");

    const std::vector<Json> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(TestServer::header(requests[0], "if-none-match"), "");
    // The second request revalidates with the SHA-256 digest of the module, in double quotes.
    EXPECT_EQ(TestServer::header(requests[1], "if-none-match"), "\"" + digest + "\"");
    EXPECT_EQ(TestServer::header(requests[1], "authorization"), "Bearer t0ken");
    // Taken while the server is alive; these options still name its address after it shuts down at
    // the end of this block.
    offline_options = home.options(server);
  }
  const fs::path cache = home.path() / ".cache" / "quillctl" / "wasm";
  // The cache records the digest under a name made of kind, version and module, and both cache
  // folders are owner-only (0700).
  EXPECT_EQ(platform::testing::read_file(cache / "telegraf-1.30.0-parsers.sha256"), digest + "\n");
  EXPECT_EQ(platform::real_file_system().stat(cache, false).mode & 0777, 0700u);
  EXPECT_EQ(platform::real_file_system().stat(cache / "compiled", false).mode & 0777, 0700u);

  // The server is gone: the cached module, with one line on standard error.
  RunResult offline = api::testing::run_quillctl(telegraf("ok.json"), offline_options);
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_EQ(offline.out, "# ok.json\nm v=1i 1\n# telegraf 1.30.0: 1 metric(s); tags: -; fields: v\n");
  // Only the start and end of the line are fixed, because the part in parentheses carries the
  // transport's own error text.
  EXPECT_TRUE(offline.err.starts_with("offline (")) << offline.err;
  EXPECT_TRUE(offline.err.ends_with("); using the cached module\n")) << offline.err;
  // Exactly one line on standard error, the fallback notice.
  EXPECT_EQ(std::count(offline.err.begin(), offline.err.end(), '\n'), 1);

  // Without the HTTP library (a file of its name that is no library, found
  // first) nothing is asked: the line says so, not that the server is gone.
  platform::testing::TempDir libraries;
  libraries.write("libcurl.so.4", "not a library\n");
  api::testing::RunOptions no_library = offline_options;
  // A file with the HTTP library's name placed first on the library path makes loading fail, so
  // the run falls back to the cached module without asking the server.
  no_library.env["LD_LIBRARY_PATH"] = libraries.path().string();
  RunResult unloaded = api::testing::run_quillctl(telegraf("ok.json"), no_library);
  EXPECT_EQ(unloaded.status, 0) << unloaded.err;
  EXPECT_EQ(unloaded.out, offline.out);
  EXPECT_TRUE(
      unloaded.err.starts_with("the HTTP library could not be loaded (cannot load the HTTP library "
                               "libcurl.so.4: "))
      << unloaded.err;
  EXPECT_TRUE(unloaded.err.ends_with("); using the cached module\n")) << unloaded.err;

  // A cached module changed on disk is not run.
  std::string bytes = wasm::testing::test_module("scripted");
  // Flipping one bit of the last byte changes the file's digest, so it no longer matches the
  // digest in its name.
  bytes.back() ^= 1;
  platform::real_file_system().write_file(cache / (digest + ".wasm"), bytes, platform::Access::Private);
  RunResult tampered = api::testing::run_quillctl(telegraf("ok.json"), offline_options);
  // A cached module that does not match its digest is refused with status 1 and no output, even
  // though the server cannot be reached.
  EXPECT_EQ(tampered.status, 1);
  EXPECT_EQ(tampered.out, "");
  EXPECT_TRUE(tampered.err.ends_with("and the cached module " + (cache / (digest + ".wasm")).string() +
                                     " does not match its digest\n"))
      << tampered.err;
}

TEST_F(ToolsEndToEnd, SandboxErrorsEndWithStatusOne) {
  TestServer server;
  server.route("GET", kParsersPath, {file_reply(200, wasm::testing::test_module_path("scripted"))});
  home.write("empty", "");
  RunResult controls = run(
      {"telegraf-parse", "--version", "1.30.0", "--parser", "controls", "--config", "parser.toml", "empty"}, server);
  EXPECT_EQ(controls.status, 1);
  EXPECT_EQ(controls.out, "");
  // Tab is kept as is, while the module's other control characters reach standard error written as
  // backslash-x escapes.
  EXPECT_EQ(controls.err, "error: the module exited with code 1: \\x1b[31mred\\x1b[0m\tand\\x0d\n\n");

  RunResult bad_time = run({"telegraf-parse", "--version", "1.30.0", "--parser", "reply", "--config", "parser.toml",
                            "--time", "yesterday", "empty"},
                           server);
  EXPECT_EQ(bad_time.status, 1);
  // --time is parsed before the module runs, so the failure is an invalid request that names the
  // given text and the parser's message.
  EXPECT_EQ(bad_time.err, "error: invalid request: default_time yesterday: the 'year' component could not be parsed\n");
}

TEST_F(ToolsEndToEnd, VectorVrlAndItsExitStatuses) {
  TestServer server;
  // The vector-vrl runs below give no --version, so 0.40.0 comes from the single summary group.
  server.route("GET", "/api/v1/agents/summary?kind=vector&group_by=version",
               {reply(200, Json{{"groups", Json::array({Json{{"key", {{"version", "0.40.0"}}}, {"count", 1}}})}})});
  server.route("GET", "/api/v1/catalog/vector/0.40.0/wasm/vrl",
               {file_reply(200, wasm::testing::test_module_path("scripted"))});
  home.write("events.json", "[{\"a\":1}]");
  home.write("ok.vrl", R"(reply
{"abi":1,"vector_version":"0.40.0","vrl_version":"0.20.0","compiled":true,"results":[{"event":{"a":1},"output":{"a":1},"dropped":false}]})");
  home.write("failing.vrl", R"(reply
{"abi":1,"vector_version":"0.40.0","vrl_version":"0.20.0","compiled":true,"results":[{"event":{"a":1},"dropped":false,"error":"boom"}]})");

  RunResult ok = run({"vector-vrl", "--program", "ok.vrl", "events.json"}, server);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "{\"a\":1}\n# vector 0.40.0 (vrl 0.20.0): 1 event(s), 0 error(s)\n");

  RunResult failing = run({"--output", "json", "vector-vrl", "--program", "failing.vrl", "events.json"}, server);
  // With --output json a failing event still ends with status 3, and its error appears in the JSON
  // results.
  EXPECT_EQ(failing.status, 3) << failing.err;
  EXPECT_EQ(Json::parse(failing.out).at("results").at(0).at("error"), "boom");

  home.write("broken.json", "{\"a\":1}\n{oops\n");
  RunResult broken = run({"vector-vrl", "--program", "ok.vrl", "broken.json"}, server);
  EXPECT_EQ(broken.status, 2);
  EXPECT_TRUE(broken.err.starts_with("error: " + (home.path() / "broken.json").string() + ":2: ")) << broken.err;
}

TEST_F(ToolsEndToEnd, CompiledModuleThatCannotBeWritten) {
  // A directory where the compiled module goes: every run answers as it
  // would with a working cache, warns once and leaves no temporary file.
  TestServer server;
  server.route("GET", kParsersPath, {file_reply(200, wasm::testing::test_module_path("scripted"))});
  server.route("GET", "/api/v1/catalog/vector/0.40.0/wasm/vrl",
               {file_reply(200, wasm::testing::test_module_path("scripted"))});
  const std::string bytes = wasm::testing::test_module("scripted");
  const fs::path compiled = home.path() / ".cache" / "quillctl" / "wasm" / "compiled";
  // The compiled file's name depends on the module id and on the host's compatibility hash, so a
  // host with the default setup is built only to compute it.
  const fs::path file = compiled / wasm::compiled_module_file_name(
                                       wasm::module_id(bytes),
                                       wasm::create_wasm_host(runner_host_config(RunnerSetup{}))->compatibility_hash());
  // A directory at the compiled file's path makes every store fail with os error 21, the reason
  // the warning gives.
  platform::real_file_system().create_directories(file, platform::Access::Private);
  const std::string warning =
      "warning: could not write the compiled module " + file.string() + ": Is a directory (os error 21)\n";

  // Nothing is ever stored, so each run compiles again and warns again, while its result is
  // unchanged.
  for (int attempt = 0; attempt < 2; ++attempt) {
    RunResult ok = run(telegraf("ok.json"), server);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, "# ok.json\nm v=1i 1\n# telegraf 1.30.0: 1 metric(s); tags: -; fields: v\n");
    EXPECT_EQ(ok.err, warning);
  }
  RunResult failed = run(telegraf("failed.json"), server);
  EXPECT_EQ(failed.status, 3);
  EXPECT_EQ(failed.err, warning);
  home.write("events.json", "[{\"a\":1}]");
  home.write("ok.vrl", R"(reply
{"abi":1,"vector_version":"0.40.0","vrl_version":"0.20.0","compiled":true,"results":[]})");
  // Both routes serve the same test module, so vector-vrl computes the same compiled file name and
  // gives the same warning.
  RunResult vrl = run({"vector-vrl", "--version", "0.40.0", "--program", "ok.vrl", "events.json"}, server);
  EXPECT_EQ(vrl.status, 0) << vrl.err;
  EXPECT_EQ(vrl.out, "# vector 0.40.0 (vrl 0.20.0): 0 event(s), 0 error(s)\n");
  EXPECT_EQ(vrl.err, warning);

  std::vector<std::string> names;
  for (const platform::DirEntry& entry : platform::real_file_system().list_directory(compiled)) {
    names.push_back(entry.name);
  }
  // Only the blocking directory remains in the folder: the failed writes leave no temporary file
  // behind.
  EXPECT_EQ(names, std::vector<std::string>{file.filename().string()});
}

TEST_F(ToolsEndToEnd, CatalogSearchAndShow) {
  TestServer server;
  server.route("GET", "/api/v1/catalog/telegraf/1.30.0/plugins?q=cpu+load",
               {reply(200, Json{{"items", Json::array({Json{{"section", "inputs"}, {"plugin", "cpu"}}})}})});
  // The search query is sent with its space encoded as '+', matching the route.
  RunResult search = run({"catalog", "search", "cpu load", "--version", "1.30.0"}, server);
  EXPECT_EQ(search.status, 0) << search.err;
  EXPECT_EQ(search.out, "SECTION  PLUGIN  SINCE  DEPRECATED  DESCRIPTION\ninputs   cpu     -      -           -\n");

  RunResult no_dot = run({"catalog", "show", "telegraf", "cpu"}, server);
  EXPECT_EQ(no_dot.status, 2);
  EXPECT_EQ(no_dot.err, "error: expected SECTION.PLUGIN, e.g. inputs.cpu\n");
  RunResult bad_kind = run({"catalog", "show", "nginx", "inputs.cpu"}, server);
  EXPECT_EQ(bad_kind.status, 2);
  // Both show commands fail on their arguments with status 2 before any request, so only the
  // search reached the server.
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace qm::commands
