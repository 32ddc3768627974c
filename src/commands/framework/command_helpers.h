#pragma once
// Small operations the command families share, and the constructors of the
// fixed error messages that many handlers raise.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/context.h"
#include "core/agent_kind.h"
#include "core/diagnostic.h"
#include "core/error.h"
#include "core/json.h"
#include "core/selector.h"

namespace qm::commands {

// The selector, or the UsageError "invalid selector: {}".
core::LabelSelector parse_selector_option(std::string_view text);

// Files that a command reads whole (configurations, programs, recordings,
// connection definitions, inventory records) go through the context's file
// system within a bound (read_user_file, user_files.h: regular files only),
// before any request goes out. Failures are plain errors (exit status 1)
// that name the path first:
//   "/work/conn.json: No such file or directory (os error 2)"
//   "/work/pipe: not a regular file"
//   "/work/hosts.csv: stream did not contain valid UTF-8"
//   "/work/conn.json: expected value at line 1 column 1"
//   "/work/huge.csv: larger than 67108864 bytes"

// The most such a file may hold; far beyond any request the server takes,
// small enough that a wrong path (a disk image, a device) is refused instead
// of filling the memory.
inline constexpr std::size_t kMaxUserFileBytes = std::size_t{64} << 20;

// The whole file as one JSON value (white space around it allowed).
core::Json read_json_file(CommandContext& ctx, const std::filesystem::path& path);
// The whole file as UTF-8 text.
std::string read_text_file(CommandContext& ctx, const std::filesystem::path& path);
using core::array_items;
// KEY=VALUE texts into a map ordered by key; a later key wins.
std::map<std::string, std::string> parse_key_values(const std::vector<std::string>& texts);
std::string format_diagnostic_line(const core::Diagnostic& diagnostic);
std::string owner_or_unowned(const std::optional<std::string>& owner);
bool all_runs_passed(const std::optional<std::vector<core::Json>>& runs);
std::optional<std::string> absolute_path_text(const std::optional<std::filesystem::path>& dir,
                                              std::string_view file_name);
core::UsageError message_error(std::string_view message);

// Plain errors (exit status 1).
core::Error cloud_discovery_json_error();
core::Error file_io_error(const std::filesystem::path& path, std::string_view system_error);
core::Error file_json_error(const std::filesystem::path& path, std::string_view json_error);
core::Error http_status_error(std::uint16_t status);
core::Error invalid_archive_path_error(std::string_view entry_path);
core::Error read_json_error(const std::filesystem::path& path, std::string_view json_error);
core::Error read_file_error(const std::filesystem::path& path, std::string_view system_error);
core::Error journey_lint_error(const std::filesystem::path& path, const std::vector<std::string>& messages);
core::Error mib_file_error(const std::filesystem::path& path, std::string_view system_error);
core::Error no_telegraf_plugins_error(std::string_view source);

// Usage errors (exit status 2).
core::UsageError json_line_error(const std::filesystem::path& path, std::size_t line, std::string_view json_error);
core::UsageError no_agent_url_error();
core::UsageError fact_mapping_error(std::string_view argument);
core::UsageError no_version_agents_error(core::AgentKind kind);
core::UsageError plugin_name_error();
core::UsageError viewport_size_error(std::string_view argument);
core::UsageError invalid_selector_error(std::string_view parser_message);
core::UsageError key_value_error(std::string_view argument);
// The MIB translator's unknown-objects message, unchanged.
core::UsageError mib_usage_error(std::string message);
core::UsageError no_change_set_error();

}  // namespace qm::commands
