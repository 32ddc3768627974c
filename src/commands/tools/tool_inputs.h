#pragma once
// What telegraf-parse and vector-vrl share before their module runs: the
// version, the input files, the compiled-module folder.
#include <filesystem>
#include <optional>
#include <string>

#include "commands/framework/context.h"
#include "core/agent_kind.h"

namespace qm::commands {

// The largest input file read (a sample, a configuration, a program, an
// events file): no request to the sandbox can be larger.
inline constexpr std::size_t kMaxToolInputBytes = 32ULL << 20;

// --version when given (a usage error when it cannot be a path segment:
// "", ".", ".."), else the most common version of the kind's agents.
std::string settle_tool_version(CommandContext& ctx, const std::optional<std::string>& version, core::AgentKind kind);

// The file's bytes when it is a regular file (read_user_file), or the
// error "{path}: {reason}" (larger than kMaxToolInputBytes, not a regular
// file included). The path is the working directory joined with the
// argument.
std::string read_tool_bytes(CommandContext& ctx, const std::filesystem::path& path);
// The same, as UTF-8 text: "{path}: stream did not contain valid UTF-8"
// otherwise.
std::string read_tool_text(CommandContext& ctx, const std::filesystem::path& path);

// <cache>/wasm/compiled, created owner-only with its parents.
std::filesystem::path make_compiled_dir(CommandContext& ctx);

}  // namespace qm::commands
