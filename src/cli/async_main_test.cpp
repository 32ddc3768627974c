/*
 * Tests the mapping from errors to exit statuses, the error output of finish_dispatch, and how
 * run_main handles parse outcomes and configuration failures. The streams are fakes from
 * TestContext that record text and flushes and can be set to fail. The run_main tests lend these
 * streams through borrow and point the configuration path into a temporary directory.
 */
#include "cli/async_main.h"

#include <gtest/gtest.h>

#include "commands/testing/fakes.h"
#include "core/api_error.h"
#include "core/error.h"

namespace qm::cli {
namespace {

using commands::testing::TestContext;
using core::Json;

// Builds an API error with two diagnostics: one with a level, file and line, and one with only a
// warning severity, so both output forms are covered.
core::ApiError api_error(std::uint16_t status, Json body) {
  core::ApiErrorFields fields;
  fields.status = status;
  fields.title = "Unprocessable";
  fields.code = "invalid";
  fields.body = std::move(body);
  core::Diagnostic first;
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

TEST(ExitCodeForError, ByKindAndStatus) {
  struct Case {
    std::function<void()> raise;
    int status;
  };
  // 409, 412 and 422 map to 3 and other statuses to 1; wrapping an error in with_context must not
  // change its code.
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
  // The error passes through with_context yet is still handled as an ApiError.
  int status = finish_dispatch(json_mode.ctx, [&]() -> int {
    core::with_context("submitting", [&] { throw api_error(422, body); });
    return 0;
  });
  EXPECT_EQ(status, 3);
  // The body is printed indented, with its keys in sorted order rather than insertion order.
  EXPECT_EQ(json_mode.out->text, "{\n  \"code\": \"invalid\",\n  \"title\": \"Unprocessable\"\n}\n");
  // The first diagnostic shows [spec] and file:line. The second, having only a severity, shows
  // [syntax] and no location.
  EXPECT_EQ(json_mode.err->text,
            "error: 422 Unprocessable (invalid)\n"
            "  error [spec] layers/a.toml:2: bad name (spec.invalid_name)\n"
            "  warning [syntax] m2 (c2)\n");
  // The flush runs once even though the command failed.
  EXPECT_EQ(json_mode.out->flushes, 1);

  TestContext table_mode;
  // Without JSON mode nothing reaches standard output, while the error lines stay the same.
  EXPECT_EQ(finish_dispatch(table_mode.ctx, [&]() -> int { throw api_error(422, body); }), 3);
  EXPECT_EQ(table_mode.out->text, "");
  EXPECT_EQ(table_mode.err->text, json_mode.err->text);
}

TEST(FinishDispatch, OtherErrorsAndStatuses) {
  TestContext usage;
  EXPECT_EQ(finish_dispatch(usage.ctx, []() -> int { throw core::UsageError("paths need a working copy"); }), 2);
  EXPECT_EQ(usage.err->text, "error: paths need a working copy\n");

  TestContext plain;
  EXPECT_EQ(finish_dispatch(plain.ctx, []() -> int {
              core::with_context("reading x", [] { throw core::Error("bad", {"cause"}); });
              return 0;
            }),
            1);
  // The message joins the context, the error and its cause with colons.
  EXPECT_EQ(plain.err->text, "error: reading x: bad: cause\n");

  TestContext check;
  EXPECT_EQ(finish_dispatch(check.ctx, [&]() -> int {
              check.out->write_all("result\n");
              // A nonzero result returned normally passes through untouched, with nothing on
              // standard error.
              return 3;
            }),
            3);
  EXPECT_EQ(check.out->text, "result\n");
  EXPECT_EQ(check.err->text, "");

  TestContext closed;
  closed.err->failing = true;
  closed.out->failing = true;
  closed.ctx.json = true;
  // With both streams failing, a status still comes back and no exception escapes.
  EXPECT_EQ(finish_dispatch(closed.ctx, []() -> int { throw api_error(404, Json::object()); }), 1);
}

TEST(RunMain, ParseOutcomesGoToTheirStreams) {
  struct Case {
    std::vector<std::string> args;
    int status;
    bool on_stdout;
    std::string starts_with;
  };
  // Help and version go to standard output with status 0. With no arguments, help goes to standard
  // error with status 2, as bad options do.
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
    commands::testing::TempDir dir;
    MainSetup setup;
    setup.args = c.args;
    setup.env.config_path = dir.path() / "config.toml";
    setup.io.out = commands::testing::borrow(*t.out);
    setup.io.err = commands::testing::borrow(*t.err);
    setup.io.in = std::move(t.ctx.in);
    EXPECT_EQ(run_main(std::move(setup)), c.status);
    const std::string& text = c.on_stdout ? t.out->text : t.err->text;
    EXPECT_EQ(text.substr(0, c.starts_with.size()), c.starts_with);
    EXPECT_EQ((c.on_stdout ? t.err : t.out)->text, "");
    // None of these outcomes creates the configuration file.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "config.toml"));
  }
}

TEST(RunMain, ContextFailuresPrintTheChain) {
  commands::testing::TempDir dir;
  // A context with a server but no token, so reading the configuration fails.
  std::filesystem::path config = dir.write("config.toml", "[contexts.a]\nserver = \"s\"\n");
  TestContext t;
  MainSetup setup;
  setup.args = {"context", "list"};
  setup.env.config_path = config;
  setup.io.out = commands::testing::borrow(*t.out);
  setup.io.err = commands::testing::borrow(*t.err);
  setup.io.in = std::move(t.ctx.in);
  EXPECT_EQ(run_main(std::move(setup)), 1);
  // The error names the file that was read and the missing field, and the status is 1.
  EXPECT_EQ(t.err->text, "error: reading " + config.string() + ": missing field `token`\n");
}

}  // namespace
}  // namespace qm::cli
