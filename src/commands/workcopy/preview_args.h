#pragma once
// The arguments of the commands that ask the server what a working copy
// would give.
#include <string>
#include <vector>

#include "commands/framework/arg_spec.h"

namespace qm::commands {

struct ValidateArgs {
  std::vector<std::string> paths;
};

CommandSpec augment_validate_args(CommandSpec command);

}  // namespace qm::commands
