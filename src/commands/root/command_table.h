#pragma once
// The table of top-level commands: every command's record, in the order of
// the command line. A family adds a command by defining its record in its
// own folder (see commands/framework/command_record.h) and one row here.
#include <span>

#include "commands/framework/command_record.h"

namespace qm::commands {

std::span<const CommandRecord* const> command_records();

// The record of the top-level command with this name, or nullptr.
const CommandRecord* find_command_record(std::string_view name);

}  // namespace qm::commands
