#pragma once
// The program's main: one command per run, the error that ends it printed,
// the exit status decided.
#include <functional>
#include <string>
#include <vector>

#include "cli/login.h"
#include "cli/process.h"
#include "commands/framework/context.h"
#include "commands/root/grammar.h"

namespace qm::cli {

using Dispatcher = std::function<int(commands::Commands, commands::CommandContext&)>;

// Everything one run takes from its process; tests make their own.
struct MainSetup {
  std::vector<std::string> args;  // without the program path
  StartupEnv env;
  ProcessIo io;
  TransportFactory make_transport = build_http_transport;
  Dispatcher dispatch;  // run_command when empty
};

int run_main(MainSetup setup);

// The road of every command but `login` and `context`: the configuration,
// the context's server, token and CA certificate, the transport (only for a
// command that calls the server), the command context, then the dispatcher.
int run_dispatch_path(commands::Cli cli, MainSetup& setup);

// The process entry's one call: reads the process's arguments, environment
// and streams and runs.
int run_program(int argc, char** argv);

// 2 for a UsageError, 3 for an ApiError with status 409, 412 or 422, else 1.
int exit_code_for_error(const std::exception& error);

// Prints the error that ends a run, the one way every command's error is
// shown: for an ApiError, in JSON mode its reply body on standard output
// first, then "error: " with its line and one indented line per
// diagnostic; for any other error "error: " and its chain; nothing for a
// write whose reader has gone away (platform::ReaderGone: standard output
// piped into `head`). Write failures are ignored. Returns the exit status
// of the error.
int report_error(platform::Writer& out, platform::Writer& err, bool json, const std::exception& error);

// Runs the dispatched command and turns its outcome into the exit status,
// printing an error with report_error; flushes standard output last.
int finish_dispatch(commands::CommandContext& ctx, const std::function<int()>& run);

}  // namespace qm::cli
