#include "cli/program.h"

#include <csignal>

#include <fmt/format.h>

#include "api/transport_error.h"
#include "cli/version.h"
#include "commands/framework/command_helpers.h"
#include "commands/output/terminal_text.h"
#include "commands/root/dispatch.h"
#include "core/api_error.h"
#include "core/error.h"
#include "core/json.h"
#include "platform/io.h"

namespace qm::cli {

static_assert(commands::kGrammarVersion == kVersion, "the grammar and the program show one version");

namespace {

void write_ignoring_failure(platform::Writer& writer, std::string_view text) {
  try {
    writer.write_all(text);
  } catch (const std::exception&) {
  }
}

// The transport of a command that never calls the server: the HTTP client
// is not set up for it, so that nothing it needs (a CA file, a proxy) can
// stop a command that works locally.
class NoServerTransport : public api::ApiTransport {
 public:
  std::optional<std::string> server_url() const override { return std::nullopt; }
  api::Response send(api::Request request) override {
    throw api::TransportError(api::TransportFailure::Refused,
                              fmt::format("{} {}", api::method_name(request.method), request.path),
                              {"this command does not call the server"});
  }
};

bool calls_server(const commands::Commands& command) {
  const auto* dispatched = std::get_if<commands::DispatchedCommand>(&command.command);
  return !dispatched || !dispatched->record || dispatched->record->server == commands::Server::Called;
}

}  // namespace

int exit_code_for_error(const std::exception& error) {
  if (dynamic_cast<const core::UsageError*>(&error)) return 2;
  if (const auto* api = dynamic_cast<const core::ApiError*>(&error)) {
    std::uint16_t status = api->status();
    return status == 409 || status == 412 || status == 422 ? 3 : 1;
  }
  return 1;
}

int report_error(platform::Writer& out, platform::Writer& err, bool json, const std::exception& error) {
  // The reader of standard output went away (`quillctl status | head -1`):
  // it has what it wanted, and a message would only get in the way. The
  // status stays that of a failed write.
  if (dynamic_cast<const platform::ReaderGone*>(&error)) return exit_code_for_error(error);
  if (const auto* api = dynamic_cast<const core::ApiError*>(&error)) {
    if (json) write_ignoring_failure(out, core::to_pretty_json(api->body()) + "\n");
    // The title, detail and diagnostics are the server's text: one line each.
    // Our notes follow them, a line each too.
    std::string text = "error: " + commands::one_line_text(core::format_api_error(api->fields())) + "\n";
    for (const core::Diagnostic& diagnostic : api->diagnostics()) {
      text += "  " + commands::one_line_text(commands::format_diagnostic_line(diagnostic)) + "\n";
    }
    for (const std::string& note : api->notes()) text += commands::one_line_text(note) + "\n";
    write_ignoring_failure(err, text);
  } else {
    // Our messages may hold a line break of their own (a hint on a line of
    // its own); anything else that could act on the terminal is escaped.
    write_ignoring_failure(err, "error: " + commands::block_text(error.what()) + "\n");
  }
  return exit_code_for_error(error);
}

int finish_dispatch(commands::CommandContext& ctx, const std::function<int()>& run) {
  int status = 0;
  try {
    status = run();
  } catch (const std::exception& error) {
    status = report_error(*ctx.out, *ctx.err, ctx.json, error);
  }
  try {
    ctx.out->flush();
  } catch (const std::exception&) {
  }
  return status;
}

int run_main(MainSetup setup) {
  ProcessIo& io = setup.io;
  commands::Cli cli;
  try {
    cli = commands::parse_cli(setup.args, version_text(), *io.system.env);
  } catch (const commands::CliParseError& parse) {
    write_ignoring_failure(parse.to_stdout() ? *io.out : *io.err, parse.text());
    return parse.exit_code();
  }
  const bool json = cli.global.output == commands::OutputFormat::Json;

  if (const auto* login = std::get_if<commands::LoginArgs>(&cli.command.command)) {
    try {
      run_login(*login, io, setup.env, setup.make_transport);
      return 0;
    } catch (const std::exception& error) {
      return report_error(*io.out, *io.err, json, error);
    }
  }
  if (const auto* context = std::get_if<commands::ContextCommand>(&cli.command.command)) {
    try {
      run_context_command(*context, io, setup.env, json);
      return 0;
    } catch (const std::exception& error) {
      return report_error(*io.out, *io.err, json, error);
    }
  }
  return run_dispatch_path(std::move(cli), setup);
}

int run_dispatch_path(commands::Cli cli, MainSetup& setup) {
  ProcessIo& io = setup.io;
  std::shared_ptr<api::ApiTransport> transport;
  try {
    Config config = load_config(setup.env.config_path, *io.system.files);
    std::optional<std::string> ca = resolve_ca_cert(config, cli.global.context, setup.env.ca_cert);
    ServerAndToken resolved = resolve_server_and_token(config, cli.global.context, setup.env.server, setup.env.token);
    if (calls_server(cli.command)) {
      transport = setup.make_transport(resolved.server, resolved.token, ca);
    } else {
      transport = std::make_shared<NoServerTransport>();
    }
  } catch (const std::exception& error) {
    report_error(*io.out, *io.err, false, error);
    return 1;
  }

  commands::CommandContext ctx;
  ctx.working_dir = io.working_dir;
  ctx.cache_dir = setup.env.cache_dir;
  ctx.poll_interval = setup.env.poll_interval;
  ctx.transport = std::move(transport);
  ctx.out = std::move(io.out);
  ctx.err = std::move(io.err);
  ctx.in = std::move(io.in);
  ctx.stdin_is_terminal = io.stdin_is_terminal;
  ctx.json = cli.global.output == commands::OutputFormat::Json;
  ctx.no_wait = cli.global.no_wait;
  ctx.system = io.system;
  Dispatcher dispatch = setup.dispatch ? setup.dispatch : Dispatcher(commands::run_command);
  return finish_dispatch(ctx, [&] { return dispatch(std::move(cli.command), ctx); });
}

int run_program(int argc, char** argv) {
  // A closed pipe on standard output is a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  MainSetup setup;
  for (int i = 1; i < argc; ++i) setup.args.emplace_back(argv[i]);
  setup.io = process_io();
  setup.env = read_startup_env(*setup.io.system.env);
  return run_main(std::move(setup));
}

}  // namespace qm::cli
