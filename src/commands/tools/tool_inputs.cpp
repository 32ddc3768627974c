/*
 * Prepares what a tool command needs before its module runs: a version taken from --version or
 * from the agents summary, the contents of input files read through read_user_file with the
 * kMaxToolInputBytes cap, and a RunnerSetup built from the context's file system, clock and cache
 * folder.
 */
#include "commands/tools/tool_inputs.h"

#include <fmt/format.h>

#include "api/request.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/output/streams.h"
#include "commands/tools/tool_versions.h"
#include "core/unicode.h"

namespace qm::commands {

std::string settle_tool_version(CommandContext& ctx, const std::optional<std::string>& version, core::AgentKind kind) {
  if (version) {
    // The call's result is not used, only its check: a --version that cannot be a path segment
    // stops the command before any request is built from it.
    api::arg_path_segment(*version);
    return *version;
  }
  // Without --version, a GET of the agents summary decides, so this path needs the server.
  return agents_version_summary(ctx, kind);
}

std::string read_tool_bytes(CommandContext& ctx, const std::filesystem::path& path) {
  return read_user_file(ctx, path, kMaxToolInputBytes);
}

std::string read_tool_text(CommandContext& ctx, const std::filesystem::path& path) {
  std::string text = read_tool_bytes(ctx, path);
  // The bytes are read first and checked after, so a file that is too large fails with the size
  // error rather than the UTF-8 one.
  if (!core::is_valid_utf8(text)) throw read_file_error(path, "stream did not contain valid UTF-8");
  return text;
}

RunnerSetup tool_runner_setup(CommandContext& ctx, std::string module_bytes) {
  RunnerSetup setup;
  setup.module_bytes = std::move(module_bytes);
  setup.compiled_dir = ctx.cache_dir / "wasm" / "compiled";
  setup.files = ctx.system.files;
  setup.clock = ctx.system.clock;
  // The callback captures ctx by reference, so the returned setup must not outlive the context
  // that built it.
  setup.cache_not_written = [&ctx](const wasm::SandboxError& notice) {
    eprint_line(ctx, fmt::format("warning: could not write the compiled module {}: {}", notice.path().string(),
                                 notice.detail()));
  };
  return setup;
}

}  // namespace qm::commands
