#pragma once
// The commands of the working-copy family, one record each, in the order
// of the command line: spec (pull, rules), status, diff, log, restore,
// rebase, validate, render, explain, impact and changeset.
#include "commands/framework/command_record.h"

namespace qm::commands {

extern const CommandRecord kSpecCommand;
extern const CommandRecord kStatusCommand;
extern const CommandRecord kDiffCommand;
extern const CommandRecord kLogCommand;
extern const CommandRecord kRestoreCommand;
extern const CommandRecord kRebaseCommand;
extern const CommandRecord kValidateCommand;
extern const CommandRecord kRenderCommand;
extern const CommandRecord kExplainCommand;
extern const CommandRecord kImpactCommand;
extern const CommandRecord kChangesetCommand;

}  // namespace qm::commands
