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
// an entity tag gives a PUT without if-match. Each subcommand's record
// below is filled by its row (assistant_command.cpp).
#include <string>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace providers {
struct Get {};
struct Set {
  std::string file;
};
}  // namespace providers

extern const CommandRecord kAssistantCommand;

}  // namespace qm::commands
