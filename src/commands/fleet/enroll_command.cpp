/*
 * Runs `agent enroll`: it settles the host name, the agent listener URL and an optional client
 * identity, then, when --out is given, refuses a directory there and, with --reuse, reads the
 * earlier file and asks the listener whether its token is still accepted. Only when no earlier
 * file is kept does it POST the enrollment with the enrollment token as bearer and hand the parsed
 * reply to the writers of enroll_files.h. The refusals that need no server (Vector without --out,
 * no agent URL, a directory or a non-regular file at --out, a helper with --reuse and an earlier
 * file) all come before the enrollment request. agent_enroll_row binds the arguments to EnrollArgs
 * and to run_agent_enroll.
 */
#include "commands/fleet/enroll_command.h"

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/enroll_files.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_lists.h"
#include "commands/output/streams.h"
#include "core/error.h"
#include "core/program.h"
#include "core/unicode.h"
#include "core/url.h"
#include "platform/files.h"
#include "platform/machine.h"

namespace qm::commands {

using core::Json;

namespace {

// An environment file or a bootstrap is a few lines; a larger file is not
// one that an enrollment wrote, and is enrolled over.
constexpr std::size_t kMaxEnrolledFileBytes = 1 << 20;

// Builds the listener path from the agent's name and an action, e.g. Telegraf and "enroll" give
// /agent/v1/telegraf/enroll, as the tests expect.
std::string agent_endpoint(EnrollAgent agent, std::string_view action) {
  return fmt::format("/agent/v1/{}/{}", enroll_agent_name(agent), action);
}

// Identity paths are joined onto the working directory without normalizing, so "pki/../pki/c.pem"
// from /work stays /work/pki/../pki/c.pem, while an absolute path such as /etc/k.pem replaces the
// working directory, as std::filesystem's operator/ does. The identity is set only when both
// --cert and --key are given, and the row makes each require the other.
api::AgentTarget agent_target(const CommandContext& ctx, const EnrollArgs& args, const std::string& agent_url) {
  api::AgentTarget target;
  target.agent_url = agent_url;
  if (args.cert && args.key) {
    target.client_identity = api::ClientIdentity{(ctx.working_dir / std::filesystem::path(*args.cert)).string(),
                                                 (ctx.working_dir / std::filesystem::path(*args.key)).string()};
  }
  return target;
}

// An explicit --hostname wins; otherwise the machine's name, converted lossily to UTF-8 so it can
// go into the JSON body.
std::string host_name_of(const EnrollArgs& args) {
  if (args.hostname) return *args.hostname;
  return core::utf8_lossy(platform::machine_host_name());
}

// --agent-url (or QUILLCTL_AGENT_URL) is used exactly as typed, trailing slash kept; otherwise it
// is derived from the transport's server URL, which the tests show turning port 8443 into 8444 and
// keeping other ports. With neither, the run stops before any request.
std::string agent_url_of(const CommandContext& ctx, const EnrollArgs& args) {
  if (args.agent_url) return *args.agent_url;
  std::optional<std::string> server = ctx.transport->server_url();
  if (!server) throw no_agent_url_error();
  return core::default_agent_url(*server);
}

// Whether `path` names a directory (links followed); false when that
// cannot be told.
bool is_directory(platform::FileSystem& files, const std::filesystem::path& path) {
  // A failed stat, such as for a path that does not exist yet, reads as not a directory, so a
  // missing --out goes on to be created later.
  try {
    return files.stat(path, true).type == platform::FileType::Directory;
  } catch (const core::Error&) {
    return false;
  }
}

// Stops the run before any request when the --out path names a directory
// (links followed), with or without --reuse: the enrollment could not write
// its file there, and the host would be enrolled with its credential lost.
void refuse_directory_out(CommandContext& ctx, const std::filesystem::path& path) {
  // EISDIR supplies the operating system's text, shown in the tests as "/work/etc: Is a directory
  // (os error 21)"; the run stops as an error, not as a usage error.
  if (is_directory(*ctx.system.files, path)) throw read_file_error(path, core::os_error_text(EISDIR));
}

// The text of an earlier --out file (not a directory: refuse_directory_out
// has run), when there is one that reads as UTF-8. Only a regular file is
// read: a FIFO or a device there stops the run before any request, as the
// enrollment would write over it. Any other failure (no file yet, one too
// large) enrolls afresh.
std::optional<std::string> read_enrolled_file(CommandContext& ctx, const std::filesystem::path& path) {
  try {
    // Reads at most kMaxEnrolledFileBytes; text that is not valid UTF-8 falls through to nullopt
    // below, so such a file is enrolled over instead of parsed.
    std::string text = ctx.system.files->read_file(path, kMaxEnrolledFileBytes);
    if (core::is_valid_utf8(text)) return text;
  } catch (const platform::NotRegularFile& error) {
    throw read_file_error(path, error.message());
  } catch (const core::Error&) {
    return std::nullopt;
  }
  return std::nullopt;
}

// True when the agent listener still accepts the token of the earlier file
// (any answer but 401).
bool still_enrolled(CommandContext& ctx, const EnrollArgs& args, const api::AgentTarget& target,
                    const std::string& token) {
  // The check is a GET of the agent's config with the file's token as its only header, sent to the
  // same listener and client identity as the enrollment would use.
  api::Request check = api::new_request(api::HttpMethod::Get, agent_endpoint(args.agent, "config"));
  check = api::add_header(std::move(check), "authorization", "Bearer " + token);
  check.agent_target = target;
  // Only 401 counts as refused: a 403 or a 500 keeps the earlier file rather than enrolling again.
  return api::send_with_retries(ctx.api(), std::move(check)).status != 401;
}

// Every body carries hostname, os and arch, then each agent adds its own keys: Telegraf's cert and
// key as normalized absolute paths (null when not given or not expressible), Vector's ca_file
// exactly as typed since it names a file on the enrolled host, and the helper this program's
// version.
Json enrollment_body(const CommandContext& ctx, const EnrollArgs& args, const std::string& host_name) {
  Json body{{"hostname", host_name}, {"os", platform::build_os_name()}, {"arch", platform::build_arch_name()}};
  auto absolute = [&](const std::optional<std::string>& path) -> Json {
    if (!path) return nullptr;
    std::optional<std::string> text = absolute_path_text(ctx.working_dir, *path);
    return text ? Json(core::utf8_lossy(*text)) : Json(nullptr);
  };
  switch (args.agent) {
    case EnrollAgent::Telegraf:
      body["tls_cert"] = absolute(args.cert);
      body["tls_key"] = absolute(args.key);
      break;
    case EnrollAgent::Vector: body["ca_file"] = args.ca_file ? Json(*args.ca_file) : Json(nullptr); break;
    case EnrollAgent::Helper: body["version"] = core::kProgramVersion; break;
  }
  return body;
}

}  // namespace

// Lines end at \n with a trailing \r dropped. The first line that matches the agent's prefix
// decides, even when its token is empty, so
// "TELEGRAF_CONTROLLER_TOKEN=\nTELEGRAF_CONTROLLER_TOKEN=later\n" yields nothing rather than
// "later".
std::optional<std::string> enrolled_token(EnrollAgent agent, std::string_view file_text) {
  constexpr std::string_view kTelegrafPrefix = "TELEGRAF_CONTROLLER_TOKEN=";
  constexpr std::string_view kVectorPrefix = "Authorization = \"Bearer ";
  while (!file_text.empty()) {
    std::size_t end = file_text.find('\n');
    std::string_view line = file_text.substr(0, end);
    // Drops the line and its newline; a last line without \n empties the view and ends the loop.
    file_text.remove_prefix(end == std::string_view::npos ? file_text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::optional<std::string_view> token;
    // Telegraf's prefix must start the untrimmed line, so an indented token line does not match.
    if (agent == EnrollAgent::Telegraf && line.substr(0, kTelegrafPrefix.size()) == kTelegrafPrefix) {
      token = core::trim_white_space(line.substr(kTelegrafPrefix.size()));
    } else if (agent == EnrollAgent::Vector) {
      std::string_view trimmed = core::trim_white_space(line);
      if (trimmed.substr(0, kVectorPrefix.size()) == kVectorPrefix) {
        std::string_view rest = trimmed.substr(kVectorPrefix.size());
        while (!rest.empty() && rest.back() == '"') rest.remove_suffix(1);
        token = rest;
      }
    }
    if (token) {
      if (token->empty()) return std::nullopt;
      return std::string(*token);
    }
  }
  return std::nullopt;
}

namespace {

// Order matters: the checks that need no server run first, the reuse GET precedes the POST, and
// the reply is parsed before anything is written, so a refused or non-JSON enrollment leaves --out
// untouched.
int run_agent_enroll(EnrollArgs args, CommandContext& ctx) {
  if (args.agent == EnrollAgent::Vector && !args.out) {
    throw message_error("Vector on Windows: pass --out FILE for its bootstrap, or use the Windows installer");
  }
  const std::string host_name = host_name_of(args);
  const std::string agent_url = agent_url_of(ctx, args);
  const api::AgentTarget target = agent_target(ctx, args, agent_url);

  if (args.out) {
    const std::filesystem::path out_path = ctx.working_dir / std::filesystem::path(*args.out);
    refuse_directory_out(ctx, out_path);
    std::optional<std::string> text;
    // Without --reuse an earlier file is never read and is simply enrolled over.
    if (args.reuse) text = read_enrolled_file(ctx, out_path);
    if (text) {
      // Raised only once an earlier file was read, so a helper's first --reuse run enrolls and the
      // next one is refused.
      if (args.agent == EnrollAgent::Helper) throw message_error("--reuse supports telegraf and vector");
      std::optional<std::string> token = enrolled_token(args.agent, *text);
      // A file with no usable token line enrolls again without sending the check.
      if (token && still_enrolled(ctx, args, target, *token)) {
        print_line(ctx, fmt::format("{} is still enrolled; kept {}", host_name, core::utf8_lossy(out_path.string())));
        return 0;
      }
    }
  }

  const std::string endpoint = agent_endpoint(args.agent, "enroll");
  api::Request request = api::new_request(api::HttpMethod::Post, endpoint);
  request = api::with_json_body(std::move(request), enrollment_body(ctx, args, host_name));
  request = api::add_header(std::move(request), "authorization", "Bearer " + args.token);
  request = api::add_header(std::move(request), "accept", "application/json");
  request.agent_target = target;
  // send_checked raises for an error status such as 422, and parse_success_body for a reply that
  // is not JSON, both before any file is written.
  api::Response response = api::send_checked(ctx.api(), std::move(request));
  const Json reply = api::parse_success_body(api::HttpMethod::Post, endpoint, response.body);

  // Vector can only reach here with --out set, as the top of the run refuses it otherwise.
  if (args.agent == EnrollAgent::Vector) return write_vector_enrollment(ctx, *args.out, reply, host_name);
  const std::string env_text =
      args.agent == EnrollAgent::Telegraf ? telegraf_env_text(reply) : helper_env_text(reply, agent_url);
  // With no --out the tests show the environment text going to standard output, in JSON mode as
  // well.
  return write_env_enrollment(ctx, args.out, host_name, env_text, reply);
}

// Parses the AGENT word; an unknown name is reported through the argument values as invalid.
EnrollAgent enroll_agent_value(const std::string& text, ArgValues& values) {
  if (std::optional<EnrollAgent> agent = parse_enroll_agent(text)) return *agent;
  throw values.invalid(text, "not an agent to enroll");
}

}  // namespace

// The order of the arg entries is the order the header documents. --cert and --key each require
// the other, --reuse requires --out, and the token may come from QUILLMESH_ENROLLMENT_TOKEN.
CommandSpec agent_enroll_row() {
  return command_row<run_agent_enroll>(
      "enroll", "Enroll this machine and write the env file", Effect::RemoteWrite,
      {arg<&EnrollArgs::agent>(ArgSpec::positional_arg("agent", "AGENT", "").value_list(kEnrollAgentNames).require(),
                               enroll_agent_value),
       arg<&EnrollArgs::token>(ArgSpec::option("token", "token", "TOKEN", "Enrollment token (qmn_\xE2\x80\xA6)")
                                   .require()
                                   .env("QUILLMESH_ENROLLMENT_TOKEN")
                                   .hidden_env_value()),
       arg<&EnrollArgs::cert>(ArgSpec::option("cert", "cert", "CERT", "Client certificate (PEM) for mTLS")
                                  .path_value()
                                  .requires_arg("key")),
       arg<&EnrollArgs::key>(
           ArgSpec::option("key", "key", "KEY", "Client key (PEM) for mTLS").path_value().requires_arg("cert")),
       arg<&EnrollArgs::out>(
           ArgSpec::option("out", "out", "OUT", "Env file to write (default: stdout); vector: the bootstrap only")
               .path_value()),
       arg<&EnrollArgs::reuse>(
           ArgSpec::flag("reuse", "reuse",
                         "Keep the --out file while the server accepts its token, enrolling only when it is "
                         "missing or refused (telegraf, vector), so a pod or a configuration run can repeat the "
                         "command")
               .requires_arg("out")),
       arg<&EnrollArgs::root>(ArgSpec::option("root", "root", "ROOT",
                                              "vector: the root the bootstrap, /etc/default/vector, the systemd "
                                              "drop-in and the identity files are written under")
                                  .path_value()
                                  .default_to("/")),
       arg<&EnrollArgs::ca_file>(ArgSpec::option("ca_file", "ca-file", "CA_FILE",
                                                 "vector: CA file on this host for the agent listener's certificate")),
       arg<&EnrollArgs::hostname>(
           ArgSpec::option("hostname", "hostname", "HOSTNAME", "Host name to enroll as (default: this machine's)")),
       arg<&EnrollArgs::agent_url>(ArgSpec::option("agent_url", "agent-url", "AGENT_URL",
                                                   "Agent listener URL (default: the server's, port 8444 for 8443)")
                                       .env("QUILLCTL_AGENT_URL"))});
}

}  // namespace qm::commands
