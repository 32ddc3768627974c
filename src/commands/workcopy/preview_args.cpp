#include "commands/workcopy/preview_args.h"

namespace qm::commands {

CommandSpec augment_validate_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("paths", "PATHS", "Only report diagnostics of these files").take_all());
  return command;
}

}  // namespace qm::commands
