#pragma once
// `quillctl enrollment-token`: the credentials with which new agents join
// the fleet, and the install snippets that enrol an agent with one.
//
//   list            GET    /api/v1/enrollment-tokens (one page)
//   create NAME     POST   /api/v1/enrollment-tokens
//                     {"agent_kind","expires_at","host_kind","labels","max_uses","mode","name","owner",
//                      "requires_approval"}, every member present (null for an option not given)
//   revoke ID       DELETE /api/v1/enrollment-tokens/{id}   (by id or name; the message shows the id)
//
// `create` shows the token's secret once: in table mode the secret alone on
// standard output, then on standard error
// "enrollment token {name} ({id}): shown once", an empty line and the install
// snippet, which never holds the token (it asks for it). In JSON mode the
// reply alone, with the snippet added as "install". The POST is never
// repeated, so a lost reply cannot mint a second token. Each subcommand's
// record below is filled by its row (enrollment_token_command.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/command_record.h"
#include "core/agent_kind.h"

namespace qm::commands {

namespace enrollment_token {
struct List {};
struct Create {
  std::string name;
  core::AgentKind kind = core::AgentKind::Telegraf;
  std::vector<std::string> labels;  // KEY=VALUE, in command-line order
  std::optional<std::string> host_kind;
  std::optional<std::string> owner;
  std::optional<std::string> mode;
  bool requires_approval = false;
  std::optional<std::int64_t> max_uses;
  std::optional<std::string> expires;
};
struct Revoke {
  std::string id;
};
}  // namespace enrollment_token

// The install snippet for an agent kind ("telegraf", "vector",
// "elastic-agent"; any other name gets the platform agent's) against the
// agent listener's URL. Its first line asks for the token and exports it as
// QUILLMESH_ENROLLMENT_TOKEN; every line ends with "\n". A URL holding any
// character outside [A-Za-z0-9:/._-] is written in single quotes for the
// shell (shell_word), so that no character of it is read as shell syntax.
std::string enrollment_instructions(std::string_view agent_kind, std::string_view agent_url);

// The text as one word of a POSIX shell: unchanged when every character is
// one of [A-Za-z0-9:/._-] (the empty text too), else in single quotes, each
// "'" in it written as '\''.
std::string shell_word(std::string_view text);

extern const CommandRecord kEnrollmentTokenCommand;

}  // namespace qm::commands
