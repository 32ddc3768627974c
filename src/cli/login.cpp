#include "cli/login.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "api/transport_error.h"
#include "commands/output/terminal_text.h"
#include "core/api_error.h"
#include "core/error.h"
#include "core/printable_url.h"
#include "core/text.h"
#include "core/unicode.h"
#include "core/url.h"
#include "http/client.h"
#include "http/redirect.h"

namespace qm::cli {

using core::Json;

namespace {

// An answer is one short line (an API token); a first line longer than this
// is no answer, and reading stops there instead of filling memory.
constexpr std::size_t kMaxAnswerBytes = std::size_t{64} * 1024;
// The caller's identity is a small object; a longer reply is none.
constexpr std::size_t kMaxIdentityReplyBytes = std::size_t{1024} * 1024;

std::string failure_text(const std::exception& error) {
  if (const auto* api = dynamic_cast<const core::ApiError*>(&error)) return core::format_api_error(api->fields());
  return error.what();
}

// Why the check failed, by the failure's kind: TLS gets the hint about a
// private CA. A request that was never sent (the HTTP library could not be
// loaded, the request could not be made), never got through (no
// connection) or got no answer in time never reached a server that could
// turn the token down: its failure is said as every other command says it.
// Only a reply that does not prove the token (an error status, a body cut
// short or too large, a redirect that is not followed, a page from
// elsewhere) means that it was not accepted.
core::Error login_failure(const std::string& server_url, const std::exception& error) {
  const std::string server = core::printable_url(server_url);
  // The cause may carry the server's own text (an error's detail): one line.
  const std::string text = commands::one_line_text(failure_text(error));
  switch (api::transport_failure(error).value_or(api::TransportFailure::Http)) {
    case api::TransportFailure::Tls:
      return core::Error(
          fmt::format("cannot reach {} over TLS: {}\nIf the server uses a private CA, pass it with --ca-cert FILE (or "
                      "QUILLCTL_CA_CERT).",
                      server, text));
    case api::TransportFailure::Unavailable:
    case api::TransportFailure::Refused:
    case api::TransportFailure::Connect:
    case api::TransportFailure::Timeout: return core::Error(text);
    case api::TransportFailure::Http:
    case api::TransportFailure::TooLarge:
    case api::TransportFailure::Redirect: break;
  }
  return core::Error(fmt::format("{} did not accept the token: {}", server, text));
}

// The caller's identity from the check's reply, once the reply proves that
// the server took the token: it came from the server's own origin (a
// redirect elsewhere left the token behind, so nobody checked it) and its
// body is a JSON object (a captive portal's page or other bytes are not).
Json proven_identity(const api::Response& reply, const std::string& server) {
  std::optional<core::Url> expected = core::parse_url(server);
  std::optional<core::Url> actual = core::parse_url(reply.url);
  if (!actual) throw core::Error("the reply came from an unknown origin");
  const std::string origin = http::origin_of(*actual);
  if (!expected || origin != http::origin_of(*expected)) {
    throw core::Error(fmt::format("the reply came from another origin ({})", origin));
  }
  std::optional<Json> body = core::parse_json(reply.body);
  if (!body || !body->is_object()) throw core::Error("the reply is not a JSON object");
  return std::move(*body);
}

// " in tenant {slug}", " on the platform" or nothing; the slug is the
// server's text, shown on one line with its controls escaped.
std::string login_scope(const Json& me) {
  if (const Json* tenant = core::find_member(me, "tenant")) {
    if (const Json* slug = core::find_member(*tenant, "slug"); slug && slug->is_string()) {
      return " in tenant " + commands::one_line_text(slug->get_ref<const std::string&>());
    }
  }
  const Json* platform = core::find_member(me, "platform");
  if (platform && platform->is_boolean() && platform->get<bool>()) {
    return " on the platform";
  }
  return "";
}

}  // namespace

std::shared_ptr<api::ApiTransport> build_http_transport(std::optional<std::string> server,
                                                        std::optional<std::string> token,
                                                        std::optional<std::string> ca_cert) {
  return http::build_http_client(std::move(server), std::move(token), std::move(ca_cert));
}

std::string prompt_line(ProcessIo& io, std::string_view prompt) {
  std::string line;
  try {
    if (io.stdin_is_terminal) {
      {
        // What is typed is the API token: keep it off the screen. Echo goes
        // off before the prompt shows, so nothing typed after it is echoed.
        platform::EchoOff quiet(*io.system.terminal);
        io.err->write_all(prompt);
        io.err->flush();
        io.in->read_line(line, kMaxAnswerBytes);
      }
      io.err->write_all("\n");
    } else {
      // Only the first line is read: the rest of the input may never come
      // (a pipe left open) or never end (a device).
      io.in->read_line(line, kMaxAnswerBytes);
    }
  } catch (const platform::LineTooLong&) {
    throw core::Error(fmt::format("the first line of standard input is longer than {} bytes", kMaxAnswerBytes));
  }
  if (!core::is_valid_utf8(line)) throw core::Error("stream did not contain valid UTF-8");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return std::string(core::trim_white_space(line));
}

void run_login(const commands::LoginArgs& args, ProcessIo& io, const StartupEnv& env,
               const TransportFactory& make_transport) {
  const std::string server(core::trim_trailing(args.server, '/'));
  if (!server.starts_with("https://") && !server.starts_with("http://")) {
    throw core::UsageError("--server must be an http(s) URL");
  }
  std::string token = prompt_line(io, "API token (qmk_\u2026): ");
  if (!token.starts_with("qmk_")) throw core::UsageError("an API token starts with qmk_");

  std::optional<std::string> ca_cert;
  if (args.ca_cert) {
    if (args.ca_cert->empty()) throw core::Error("cannot make an empty path absolute");
    std::filesystem::path path(*args.ca_cert);
    ca_cert = (path.is_absolute() ? path : io.working_dir / path).string();
  } else {
    ca_cert = env.ca_cert;
  }

  std::shared_ptr<api::ApiTransport> transport = make_transport(server, token, ca_cert);
  Json me;
  try {
    api::Request check = api::new_request(api::HttpMethod::Get, "/api/v1/me");
    check.max_body_bytes = kMaxIdentityReplyBytes;
    me = proven_identity(api::send_checked(api::Client{*transport, *io.system.sleeper}, std::move(check)), server);
  } catch (const std::exception& error) {
    throw login_failure(server, error);
  }

  std::string name = args.name ? *args.name : default_context_name(server);
  update_config(env.config_path, *io.system.files, [&](Config& config) {
    upsert_context(config, name, Ctx{server, token, ca_cert});
  });

  const Json* display_name = core::find_member(me, "display_name");
  // The name is the server's text: shown on one line, its controls escaped.
  std::string who =
      display_name && display_name->is_string() ? commands::one_line_text(display_name->get<std::string>()) : "?";
  io.out->write_all(
      fmt::format("logged in to {} as {}{}; context {}\n", core::printable_url(server), who, login_scope(me), name));
}

std::vector<commands::TableRow> context_list_table_rows(const Config& config) {
  std::vector<commands::TableRow> rows;
  for (const auto& [name, ctx] : config.contexts) {
    rows.push_back({config.current == name ? "*" : "", name, core::printable_url(ctx.server)});
  }
  return rows;
}

std::vector<Json> context_list_json_rows(const Config& config) {
  std::vector<Json> rows;
  for (const auto& [name, ctx] : config.contexts) {
    rows.push_back(
        Json{{"current", config.current == name}, {"name", name}, {"server", core::printable_url(ctx.server)}});
  }
  return rows;
}

void run_context_command(const commands::ContextCommand& command, ProcessIo& io, const StartupEnv& env, bool json) {
  Config config = load_config(env.config_path, *io.system.files);
  if (std::holds_alternative<commands::ContextList>(command)) {
    if (json) {
      Json list = Json::array();
      for (Json& row : context_list_json_rows(config)) list.push_back(std::move(row));
      io.out->write_all(core::to_pretty_json(list) + "\n");
    } else {
      io.out->write_all(commands::render_table({"CURRENT", "NAME", "SERVER"}, context_list_table_rows(config)));
    }
    return;
  }
  const std::string& name = std::get<commands::ContextUse>(command).name;
  auto no_context = [&name] { return core::Error(fmt::format("no context {}", name)); };
  if (!config.contexts.count(name)) throw no_context();
  // Changed under the file's lock, from what the file holds by then.
  update_config(env.config_path, *io.system.files, [&](Config& latest) {
    if (!latest.contexts.count(name)) throw no_context();
    latest.current = name;
  });
  io.out->write_all(fmt::format("using context {}\n", name));
}

}  // namespace qm::cli
