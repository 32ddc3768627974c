/*
 * Runs a parsed command: it refuses login and context, then calls the handler of the first command
 * row with the same name, passing the arguments and the context, and throws when no such row has a
 * handler.
 */
#include "commands/dispatch.h"

#include "commands/command_helpers.h"
#include "commands/command_table.h"

namespace qm::commands {

int run_command(Commands command, CommandContext& ctx) {
  if (command.name == "login" || command.name == "context") {
    throw message_error("login and context are commands of quillctl itself");
  }
  for (const CommandRow& row : command_rows()) {
    if (row.name == command.name && row.run) return row.run(std::move(command.args), ctx);
  }
  throw core::Error("no handler for the command " + command.name);
}

}  // namespace qm::commands
