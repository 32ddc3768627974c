#pragma once
// The arguments of the working-copy commands: one record per command,
// filled by the command's row.
//
//   quillctl spec pull [DIR] [--revision REVISION]      (spec_command.cpp)
//   quillctl spec rules
//   quillctl diff [PATHS]... [--stat]                    (status_diff_commands.cpp)
//   quillctl log [PATH] [--limit LIMIT]                  (log_restore_commands.cpp)
//   quillctl restore --revision REVISION PATHS...
//
// `status` and `rebase` take no arguments. Paths are kept as typed: the
// handlers turn them into paths of the working copy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::commands {

struct PullArgs {
  std::optional<std::string> dir;        // default: the current directory
  std::optional<std::int64_t> revision;  // default: the latest
};
struct SpecRules {};

struct DiffArgs {
  std::vector<std::string> paths;
  bool stat = false;
};

struct LogArgs {
  std::optional<std::string> path;
  std::int64_t limit = 20;
};

struct RestoreArgs {
  std::int64_t revision = 0;
  std::vector<std::string> paths;  // at least one
};

}  // namespace qm::commands
