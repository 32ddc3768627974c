#pragma once
// What telegraf-parse and vector-vrl share before their module runs: the
// version, the input files, the runner's setup.
#include <filesystem>
#include <optional>
#include <string>

#include "commands/framework/context.h"
#include "commands/tools/tool_runners.h"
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

// The runner's setup for the module's bytes: the context's file system and
// clock, and the compiled modules in <cache>/wasm/compiled (made by the
// host, owner-only, when it stores the first one). The compiled module only
// saves later runs the compiling: when it cannot be stored, the run goes on
// after one line on standard error,
//   warning: could not write the compiled module {path}: {reason}
// e.g. "...: Is a directory (os error 21)", "...: creating {folder}: File
// exists (os error 17)".
RunnerSetup tool_runner_setup(CommandContext& ctx, std::string module_bytes);

}  // namespace qm::commands
