#pragma once
// `quillctl commands`: the command registry as a table for people or as one
// JSON document for an assistant.
#include <string>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "commands/framework/command_record.h"
#include "commands/framework/command_row.h"
#include "commands/framework/context.h"
#include "commands/output/table.h"
#include "commands/registry/registry.h"
#include "core/json.h"

namespace qm::commands {

struct CommandsArgs {
  bool json = false;
  bool assistant = false;
};

// --json and --assistant.
ArgList<CommandsArgs> commands_args();

// Every runnable command of the program's grammar, in grammar order, and
// those an assistant may offer.
std::vector<CommandEntry> registry_entries();
std::vector<CommandEntry> assistant_entries();

// {"program", "version", "global_args", "commands"}; with `assistant` the
// program is "qm" and only the assistant's commands are listed.
core::Json registry_json(bool assistant);
core::Json effect_to_json(Effect effect);
core::Json entry_to_json(const CommandEntry& entry);
core::Json arg_to_json(const CommandArg& arg);
// COMMAND, EFFECT, PURPOSE of each entry.
std::vector<TableRow> commands_table_rows(const std::vector<CommandEntry>& entries);

// The handler: prints the registry (the global --output plays no part) and
// returns exit status 0.
int run_commands_command(CommandsArgs args, CommandContext& ctx);

extern const CommandRecord kCommandsCommand;

}  // namespace qm::commands
