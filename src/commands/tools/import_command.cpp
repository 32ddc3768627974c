/*
 * Runs the import subcommands. Each handler holds the working copy, validates owner, selector,
 * precedence and prefix into importer options, runs the matching importer on the user's path, and
 * passes the resulting files to write_import_items. That step checks the target paths, writes
 * every file under the working copy's change lock, and reports either a JSON items list or one
 * line per file with its warnings. The subcommand table is a set of command rows, each binding an
 * argument list to a record's fields and a handler, so parsing fills the record directly.
 */
#include "commands/tools/import_command.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/user_files.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/tools/beats_import_command.h"
#include "commands/tools/import_writes.h"
#include "core/selector.h"
#include "core/unicode.h"
#include "importers/hiera_import.h"
#include "importers/telegraf_import.h"
#include "importers/vector_import.h"
#include "working_copy/copy_lock.h"

namespace qm::commands {

namespace {

using core::Json;
using importers::ImportedFile;

std::vector<std::string> paths_of(const std::vector<ImportedFile>& files) {
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const ImportedFile& file : files) paths.push_back(file.path);
  return paths;
}

// Starts from Json::array(), so an empty list gives [] rather than null.
Json string_array(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

}  // namespace

// Validates before any importer runs: a given selector is parsed from its short form and stored as
// JSON, and a bad prefix throws a usage error; without a selector, options.selector keeps its
// default.
importers::ImportOptions import_options(const std::string& owner, const std::optional<std::string>& selector,
                                        std::int64_t precedence, const std::string& prefix) {
  importers::ImportOptions options;
  options.owner = owner;
  if (selector) options.selector = core::selector_to_json(parse_selector_option(*selector));
  options.precedence = precedence;
  check_import_prefix(prefix);
  options.prefix = prefix;
  return options;
}

std::map<std::string, std::string> parse_fact_mappings(const std::vector<std::string>& values) {
  std::map<std::string, std::string> facts;
  for (const std::string& value : values) {
    // Splits at the first '=', so the label may itself contain '='; a value with no '=' throws.
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) throw fact_mapping_error(value);
    const std::string_view text = value;
    // Both sides are trimmed, e.g. " ::datacenter = dc " maps ::datacenter to dc; a VAR given
    // twice keeps its last label.
    facts[std::string(core::trim_white_space(text.substr(0, equals)))] =
        std::string(core::trim_white_space(text.substr(equals + 1)));
  }
  return facts;
}

void check_import_prefix(std::string_view prefix) {
  std::string_view rest = prefix;
  while (rest.ends_with('/')) rest.remove_suffix(1);
  // Trailing slashes are dropped first, so "layers/imported/" is accepted, while "/etc" fails on
  // its empty first segment.
  bool valid = !rest.empty() && rest.find('\\') == std::string_view::npos && rest.find('\0') == std::string_view::npos;
  while (valid) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    // Every slash-separated segment must be non-empty and neither "." nor "..", so "a//b" and
    // "a/../b" are refused.
    valid = !segment.empty() && segment != "." && segment != "..";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!valid) {
    throw core::UsageError(
        fmt::format("--prefix {}: expected a relative path without empty, \".\" or \"..\" segments, backslashes or NUL",
                    core::quoted_form(prefix)));
  }
  // A hidden folder (".quillmesh" holds the base snapshot, ".git" another
  // tool's state) is no part of the spec tree: imported files written there
  // would change what the working copy is compared with, or be lost to it.
  for (std::size_t start = 0; start < prefix.size();) {
    // This pass walks the original prefix, so a segment like ".git" in "layers/.git/x" is refused
    // even though the first pass allowed it.
    const std::size_t end = std::min(prefix.find('/', start), prefix.size());
    const std::string_view segment = prefix.substr(start, end - start);
    if (segment.starts_with('.')) {
      throw core::UsageError(fmt::format("--prefix {}: {} is a hidden folder, which the spec tree does not hold",
                                         core::quoted_form(prefix), core::quoted_form(segment)));
    }
    // After the last segment, start passes the prefix size and the loop ends.
    start = end + 1;
  }
}

int write_import_items(CommandContext& ctx, const working_copy::WorkingCopy& working_copy,
                       const std::vector<ImportedFile>& files) {
  // All target paths are checked before the lock is taken and before any file is written.
  check_import_paths(*ctx.system.files, working_copy.root, paths_of(files));
  {
    // The lock lives only for this block, so it is released before the report is printed.
    const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
    for (const ImportedFile& file : files)
      write_imported_file(*ctx.system.files, working_copy.root, file.path, file.content);
  }
  if (ctx.json) {
    print_json(ctx, Json{{"items", imported_files_to_json(files)}});
    return 0;
  }
  std::string text;
  for (const ImportedFile& file : files) {
    // One line per file, naming its source, its path in the working copy and its instance count;
    // one_line_text keeps each name on one line.
    text += fmt::format("{} \u2192 {} ({} instance(s))\n", one_line_text(file.source), one_line_text(file.path),
                        file.instances.size());
    // Each file's warnings follow it, indented by two spaces.
    for (const std::string& warning : file.warnings) text += fmt::format("  warning: {}\n", one_line_text(warning));
  }
  write_stdout(ctx, text);
  return 0;
}

// Keeps the files' order; instances and warnings are always arrays, empty when a file has none.
Json imported_files_to_json(const std::vector<ImportedFile>& files) {
  Json items = Json::array();
  for (const ImportedFile& file : files) {
    items.push_back(Json{{"source", file.source},
                         {"path", file.path},
                         {"instances", string_array(file.instances)},
                         {"warnings", string_array(file.warnings)}});
  }
  return items;
}

int run_import_telegraf(ImportTelegrafArgs args, CommandContext& ctx) {
  // The working copy is held for the whole run, before the options are validated or any config is
  // read.
  const LockedWorkingCopy held = hold_working_copy(ctx);
  const working_copy::WorkingCopy& working_copy = held.copy;
  const importers::ImportOptions options = import_options(args.owner, args.selector, args.precedence, args.prefix);
  platform::FileSystem& files = *ctx.system.files;
  std::vector<ImportedFile> imported =
      importers::import_telegraf_config(files, resolve_user_path(ctx, args.dir), options);
  // With --local the hosts' own config is imported with the same options only for comparison;
  // those files go to warn_local_duplicates alongside the imported ones and are not written.
  if (args.local) {
    const std::vector<ImportedFile> local =
        importers::import_telegraf_config(files, resolve_user_path(ctx, *args.local), options);
    importers::warn_local_duplicates(imported, local);
  }
  return write_import_items(ctx, working_copy, imported);
}

int run_import_vector(ImportVectorArgs args, CommandContext& ctx) {
  const LockedWorkingCopy held = hold_working_copy(ctx);
  const working_copy::WorkingCopy& working_copy = held.copy;
  const importers::ImportOptions options = import_options(args.owner, args.selector, args.precedence, args.prefix);
  return write_import_items(
      ctx, working_copy,
      importers::import_vector_config(*ctx.system.files, resolve_user_path(ctx, args.path), options));
}

int run_import_hiera(ImportHieraArgs args, CommandContext& ctx) {
  const LockedWorkingCopy held = hold_working_copy(ctx);
  const working_copy::WorkingCopy& working_copy = held.copy;
  importers::HieraImportOptions options;
  // Facts are parsed before the prefix is checked, so a malformed --fact is reported first.
  options.facts = parse_fact_mappings(args.facts);
  check_import_prefix(args.prefix);
  options.owner = args.owner;
  options.prefix = args.prefix;
  importers::HieraImport imported =
      importers::import_hiera_data(*ctx.system.files, resolve_user_path(ctx, args.dir), options);
  // The importer's notes are attached to the first file's warnings so the report prints them; when
  // there are no files they are not shown.
  if (!imported.files.empty()) {
    std::vector<std::string>& warnings = imported.files.front().warnings;
    warnings.insert(warnings.end(), imported.notes.begin(), imported.notes.end());
  }
  return write_import_items(ctx, working_copy, imported.files);
}

namespace {

// A decimal signed 64-bit integer with an optional sign, or why not.
std::optional<std::string> int64_text_error(std::string_view text) {
  std::string_view digits = text;
  const bool negative = digits.starts_with('-');
  if (negative || digits.starts_with('+')) digits.remove_prefix(1);
  if (text.empty()) return "cannot parse integer from empty string";
  if (digits.empty()) return "invalid digit found in string";
  for (char c : digits) {
    if (c < '0' || c > '9') return "invalid digit found in string";
  }
  std::int64_t value = 0;
  // Converted with its '-' so that the minimum, -9223372036854775808, still fits.
  const std::string_view number = negative ? text : digits;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    return negative ? "number too small to fit in target type" : "number too large to fit in target type";
  }
  return std::nullopt;
}

// The value of a text int64_text_error accepts.
std::int64_t int64_of(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Shared by every record type that has an owner field; the default "admins" matches the records'
// own initializer.
template <typename Args>
Arg<Args> owner_arg() {
  return arg<&Args::owner>(ArgSpec::option("owner", "owner", "OWNER", "Owner team of the layers").default_to("admins"));
}

// --owner, --selector, --precedence and --prefix of every import but hiera.
template <typename Args>
void add_layer_args(ArgList<Args>& args) {
  args.push_back(owner_arg<Args>());
  args.push_back(arg<&Args::selector>(
      ArgSpec::option("selector", "selector", "SELECTOR", "Selector of the layers, short form (default: every host)")));
  // The checker validates the text at parse time, and int64_of converts it into the precedence
  // field.
  args.push_back(arg<&Args::precedence>(
      ArgSpec::option("precedence", "precedence", "PRECEDENCE", "").default_to("400").checked(int64_text_error),
      int64_of));
  args.push_back(
      arg<&Args::prefix>(ArgSpec::option("prefix", "prefix", "PREFIX", "Directory of the layers in the working copy")
                             .default_to("layers/imported")));
}

ArgList<ImportTelegrafArgs> import_telegraf_args() {
  using Args = ImportTelegrafArgs;
  // The positional DIR comes first, then --local, then the shared layer options.
  ArgList<Args> args = {
      arg<&Args::dir>(
          ArgSpec::positional_arg("dir", "DIR", "telegraf.conf or a directory of *.conf files").require().path_value()),
      arg<&Args::local>(ArgSpec::option("local", "local", "LOCAL",
                                        "Side-by-side mode: the config directory that stays on the hosts; its input "
                                        "plugins that the import also defines are reported")
                            .path_value()),
  };
  add_layer_args(args);
  return args;
}

// The arguments of vector, filebeat and winlogbeat.
ArgList<ImportVectorArgs> import_path_args() {
  ArgList<ImportVectorArgs> args = {arg<&ImportVectorArgs::path>(
      ArgSpec::positional_arg("path", "PATH", "A config file or a config directory").require().path_value())};
  add_layer_args(args);
  return args;
}

ArgList<ImportHieraArgs> import_hiera_args() {
  using Args = ImportHieraArgs;
  // hiera builds its list without add_layer_args: only owner, its own prefix default and the
  // repeatable --fact.
  return {
      arg<&Args::dir>(
          ArgSpec::positional_arg("dir", "DIR", "The directory with hiera.yaml (a Puppet environment or module)")
              .require()
              .path_value()),
      owner_arg<Args>(),
      arg<&Args::prefix>(ArgSpec::option("prefix", "prefix", "PREFIX",
                                         "Directory of the layers in the working copy, one subdirectory per level")
                             .default_to("layers/hiera")),
      arg<&Args::facts>(ArgSpec::option("facts", "fact", "VAR=LABEL",
                                        "The label a fact or variable of the hierarchy's paths corresponds to, e.g. "
                                        "::datacenter=dc (repeatable)")
                            .append()),
  };
}

CommandSpec augment_import_command(CommandSpec command) {
  // Each row binds a handler, its help text, its effect and the argument list that fills the
  // handler's record.
  command.add(command_row<run_import_telegraf>("telegraf", "Turn a Telegraf config directory into layers",
                                               Effect::LocalStage, import_telegraf_args()));
  command.add(command_row<run_import_vector>("vector", "Turn a Vector config file or config directory into layers",
                                             Effect::LocalStage, import_path_args()));
  command.add(command_row<run_import_hiera>(
      "hiera", "Turn a Hiera 5 hierarchy's telegraf::* data into Telegraf layers, a precedence band per level",
      Effect::LocalStage, import_hiera_args()));
  // filebeat and winlogbeat reuse the path argument list, so their records are parsed exactly like
  // vector's.
  command.add(command_row<run_import_filebeat>("filebeat",
                                               "Turn filebeat.yml, or a directory of Filebeat instances of one host, "
                                               "into an Elastic Agent layer with routes",
                                               Effect::LocalStage, import_path_args()));
  command.add(command_row<run_import_winlogbeat>("winlogbeat",
                                                 "Turn winlogbeat.yml, or a directory of Winlogbeat instances of one "
                                                 "host, into an Elastic Agent layer with routes",
                                                 Effect::LocalStage, import_path_args()));
  return command;
}

}  // namespace

// constinit makes this record statically initialized; the group calls no server and takes its
// subcommands from augment_import_command.
constinit const CommandRecord kImportCommand{"import", "Import existing agent configs into the working copy",
                                             Server::NotCalled, Shape::Group, augment_import_command};

}  // namespace qm::commands
