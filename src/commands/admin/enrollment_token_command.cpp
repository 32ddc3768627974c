#include "commands/admin/enrollment_token_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/account_commands.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_checks.h"
#include "commands/framework/value_lists.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "core/printable_url.h"
#include "core/text.h"
#include "core/url.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kEnrollmentTokens = "/api/v1/enrollment-tokens";

// Asks for the token without echoing it, so that it never appears in the
// snippet, the shell's history or the screen.
constexpr std::string_view kTokenLine =
    "read -rsp 'Enrollment token: ' QUILLMESH_ENROLLMENT_TOKEN && echo && export QUILLMESH_ENROLLMENT_TOKEN\n";

// The snippets by kind; each "{0}" stands for the agent URL.
constexpr std::string_view kTelegrafSnippet =
    "# enroll (once per machine):\n"
    "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll telegraf --agent-url {0} "
    "--out /etc/telegraf/quillmesh.env\n"
    "# service:\n"
    "telegraf --config {0}/agent/v1/telegraf/config --config-url-watch-interval 1m --config-url-retry-attempts -1\n";
constexpr std::string_view kVectorSnippet =
    "# enroll (once per machine): bootstrap, /etc/default/vector, systemd drop-in\n"
    "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillctl agent enroll vector --agent-url {0}\n"
    "# service:\n"
    "sudo systemctl daemon-reload && sudo systemctl enable --now vector\n";
constexpr std::string_view kElasticAgentSnippet =
    "sudo ./elastic-agent install --url={0} --enrollment-token=\"$QUILLMESH_ENROLLMENT_TOKEN\"\n";
constexpr std::string_view kQuillmeshAgentSnippet =
    "sudo --preserve-env=QUILLMESH_ENROLLMENT_TOKEN quillmesh-agent run --server-url {0}\n";

bool is_plain_shell_char(char c) {
  return core::is_ascii_alpha(c) || core::is_ascii_digit(c) || c == ':' || c == '/' || c == '.' || c == '_' || c == '-';
}

// The agent listener's URL for the snippets: from the server URL of the
// transport, or the empty text when there is none. The snippets are shown,
// so a password of the server URL is not (core::printable_url).
std::string agent_url(const CommandContext& ctx) {
  std::optional<std::string> server = ctx.transport->server_url();
  return server ? core::printable_url(core::default_agent_url(*server)) : std::string();
}

int run_enrollment_token_list(const enrollment_token::List&, CommandContext& ctx) {
  print_enrollment_tokens(ctx, api::get_json(ctx.api(), kEnrollmentTokens));
  return 0;
}

int run_enrollment_token_create(const enrollment_token::Create& create, CommandContext& ctx) {
  // Checked before anything is sent.
  const std::map<std::string, std::string> labels = parse_key_values(create.labels);
  const std::string_view kind = core::agent_kind_name(create.kind);
  const Json body{{"name", create.name},
                  {"agent_kind", std::string(kind)},
                  {"labels", labels},
                  {"host_kind", text_or_null(create.host_kind)},
                  {"owner", text_or_null(create.owner)},
                  {"mode", text_or_null(create.mode)},
                  {"requires_approval", create.requires_approval},
                  {"max_uses", create.max_uses ? Json(*create.max_uses) : Json(nullptr)},
                  {"expires_at", text_or_null(create.expires)}};
  Json reply = api::post_json(ctx.api(), kEnrollmentTokens, body);
  const std::string snippet = enrollment_instructions(kind, agent_url(ctx));
  if (ctx.json) {
    // A reply that is neither an object nor empty has no place for the
    // snippet: it is printed as the server sent it.
    if (reply.is_null()) reply = Json::object();
    if (reply.is_object()) reply["install"] = snippet;
    print_json(ctx, reply);
    return 0;
  }
  print_secret_line(ctx, reply);
  eprint_line(ctx, fmt::format("enrollment token {} ({}): shown once", cell(reply, "name"), cell(reply, "id")));
  eprint_line(ctx, "");
  // One line at a time: each line of the snippet is shown as it is, and an
  // empty line ends the notice.
  std::size_t start = 0;
  while (start < snippet.size()) {
    const std::size_t end = snippet.find('\n', start);
    eprint_line(ctx, std::string_view(snippet).substr(start, end - start));
    start = end + 1;
  }
  eprint_line(ctx, "");
  return 0;
}

int run_enrollment_token_revoke(const enrollment_token::Revoke& revoke, CommandContext& ctx) {
  const ResolvedId id = resolve_by_name(ctx, kEnrollmentTokens, "name", revoke.id);
  api::delete_json(ctx.api(), object_path(kEnrollmentTokens, id));
  return print_done(ctx, nullptr, fmt::format("revoked enrollment token {}", id.id));
}

}  // namespace

std::string shell_word(std::string_view text) {
  bool plain = true;
  for (char c : text) plain = plain && is_plain_shell_char(c);
  if (plain) return std::string(text);
  std::string word = "'";
  for (char c : text) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  word += '\'';
  return word;
}

std::string enrollment_instructions(std::string_view agent_kind, std::string_view agent_url) {
  std::string_view snippet = kQuillmeshAgentSnippet;
  if (agent_kind == "telegraf") {
    snippet = kTelegrafSnippet;
  } else if (agent_kind == "vector") {
    snippet = kVectorSnippet;
  } else if (agent_kind == "elastic-agent") {
    snippet = kElasticAgentSnippet;
  }
  return std::string(kTokenLine) + fmt::format(fmt::runtime(snippet), shell_word(agent_url));
}

namespace {

// The agent kind of --kind. The parser has already kept the value to the
// listed names, each of which is a kind.
core::AgentKind agent_kind_of(const std::string& text, ArgValues& values) {
  std::optional<core::AgentKind> parsed = parse_agent_kind(text);
  if (!parsed) throw values.invalid(text, "not an agent kind");
  return *parsed;
}

CommandSpec augment_enrollment_token_command(CommandSpec command) {
  using enrollment_token::Create;
  using enrollment_token::Revoke;
  command.add(command_row<run_enrollment_token_list>("list", "Enrollment tokens", Effect::RemoteRead));
  command.add(command_row<run_enrollment_token_create>(
      "create", "Create an enrollment token; prints it and install snippets once", Effect::RemoteWrite,
      {arg<&Create::name>(ArgSpec::positional_arg("name", "NAME", "").require()),
       arg<&Create::kind>(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames).require(),
                          agent_kind_of),
       arg<&Create::labels>(ArgSpec::option("labels", "label", "LABELS", "KEY=VALUE enrollment labels").append()),
       arg<&Create::host_kind>(ArgSpec::option("host_kind", "host-kind", "HOST_KIND", "")),
       arg<&Create::owner>(ArgSpec::option("owner", "owner", "OWNER", "Owner team of the hosts it enrolls")),
       arg<&Create::mode>(ArgSpec::option("mode", "mode", "MODE", "enroll or class")),
       arg<&Create::requires_approval>(ArgSpec::flag("requires_approval", "requires-approval", "")),
       arg<&Create::max_uses>(ArgSpec::option("max_uses", "max-uses", "MAX_USES", "").checked(int64_value()),
                              checked_int64),
       arg<&Create::expires>(ArgSpec::option("expires", "expires", "EXPIRES", ""))}));
  command.add(
      command_row<run_enrollment_token_revoke>("revoke", "Revoke an enrollment token", Effect::RemoteWrite,
                                               {arg<&Revoke::id>(ArgSpec::positional_arg("id", "ID", "").require())}));
  return command;
}

}  // namespace

constinit const CommandRecord kEnrollmentTokenCommand{"enrollment-token", "Enrollment tokens", Server::Called,
                                                      Shape::Group, augment_enrollment_token_command};

}  // namespace qm::commands
