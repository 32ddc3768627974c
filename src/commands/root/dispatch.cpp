#include "commands/root/dispatch.h"

#include "commands/framework/command_helpers.h"

namespace qm::commands {

int run_command(Commands command, CommandContext& ctx) {
  auto* dispatched = std::get_if<DispatchedCommand>(&command.command);
  if (!dispatched) throw message_error("login and context are commands of quillctl itself");
  return dispatched->run(ctx);
}

}  // namespace qm::commands
