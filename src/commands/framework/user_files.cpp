#include "commands/framework/user_files.h"

#include "commands/framework/command_helpers.h"
#include "core/error.h"
#include "core/unicode.h"

namespace qm::commands {

std::filesystem::path resolve_user_path(const CommandContext& ctx, std::string_view typed) {
  return ctx.working_dir / std::filesystem::path(std::string(typed));
}

std::string read_user_text_file(CommandContext& ctx, const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = ctx.system.files->read_file(path, kMaxUserFileBytes);
  } catch (const core::Error& error) {
    throw read_file_error(path, error.message());
  }
  if (!core::is_valid_utf8(bytes)) throw read_file_error(path, "stream did not contain valid UTF-8");
  return bytes;
}

core::Json read_user_json_file(CommandContext& ctx, const std::filesystem::path& path) {
  std::string text = read_user_text_file(ctx, path);
  try {
    return core::parse_json_or_throw(text);
  } catch (const core::Error& error) {
    throw read_json_error(path, error.chain());
  }
}

}  // namespace qm::commands
