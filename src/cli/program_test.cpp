/*
 * Tests the program's main. They cover the exit status for each error kind, what finish_dispatch
 * and report_error print on which stream, quiet endings when standard output's reader is gone,
 * where parse results go, how run_dispatch_path resolves the context and hands flags to the
 * dispatcher, and how startup values are read from the environment. Runs are driven through
 * MainSetup, with borrowed StringWriters for the streams and a TempDir for the configuration.
 */
#include "cli/program.h"

#include <gtest/gtest.h>

#include "api/transport_error.h"
#include "commands/testing/test_context.h"
#include "core/api_error.h"
#include "core/error.h"
#include "http/curl_library.h"

namespace qm::cli {
namespace {

using commands::testing::TestContext;
using core::Json;

// Only status and body vary; title, code and the two diagnostics are fixed. So a 404 still prints
// "Unprocessable", as the later expectations show.
core::ApiError api_error(std::uint16_t status, Json body) {
  core::ApiErrorFields fields;
  fields.status = status;
  fields.title = "Unprocessable";
  fields.code = "invalid";
  fields.body = std::move(body);
  core::Diagnostic first;
  // This diagnostic has a level, file and line and prints as "error [spec] layers/a.toml:2: ...";
  // the second has only a Warning severity and prints as "warning [syntax] m2 (c2)".
  first.level = core::Level::L1;
  first.code = "spec.invalid_name";
  first.message = "bad name";
  first.file = "layers/a.toml";
  first.line = 2;
  core::Diagnostic second;
  second.severity = core::Severity::Warning;
  second.code = "c2";
  second.message = "m2";
  fields.diagnostics = {first, second};
  return core::ApiError(std::move(fields));
}

// The last two cases wrap the error in with_context to show that the kind, and so the status,
// survives the added context.
TEST(ExitCodeForError, ByKindAndStatus) {
  struct Case {
    std::function<void()> raise;
    int status;
  };
  const std::vector<Case> cases = {
      {[] { throw core::UsageError("u"); }, 2},
      {[] { throw api_error(409, nullptr); }, 3},
      {[] { throw api_error(412, nullptr); }, 3},
      {[] { throw api_error(422, nullptr); }, 3},
      {[] { throw api_error(404, nullptr); }, 1},
      {[] { throw core::Error("plain"); }, 1},
      {[] { core::with_context("outer", [] { throw core::UsageError("u"); }); }, 2},
      {[] { core::with_context("outer", [] { throw api_error(422, nullptr); }); }, 3},
  };
  for (const Case& c : cases) {
    try {
      c.raise();
    } catch (const std::exception& error) {
      EXPECT_EQ(exit_code_for_error(error), c.status) << error.what();
    }
  }
}

TEST(FinishDispatch, ApiErrorPrintsBodyThenErrorLines) {
  Json body{{"title", "Unprocessable"}, {"code", "invalid"}};
  TestContext json_mode;
  json_mode.ctx.json = true;
  int status = finish_dispatch(json_mode.ctx, [&]() -> int {
    // The "submitting" context does not appear in the output; an ApiError prints only the server's
    // fields and diagnostics.
    core::with_context("submitting", [&] { throw api_error(422, body); });
    return 0;
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(json_mode.out->text, "{\n  \"code\": \"invalid\",\n  \"title\": \"Unprocessable\"\n}\n");
  EXPECT_EQ(json_mode.err->text,
            "error: 422 Unprocessable (invalid)\n"
            "  error [spec] layers/a.toml:2: bad name (spec.invalid_name)\n"
            "  warning [syntax] m2 (c2)\n");
  // Exactly one flush, made after the error lines are written.
  EXPECT_EQ(json_mode.out->flushes, 1);

  TestContext table_mode;
  // In table mode standard output stays empty, while standard error holds the same lines as in
  // JSON mode.
  EXPECT_EQ(finish_dispatch(table_mode.ctx, [&]() -> int { throw api_error(422, body); }), 3);
  EXPECT_EQ(table_mode.out->text, "");
  EXPECT_EQ(table_mode.err->text, json_mode.err->text);
}

// The notes a command adds under an error are ours: they follow the
// server's diagnostics, a line each, and change neither standard output
// nor the status.
TEST(FinishDispatch, NotesFollowTheErrorLines) {
  TestContext api;
  api.ctx.json = true;
  EXPECT_EQ(finish_dispatch(api.ctx,
                            []() -> int {
                              core::ApiError error = api_error(422, Json{{"code", "invalid"}});
                              error.add_note("the create is kept");
                              // The newline inside the note is printed as \x0a, so a note cannot
                              // add a line of its own.
                              error.add_note("a\nforged line");
                              throw error;
                            }),
            3);
  EXPECT_EQ(api.out->text, "{\n  \"code\": \"invalid\"\n}\n");
  EXPECT_EQ(api.err->text,
            "error: 422 Unprocessable (invalid)\n"
            "  error [spec] layers/a.toml:2: bad name (spec.invalid_name)\n"
            "  warning [syntax] m2 (c2)\n"
            "the create is kept\n"
            "a\\x0aforged line\n");

  TestContext plain;
  EXPECT_EQ(finish_dispatch(plain.ctx,
                            []() -> int {
                              // A plain core::Error takes notes too; they follow its one error
                              // line.
                              core::Error error("connection reset");
                              error.add_note("the create is kept");
                              throw error;
                            }),
            1);
  EXPECT_EQ(plain.err->text, "error: connection reset\nthe create is kept\n");
}

TEST(FinishDispatch, OtherErrorsAndStatuses) {
  TestContext usage;
  EXPECT_EQ(finish_dispatch(usage.ctx, []() -> int { throw core::UsageError("paths need a working copy"); }), 2);
  EXPECT_EQ(usage.err->text, "error: paths need a working copy\n");

  TestContext plain;
  EXPECT_EQ(finish_dispatch(plain.ctx,
                            []() -> int {
                              // The chain is joined by ": " from the outside in: context, message,
                              // cause.
                              core::with_context("reading x", [] { throw core::Error("bad", {"cause"}); });
                              return 0;
                            }),
            1);
  EXPECT_EQ(plain.err->text, "error: reading x: bad: cause\n");

  // A status the command returns itself passes through unchanged, and no error text is written.
  TestContext check;
  EXPECT_EQ(finish_dispatch(check.ctx,
                            [&]() -> int {
                              check.out->write_all("result\n");
                              return 3;
                            }),
            3);
  EXPECT_EQ(check.out->text, "result\n");
  EXPECT_EQ(check.err->text, "");

  TestContext closed;
  // With both streams failing, report_error drops the write failures and still returns 1 for the
  // 404.
  closed.err->failing = true;
  closed.out->failing = true;
  closed.ctx.json = true;
  EXPECT_EQ(finish_dispatch(closed.ctx, []() -> int { throw api_error(404, Json::object()); }), 1);
}

// Standard output whose reader has gone (`quillctl status | head -1`) ends
// the run as any failed write does, but without a message; any other failed
// write, and any error that is not about the write, is still reported.
TEST(FinishDispatch, AReaderThatHasGoneEndsTheRunQuietly) {
  struct Case {
    std::string name;
    bool reader_gone;
    std::string failure;
    bool json;
    std::function<int(commands::CommandContext&)> run;
    std::string err;
  };
  auto prints = [](commands::CommandContext& ctx) {
    ctx.out->write_all("first line\n");
    return 0;
  };
  auto prints_in_context = [](commands::CommandContext& ctx) {
    return core::with_context("listing", [&] {
      ctx.out->write_all("first line\n");
      return 0;
    });
  };
  // With JSON on and standard output failing, the reply body is lost, but the error lines still
  // reach standard error.
  auto fails_at_the_server = [](commands::CommandContext&) -> int { throw api_error(404, Json{{"code", "gone"}}); };
  const std::vector<Case> cases = {
      {"reader gone", true, "", false, prints, ""},
      {"reader gone, with context", true, "", false, prints_in_context, ""},
      {"disk full", false, "No space left on device (os error 28)", false, prints,
       "error: No space left on device (os error 28)\n"},
      {"the server's error, its body unprinted", true, "", true, fails_at_the_server,
       "error: 404 Unprocessable (invalid)\n  error [spec] layers/a.toml:2: bad name (spec.invalid_name)\n"
       "  warning [syntax] m2 (c2)\n"},
  };
  for (const Case& c : cases) {
    TestContext t;
    // A failing writer with no failure text is the gone reader, printed nothing. A failure text
    // alone, as in "disk full", is an ordinary failed write and is printed.
    t.out->failing = c.reader_gone;
    t.out->failure = c.failure;
    t.ctx.json = c.json;
    EXPECT_EQ(finish_dispatch(t.ctx, [&] { return c.run(t.ctx); }), 1) << c.name;
    EXPECT_EQ(t.err->text, c.err) << c.name;
  }

  // The commands the main runs itself end the same way.
  platform::testing::TempDir dir;
  // The context command run by run_main itself, in table and in JSON output, must also end with
  // status 1 and no message.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"context", "list"}, {"-o", "json", "context", "list"}}) {
    TestContext t;
    t.out->failing = true;
    MainSetup setup;
    setup.args = args;
    setup.env.config_path = dir.path() / "config.toml";
    setup.io.out = platform::testing::borrow(*t.out);
    setup.io.err = platform::testing::borrow(*t.err);
    setup.io.in = std::move(t.ctx.in);
    EXPECT_EQ(run_main(std::move(setup)), 1) << args[0];
    EXPECT_EQ(t.err->text, "") << args[0];
  }
}

// An HTTP library that cannot be loaded is shown as any request refused
// unsent.
TEST(ReportError, AnHttpLibraryThatCannotLoad) {
  // One library name that does not exist and one that loads but is not the HTTP library; both must
  // throw TransportError.
  for (const char* soname : {"libquillctl-missing.so.0", "libc.so.6"}) {
    try {
      http::load_curl_library(soname);
      // Reached only when the load unexpectedly succeeds.
      ADD_FAILURE() << soname << " loaded";
    } catch (const api::TransportError& error) {
      platform::testing::StringWriter out;
      platform::testing::StringWriter err;
      EXPECT_EQ(report_error(out, err, false, error), 1) << soname;
      EXPECT_EQ(out.text, "") << soname;
      // A transport failure is printed like any other error: "error: " and its chain, with nothing
      // on standard output and status 1.
      EXPECT_EQ(err.text, "error: " + error.chain() + "\n") << soname;
    }
  }
}

// Version and --help go to standard output with status 0. No arguments prints help to standard
// error with status 2. A bad value or unknown flag is a status-2 error on standard error.
TEST(RunMain, ParseOutcomesGoToTheirStreams) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    std::string starts_with;
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, true, "quillctl 1.0.0-rc.4 (3be4a69d8abc)\n"},
      {{"-V"}, 0, true, "quillctl 1.0.0-rc.4 (3be4a69d8abc)\n"},
      {{}, 2, false, "Command-line client of the Quillmesh management API\n"},
      {{"--help"}, 0, true, "Command-line client of the Quillmesh management API\n"},
      {{"-o", "yaml", "context", "list"}, 2, false, "error: invalid value 'yaml' for '--output <OUTPUT>'\n"},
      {{"--frobnicate"}, 2, false, "error: unexpected argument '--frobnicate' found\n"},
  };
  for (const Case& c : cases) {
    TestContext t;
    platform::testing::TempDir dir;
    MainSetup setup;
    setup.args = c.args;
    setup.env.config_path = dir.path() / "config.toml";
    setup.io.out = platform::testing::borrow(*t.out);
    setup.io.err = platform::testing::borrow(*t.err);
    setup.io.in = std::move(t.ctx.in);
    EXPECT_EQ(run_main(std::move(setup)), c.status);
    const std::string& text = c.on_stdout ? t.out->text : t.err->text;
    EXPECT_EQ(text.substr(0, c.starts_with.size()), c.starts_with);
    EXPECT_EQ((c.on_stdout ? t.err : t.out)->text, "");
    // Parsing alone must never create the configuration file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.toml"));
  }
}

TEST(RunMain, ContextFailuresPrintTheChain) {
  platform::testing::TempDir dir;
  // A context without a token makes the configuration unreadable, and the error names the file.
  std::filesystem::path config = dir.write("config.toml", "[contexts.a]\nserver = \"s\"\n");
  TestContext t;
  MainSetup setup;
  setup.args = {"context", "list"};
  setup.env.config_path = config;
  setup.io.out = platform::testing::borrow(*t.out);
  setup.io.err = platform::testing::borrow(*t.err);
  setup.io.in = std::move(t.ctx.in);
  EXPECT_EQ(run_main(std::move(setup)), 1);
  EXPECT_EQ(t.err->text, "error: reading " + config.string() + ": missing field `token`\n");
}

// A command that calls the server, as far as the dispatch path is concerned.
constexpr commands::CommandRecord kCalling{"hosts", "", commands::Server::Called};

// A harness that records what make_transport and the dispatcher receive. Its configuration, cache
// and working directory all live in one TempDir.
struct DispatchRun {
  DispatchRun() {
    setup.env.config_path = dir.path() / "config.toml";
    setup.env.cache_dir = dir.path() / "cache";
    setup.io.working_dir = dir.path();
    setup.io.out = platform::testing::borrow(out);
    setup.io.err = platform::testing::borrow(err);
    setup.io.in = std::make_unique<platform::testing::StringReader>("");
    // Records the resolved server, token and CA, and returns a FakeTransport for that server so
    // its server_url can be checked.
    setup.make_transport = [this](auto server, auto token, auto ca) {
      built_server = server;
      built_token = token;
      built_ca = ca;
      return std::make_shared<api::testing::FakeTransport>(server);
    };
    setup.dispatch = [this](commands::Commands command, commands::CommandContext& ctx) {
      dispatched = command.name;
      json = ctx.json;
      no_wait = ctx.no_wait;
      poll = ctx.poll_interval;
      server_url = ctx.transport->server_url();
      ctx.out->write_all("ran\n");
      return 0;
    };
  }
  int run(commands::Global global) {
    // Uses kCalling so that calls_server is true and make_transport is called.
    commands::Cli cli{std::move(global), commands::Commands{"hosts", commands::DispatchedCommand{&kCalling, {}}}};
    return run_dispatch_path(std::move(cli), setup);
  }
  platform::testing::TempDir dir;
  platform::testing::StringWriter out, err;
  MainSetup setup;
  std::optional<std::string> built_server, built_token, built_ca, server_url;
  std::string dispatched;
  bool json = false, no_wait = false;
  std::chrono::milliseconds poll{0};
};

TEST(RunDispatchPath, ResolvesTheContextAndHandsOverTheFlags) {
  DispatchRun run;
  Config config;
  // The context supplies the server and CA, while the environment token replaces its "qmk_p"; the
  // run names no --context yet still resolves prod.
  upsert_context(config, "prod", Ctx{"https://prod", "qmk_p", "/prod-ca.pem"});
  save_config(config, run.setup.env.config_path);
  run.setup.env.token = "qmk_env";
  EXPECT_EQ(run.run(commands::Global{commands::OutputFormat::Json, true, std::nullopt}), 0);
  EXPECT_EQ(run.dispatched, "hosts");
  EXPECT_TRUE(run.json);
  EXPECT_TRUE(run.no_wait);
  // The default poll interval of 2000 ms reaches the command context unchanged.
  EXPECT_EQ(run.poll, std::chrono::milliseconds(2000));
  EXPECT_EQ(run.built_server, "https://prod");
  EXPECT_EQ(run.built_token, "qmk_env");
  EXPECT_EQ(run.built_ca, "/prod-ca.pem");
  EXPECT_EQ(run.server_url, "https://prod");
  EXPECT_EQ(run.out.text, "ran\n");
  EXPECT_EQ(run.out.flushes, 1);
}

// With no configuration file, both server and token stay unset and the run still succeeds.
TEST(RunDispatchPath, NoConfigurationIsNoFailure) {
  DispatchRun run;
  EXPECT_EQ(run.run(commands::Global{}), 0);
  EXPECT_EQ(run.built_server, std::nullopt);
  EXPECT_EQ(run.built_token, std::nullopt);
  EXPECT_FALSE(run.json);
}

TEST(RunDispatchPath, SetUpFailuresEndWithStatusOne) {
  DispatchRun unknown;
  unknown.setup.env.server = "https://env";
  unknown.setup.env.token = "qmk_env";
  // A named context missing from the configuration fails even when environment overrides are set,
  // and nothing is dispatched.
  EXPECT_EQ(unknown.run(commands::Global{commands::OutputFormat::Table, false, "staging"}), 1);
  EXPECT_EQ(unknown.err.text, "error: no context staging\n");
  EXPECT_EQ(unknown.dispatched, "");

  DispatchRun broken;
  std::filesystem::path path = broken.dir.write("config.toml", "current = \n");
  EXPECT_EQ(broken.run(commands::Global{}), 1);
  // rfind with position 0 checks only that the text starts with this prefix.
  EXPECT_EQ(broken.err.text.rfind("error: reading " + path.string() + ": TOML parse error", 0), 0u);
  EXPECT_EQ(broken.out.text, "");

  DispatchRun no_client;
  // A factory that throws, as a CA file that cannot be read would, is reported with status 1.
  no_client.setup.make_transport = [](auto, auto, auto) -> std::shared_ptr<api::ApiTransport> {
    throw core::Error("reading the CA certificate /x", {"No such file or directory (os error 2)"});
  };
  EXPECT_EQ(no_client.run(commands::Global{}), 1);
  EXPECT_EQ(no_client.err.text, "error: reading the CA certificate /x: No such file or directory (os error 2)\n");
}

TEST(ReadStartupEnv, EmptyOverridesCountAsUnset) {
  // HOME gives the config and cache paths. The empty server and the non-UTF-8 token count as
  // unset, while the relative CA path is kept.
  std::map<std::string, std::string> values = {
      {"QUILLCTL_SERVER", ""}, {"QUILLCTL_TOKEN", "qmk_\xFF"}, {"QUILLCTL_CA_CERT", "rel/ca.pem"}, {"HOME", "/h"}};
  StartupEnv env = read_startup_env(platform::testing::FakeEnvironment({values.begin(), values.end()}));
  EXPECT_EQ(env.server, std::nullopt);
  EXPECT_EQ(env.token, std::nullopt);
  EXPECT_EQ(env.ca_cert, "rel/ca.pem");
  EXPECT_EQ(env.config_path, std::filesystem::path("/h/.config/quillctl/config.toml"));
  EXPECT_EQ(env.cache_dir, std::filesystem::path("/h/.cache/quillctl"));
  EXPECT_EQ(env.poll_interval, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace qm::cli
