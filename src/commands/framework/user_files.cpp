/*
 * Joins typed paths onto the working directory and reads user files through the context's file
 * system, rethrowing any core::Error through read_file_error with the path.
 */
#include "commands/framework/user_files.h"

#include "commands/framework/command_helpers.h"

namespace qm::commands {

std::filesystem::path resolve_user_path(const CommandContext& ctx, std::string_view typed) {
  return ctx.working_dir / std::filesystem::path(std::string(typed));
}

std::string read_user_file(CommandContext& ctx, const std::filesystem::path& path, std::size_t limit) {
  try {
    return ctx.system.files->read_file(path, limit);
  } catch (const core::Error& error) {
    throw read_file_error(path, error.message());
  }
}

}  // namespace qm::commands
