#pragma once
// Files that the user names on the command line: the path as typed, joined
// to the working directory, and read only when it is a regular file. Text
// and JSON files are read with read_json_file and read_text_file
// (command_helpers.h), which read through read_user_file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/framework/context.h"

namespace qm::commands {

// The path as typed, joined to the working directory; an absolute path
// stands for itself.
std::filesystem::path resolve_user_path(const CommandContext& ctx, std::string_view typed);

// The file's bytes, at most `limit` of them, when it is a regular file
// (links followed). A FIFO, a device or a socket is refused without
// waiting on it, so that a wrong path never holds the run. Failures name
// the path first:
//   "/work/pipe: not a regular file"
//   "/work/dir: Is a directory (os error 21)"
//   "/work/huge.bin: larger than 1048576 bytes"
std::string read_user_file(CommandContext& ctx, const std::filesystem::path& path, std::size_t limit);

}  // namespace qm::commands
