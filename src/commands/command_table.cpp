#include "commands/command_table.h"

#include <array>

#include "commands/commands_cmd.h"
#include "commands/grammar.h"
#include "commands/tools_mib.h"

namespace qm::commands {

namespace {

void define_login(CommandSpec& command) { command = augment_login_args(std::move(command)); }
std::any read_login(Matches& matches) { return login_args_from_matches(matches); }
void define_context(CommandSpec& command) { command = augment_context_command(std::move(command)); }
std::any read_context(Matches& matches) { return context_command_from_matches(matches); }

// Rows in the order of the command line. `login` and `context` are run by
// the program's main itself and have no arm here.
const std::array kRows = {
    CommandRow{"login", "Store a context (server and API token) and make it current", false, define_login,
               read_login, nullptr},
    CommandRow{"context", "List or switch contexts", true, define_context, read_context, nullptr},
    CommandRow{"commands", "Print the command registry (names, arguments, effects)", false, define_commands_command,
               read_commands_command, run_commands_arm},
    CommandRow{"mib", "Numeric OIDs of SNMP MIB files; inputs.snmp options for chosen objects", false,
               define_mib_command, read_mib_command, run_mib_arm},
};

}  // namespace

std::span<const CommandRow> command_rows() { return kRows; }

}  // namespace qm::commands
