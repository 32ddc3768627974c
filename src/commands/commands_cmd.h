#pragma once
// `quillctl commands`: the command registry as a table for people or as one
// JSON document for an assistant.
#include <any>
#include <string>
#include <vector>

#include "commands/arg_parser.h"
#include "commands/arg_spec.h"
#include "commands/context.h"
#include "commands/grammar.h"
#include "commands/output/table.h"
#include "commands/registry.h"
#include "core/json.h"

namespace qm::commands {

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
int run_commands_command(const CommandsArgs& args, CommandContext& ctx);

// The hooks of the command table: arguments, reader and dispatcher arm.
void define_commands_command(CommandSpec& command);
std::any read_commands_command(Matches& matches);
int run_commands_arm(std::any args, CommandContext& ctx);

}  // namespace qm::commands
