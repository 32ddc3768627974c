#pragma once
// Files that the user names on the command line and whose contents a
// command sends to the server (connection definitions, request files,
// inventory records). They are read whole through the context's file
// system, within a bound, before any request goes out.
//
// Failures are plain errors (exit status 1) that name the resolved path:
//   "/work/conn.json: No such file or directory (os error 2)"
//   "/work/hosts.csv: stream did not contain valid UTF-8"
//   "/work/conn.json: expected value at line 1 column 1"
//   "/work/huge.csv: larger than 67108864 bytes"
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "commands/framework/context.h"
#include "core/json.h"

namespace qm::commands {

// The most a file named on the command line may hold; far beyond any
// request the server takes, small enough that a wrong path (a disk image,
// a device) is refused instead of filling the memory.
inline constexpr std::size_t kMaxUserFileBytes = std::size_t{64} << 20;

// The path as typed, joined to the working directory; an absolute path
// stands for itself.
std::filesystem::path resolve_user_path(const CommandContext& ctx, std::string_view typed);

// The whole file as UTF-8 text.
std::string read_user_text_file(CommandContext& ctx, const std::filesystem::path& path);
// The whole file as one JSON value (white space around it allowed).
core::Json read_user_json_file(CommandContext& ctx, const std::filesystem::path& path);

}  // namespace qm::commands
