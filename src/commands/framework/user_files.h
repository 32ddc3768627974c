#pragma once
// Files that the user names on the command line: the path as typed, joined
// to the working directory. They are read with read_json_file and
// read_text_file (command_helpers.h).
#include <filesystem>
#include <string_view>

#include "commands/framework/context.h"

namespace qm::commands {

// The path as typed, joined to the working directory; an absolute path
// stands for itself.
std::filesystem::path resolve_user_path(const CommandContext& ctx, std::string_view typed);

}  // namespace qm::commands
