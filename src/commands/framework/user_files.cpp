#include "commands/framework/user_files.h"

namespace qm::commands {

std::filesystem::path resolve_user_path(const CommandContext& ctx, std::string_view typed) {
  return ctx.working_dir / std::filesystem::path(std::string(typed));
}

}  // namespace qm::commands
