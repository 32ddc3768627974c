#pragma once
// The one road from the program's main into the command handlers.
#include "commands/framework/context.h"
#include "commands/root/grammar.h"

namespace qm::commands {

// Runs the command's handler; returns its exit status (0, or 3 when a check
// did not pass) or throws its error unchanged.
int run_command(Commands command, CommandContext& ctx);

}  // namespace qm::commands
