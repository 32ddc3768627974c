#include "commands/framework/working_copy_access.h"

#include <optional>
#include <string>
#include <utility>

#include "core/error.h"

namespace qm::commands {

working_copy::WorkingCopy require_working_copy(CommandContext& ctx) {
  std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  if (!found) throw core::Error(std::string(kNotInWorkingCopy));
  return std::move(*found);
}

}  // namespace qm::commands
