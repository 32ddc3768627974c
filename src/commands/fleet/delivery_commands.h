#pragma once
// `quillctl placements` (how the placements picked hosts: one row per
// placement group) and `quillctl releases` (the release pointer of each agent
// kind). One GET each, no arguments, no paging.
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

int run_placements_command(CommandContext& ctx);  // GET /api/v1/placements
int run_releases_command(CommandContext& ctx);    // GET /api/v1/releases

extern const CommandRecord kPlacementsCommand;
extern const CommandRecord kReleasesCommand;

}  // namespace qm::commands
