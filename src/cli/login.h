#pragma once
// The two commands the program's main runs itself: `login` and `context`.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/request.h"
#include "cli/config.h"
#include "cli/process.h"
#include "commands/output/table.h"
#include "commands/root/grammar.h"
#include "core/json.h"

namespace qm::cli {

// Makes the transport of the login check (the real one builds an HttpClient).
using TransportFactory = std::function<std::shared_ptr<api::ApiTransport>(
    std::optional<std::string> server, std::optional<std::string> token, std::optional<std::string> ca_cert)>;
std::shared_ptr<api::ApiTransport> build_http_transport(std::optional<std::string> server,
                                                        std::optional<std::string> token,
                                                        std::optional<std::string> ca_cert);

// Checks the token with GET /api/v1/me and saves the context as current.
// The check passes only on a 2xx reply from the server's own origin (not
// from where a redirect led) whose body is a JSON object of at most 1 MiB;
// otherwise "{server} did not accept the token: {why}" and the
// configuration file is left as it was. The server is saved as typed and
// shown, in every line, without its password (core::printable_url).
void run_login(const commands::LoginArgs& args, ProcessIo& io, const StartupEnv& env,
               const TransportFactory& make_transport = build_http_transport);

// Asks for one line: on a terminal after a prompt on standard error, with
// echo off; otherwise the first line of standard input, without a prompt.
// Only that line is read (the input may stay open); a line longer than
// 64 KiB fails with "the first line of standard input is longer than 65536
// bytes", input that is not UTF-8 with "stream did not contain valid UTF-8".
std::string prompt_line(ProcessIo& io, std::string_view prompt);

void run_context_command(const commands::ContextCommand& command, ProcessIo& io, const StartupEnv& env, bool json);

// The rows of `context list`: the server URLs shown without their password
// (core::printable_url), as login's lines show them; the file keeps them as
// typed.
std::vector<commands::TableRow> context_list_table_rows(const Config& config);
std::vector<core::Json> context_list_json_rows(const Config& config);

}  // namespace qm::cli
