/*
 * Implements the helpers that the command families share. Files are read whole through
 * read_user_file within kMaxUserFileBytes and then checked as UTF-8. JSON and selector parser
 * failures are rethrown with the text the commands show: a JSON failure becomes a plain error that
 * starts with the path, and a selector failure becomes a usage error. The remaining functions
 * format diagnostic lines and path text, or build fixed error messages whose kind (core::Error or
 * core::UsageError) is carried by the return type alone.
 */
#include "commands/framework/command_helpers.h"

#include <fmt/format.h>

#include "commands/framework/user_files.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// Reads the whole file as UTF-8 text; the failure text is the system's (or
// the reader's limit, or the refusal of what is no regular file).
std::string read_utf8(CommandContext& ctx, const std::filesystem::path& path) {
  std::string bytes = read_user_file(ctx, path, kMaxUserFileBytes);
  // The check runs only after the whole file is read, so one bad byte anywhere fails the read, and
  // the message still begins with the path.
  if (!core::is_valid_utf8(bytes)) throw read_file_error(path, "stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace

core::LabelSelector parse_selector_option(std::string_view text) {
  // Only core::SelectorError is turned into a usage error, giving "invalid selector: " followed by
  // the parser's own message; any other exception passes through unchanged.
  try {
    return core::parse_selector(text);
  } catch (const core::SelectorError& error) {
    throw invalid_selector_error(error.message());
  }
}

Json read_json_file(CommandContext& ctx, const std::filesystem::path& path) {
  // Read and UTF-8 failures are thrown here, outside the try, so they reach the caller unchanged
  // instead of being wrapped a second time.
  std::string text = read_utf8(ctx, path);
  try {
    return core::parse_json_or_throw(text);
  } catch (const core::Error& error) {
    throw read_json_error(path, error.chain());
  }
}

std::string read_text_file(CommandContext& ctx, const std::filesystem::path& path) { return read_utf8(ctx, path); }

std::map<std::string, std::string> parse_key_values(const std::vector<std::string>& texts) {
  std::map<std::string, std::string> values;
  for (const std::string& text : texts) {
    // Splitting at the first '=' lets the value hold '=' itself: "b=x=y" gives b mapped to "x=y",
    // and "k=" gives an empty value.
    std::size_t eq = text.find('=');
    // Position 0 means an empty key ("=v") and npos means there is no '=' at all ("novalue"). One
    // bad text fails the whole call, and nothing parsed before it is returned.
    if (eq == std::string::npos || eq == 0) throw key_value_error(text);
    // Assigning through operator[] lets a repeated key keep its last value, so "a=1" then "a=2"
    // leaves a mapped to "2".
    values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return values;
}

std::string format_diagnostic_line(const core::Diagnostic& d) {
  std::string location;
  // A line number is shown only after a file name, so a diagnostic with a line but no file shows
  // neither.
  if (d.file) {
    location += *d.file;
    if (d.line) location += fmt::format(":{}", *d.line);
  }
  if (d.path) {
    if (!location.empty()) location += ' ';
    location += *d.path;
  }
  // Host and agent are appended with a leading space even when the location is empty, so a
  // host-only diagnostic prints "[sandbox]  [web-1]" with two spaces.
  if (d.host) location += fmt::format(" [{}]", *d.host);
  // An agent kind without a version prints nothing.
  if (d.agent_kind && d.agent_version) location += fmt::format(" [{} {}]", *d.agent_kind, *d.agent_version);
  std::string_view severity = core::severity_name(d.severity);
  std::string_view level = core::level_name(d.level);
  // With no location, the "location: " part and its colon are left out.
  if (location.empty()) return fmt::format("{} [{}] {} ({})", severity, level, d.message, d.code);
  return fmt::format("{} [{}] {}: {} ({})", severity, level, location, d.message, d.code);
}

std::string owner_or_unowned(const std::optional<std::string>& owner) { return owner.value_or("unowned"); }

bool all_runs_passed(const std::optional<std::vector<Json>>& runs) {
  // An absent list counts as not passed, while an empty list passes because no run in it failed.
  if (!runs) return false;
  for (const Json& run : *runs) {
    if (!run.is_object()) return false;
    auto it = run.find("result");
    // A run fails the check unless "result" is present, is a string, and equals exactly "passed".
    if (it == run.end() || !it->is_string() || it->get_ref<const std::string&>() != "passed") return false;
  }
  return true;
}

std::optional<std::string> absolute_path_text(const std::optional<std::filesystem::path>& dir,
                                              std::string_view file_name) {
  if (!dir) return std::nullopt;
  // If file_name is absolute, operator/ replaces dir, so "/a" joined with "/etc/../k.pem" becomes
  // "/k.pem" after normalising.
  std::filesystem::path joined = *dir / std::filesystem::path(std::string(file_name));
  std::error_code ec;
  std::filesystem::path absolute = joined.empty() ? joined : std::filesystem::absolute(joined, ec);
  // If making the path absolute fails, the joined path is returned as it is, without normalising;
  // an empty join returns empty text.
  if (ec || absolute.empty()) return joined.string();
  // "." and ".." resolved, as a full path names the file.
  return absolute.lexically_normal().string();
}

core::UsageError message_error(std::string_view message) { return core::UsageError(std::string(message)); }

core::Error cloud_discovery_json_error() { return core::Error("expected Cloud discovery JSON on stdin"); }
// The five path-first constructors here all build the same "path: cause" text and differ only in
// name.
core::Error file_io_error(const std::filesystem::path& path, std::string_view system_error) {
  return core::Error(fmt::format("{}: {}", path.string(), system_error));
}
core::Error file_json_error(const std::filesystem::path& path, std::string_view json_error) {
  return core::Error(fmt::format("{}: {}", path.string(), json_error));
}
core::Error http_status_error(std::uint16_t status) { return core::Error(fmt::format("HTTP {}", status)); }
core::Error invalid_archive_path_error(std::string_view entry_path) {
  return core::Error(fmt::format("archive contains an invalid path {}", entry_path));
}
core::Error read_json_error(const std::filesystem::path& path, std::string_view json_error) {
  return core::Error(fmt::format("{}: {}", path.string(), json_error));
}
core::Error read_file_error(const std::filesystem::path& path, std::string_view system_error) {
  return core::Error(fmt::format("{}: {}", path.string(), system_error));
}
core::Error journey_lint_error(const std::filesystem::path& path, const std::vector<std::string>& messages) {
  std::string joined;
  // The messages are joined with "; ", so {"a", "b"} gives "j.js: a; b" and an empty list leaves
  // "j.js: ".
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (i) joined += "; ";
    joined += messages[i];
  }
  return core::Error(fmt::format("{}: {}", path.string(), joined));
}
core::Error mib_file_error(const std::filesystem::path& path, std::string_view system_error) {
  return core::Error(fmt::format("{}: {}", path.string(), system_error));
}
core::Error no_telegraf_plugins_error(std::string_view source) {
  return core::Error(fmt::format("{}: no plugins, [agent] or [global_tags]", source));
}

core::UsageError json_line_error(const std::filesystem::path& path, std::size_t line, std::string_view json_error) {
  return core::UsageError(fmt::format("{}:{}: {}", path.string(), line, json_error));
}
core::UsageError no_agent_url_error() { return core::UsageError("no agent URL: give --agent-url or log in"); }
core::UsageError fact_mapping_error(std::string_view argument) {
  return core::UsageError(fmt::format("--fact {}: expected VAR=LABEL", argument));
}
core::UsageError no_version_agents_error(core::AgentKind kind) {
  return core::UsageError(
      fmt::format("no {} agents to take the version from; give --version", core::agent_kind_name(kind)));
}
core::UsageError plugin_name_error() { return core::UsageError("expected SECTION.PLUGIN, e.g. inputs.cpu"); }
core::UsageError viewport_size_error(std::string_view argument) {
  return core::UsageError(fmt::format("--viewport {}: expected WIDTHxHEIGHT", argument));
}
core::UsageError invalid_selector_error(std::string_view parser_message) {
  return core::UsageError(fmt::format("invalid selector: {}", parser_message));
}
core::UsageError key_value_error(std::string_view argument) {
  return core::UsageError(fmt::format("expected KEY=VALUE, got {}", core::quoted_form(argument)));
}
core::UsageError mib_usage_error(std::string message) { return core::UsageError(std::move(message)); }
core::UsageError no_change_set_error() { return core::UsageError("no change set given and the working copy has none"); }

}  // namespace qm::commands
