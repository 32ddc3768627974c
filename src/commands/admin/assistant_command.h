#pragma once
// `quillctl assistant providers`: the tenant's list of LLM providers for
// the platform's assistant.
//
//   assistant providers get       GET /api/v1/assistant/providers
//   assistant providers set FILE  GET /api/v1/assistant/providers (for its entity tag), then
//                                 PUT /api/v1/assistant/providers with if-match: {tag}
//                                 and the file's JSON ({"items": [...]}; a bare array is wrapped)
//                                 "set {n} provider(s)", n counted in the PUT's reply
//
// The if-match header makes the PUT fail (412, exit status 3) when someone
// changed the list after the GET; nothing retries it. A GET reply without
// an entity tag gives a PUT without if-match.
#include <string>
#include <variant>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

namespace providers {
struct Get {};
struct Set {
  std::string file;
};
}  // namespace providers
using ProvidersCommand = std::variant<providers::Get, providers::Set>;
namespace assistant {
struct Providers {
  ProvidersCommand command;
};
}  // namespace assistant
using AssistantCommand = std::variant<assistant::Providers>;

CommandSpec augment_assistant_command(CommandSpec command);
AssistantCommand assistant_command_from_matches(Matches& matches);
int run_assistant_command(AssistantCommand command, CommandContext& ctx);

extern const CommandRecord kAssistantCommand;

}  // namespace qm::commands
