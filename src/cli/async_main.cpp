/*
 * Runs the command-line program: it parses the arguments, then handles the login and context
 * commands directly. Every other command gets an API transport built from the configuration and
 * environment and goes to a dispatcher. Parse outcomes that stop the program are written to the
 * stream the parser picks, with the parser's status. Other failures become error lines on standard
 * error and an exit status: 2 for usage errors, 3 for API statuses 409, 412 and 422, and 1
 * otherwise.
 */
#include "cli/async_main.h"

#include <csignal>

#include "cli/version.h"
#include "commands/command_helpers.h"
#include "commands/dispatch.h"
#include "commands/output/streams.h"
#include "core/api_error.h"
#include "core/error.h"

namespace qm::cli {

static_assert(commands::kGrammarVersion == kVersion, "the grammar and the program show one version");

namespace {

// Swallows write failures so that reporting an error never raises a second one, for example on a
// closed pipe.
void write_ignoring_failure(commands::Writer& writer, std::string_view text) {
  try {
    writer.write_all(text);
  } catch (const std::exception&) {
  }
}

void print_error_line(commands::Writer& err, const std::exception& error) {
  write_ignoring_failure(err, std::string("error: ") + error.what() + "\n");
}

}  // namespace

int exit_code_for_error(const std::exception& error) {
  // Goes by dynamic type; the tests expect the same codes for errors passed through with_context.
  if (dynamic_cast<const core::UsageError*>(&error)) return 2;
  if (const auto* api = dynamic_cast<const core::ApiError*>(&error)) {
    std::uint16_t status = api->status();
    return status == 409 || status == 412 || status == 422 ? 3 : 1;
  }
  return 1;
}

int finish_dispatch(commands::CommandContext& ctx, const std::function<int()>& run) {
  int status = 0;
  try {
    status = run();
  } catch (const core::ApiError& error) {
    status = exit_code_for_error(error);
    // In JSON mode the API's error body goes to standard output first; a failure to print it does
    // not stop the error lines.
    if (ctx.json) {
      try {
        commands::print_json(ctx, error.body());
      } catch (const std::exception&) {
      }
    }
    commands::eprint_line(ctx, "error: " + core::format_api_error(error.fields()));
    // Each diagnostic goes on its own line, indented two spaces under the summary.
    for (const core::Diagnostic& diagnostic : error.diagnostics()) {
      commands::eprint_line(ctx, "  " + commands::format_diagnostic_line(diagnostic));
    }
  } catch (const std::exception& error) {
    status = exit_code_for_error(error);
    commands::eprint_line(ctx, std::string("error: ") + error.what());
  }
  try {
    // Flushed on every path, result or error; a failed flush leaves the status unchanged.
    ctx.out->flush();
  } catch (const std::exception&) {
  }
  return status;
}

int run_main(MainSetup setup) {
  ProcessIo& io = setup.io;
  commands::Cli cli;
  try {
    cli = commands::parse_cli(setup.args, version_text());
  } catch (const commands::CliParseError& parse) {
    // Help and version text may belong on standard output and errors on standard error; the parser
    // decides and also supplies the status.
    write_ignoring_failure(parse.to_stdout() ? *io.out : *io.err, parse.text());
    return parse.exit_code();
  }
  const bool json = cli.global.output == commands::OutputFormat::Json;

  // These two commands run before run_dispatch_path loads the configuration and builds a
  // transport.
  if (cli.command.name == "login" || cli.command.name == "context") {
    try {
      if (cli.command.name == "login") {
        run_login(std::any_cast<const commands::LoginArgs&>(cli.command.args), io, setup.env, setup.make_transport);
      } else {
        run_context_command(std::any_cast<const commands::ContextCommand&>(cli.command.args), io, setup.env, json);
      }
      return 0;
    } catch (const std::exception& error) {
      print_error_line(*io.err, error);
      return exit_code_for_error(error);
    }
  }

  return run_dispatch_path(std::move(cli), setup);
}

int run_dispatch_path(commands::Cli cli, MainSetup& setup) {
  ProcessIo& io = setup.io;
  const bool json = cli.global.output == commands::OutputFormat::Json;
  std::shared_ptr<commands::ApiTransport> transport;
  try {
    Config config = load_config(setup.env.config_path);
    std::optional<std::string> ca = resolve_ca_cert(config, cli.global.context, setup.env.ca_cert);
    ServerAndToken resolved =
        resolve_server_and_token(config, cli.global.context, setup.env.server, setup.env.token);
    transport = setup.make_transport(resolved.server, resolved.token, ca);
  } catch (const std::exception& error) {
    print_error_line(*io.err, error);
    return 1;
  }

  commands::CommandContext ctx;
  ctx.working_dir = io.working_dir;
  ctx.cache_dir = setup.env.cache_dir;
  ctx.poll_interval = setup.env.poll_interval;
  ctx.transport = std::move(transport);
  // The streams move into the context, so setup.io holds none of them afterwards.
  ctx.out = std::move(io.out);
  ctx.err = std::move(io.err);
  ctx.in = std::move(io.in);
  ctx.stdin_is_terminal = io.stdin_is_terminal;
  ctx.json = json;
  ctx.no_wait = cli.global.no_wait;
  // An empty setup.dispatch falls back to the real command runner.
  Dispatcher dispatch = setup.dispatch ? setup.dispatch : Dispatcher(commands::run_command);
  return finish_dispatch(ctx, [&] { return dispatch(std::move(cli.command), ctx); });
}

int async_main(int argc, char** argv) {
  // A closed pipe on standard output is a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  MainSetup setup;
  for (int i = 1; i < argc; ++i) setup.args.emplace_back(argv[i]);
  setup.io = process_io();
  setup.env = read_startup_env();
  return run_main(std::move(setup));
}

int run_runtime(int argc, char** argv) { return async_main(argc, argv); }

}  // namespace qm::cli
