#pragma once
// `quillctl placements` (how the placements picked hosts: one row per
// placement group) and `quillctl releases` (the release pointer of each agent
// kind). One GET each, no arguments, no paging:
//
//   placements  GET /api/v1/placements
//   releases    GET /api/v1/releases
#include "commands/framework/command_record.h"

namespace qm::commands {

extern const CommandRecord kPlacementsCommand;
extern const CommandRecord kReleasesCommand;

}  // namespace qm::commands
