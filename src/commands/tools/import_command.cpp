#include "commands/tools/import_command.h"

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/tools/beats_import_command.h"
#include "core/selector.h"
#include "core/unicode.h"
#include "importers/hiera_import.h"
#include "importers/telegraf_import.h"
#include "importers/vector_import.h"
#include "spec/spec_text.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {

namespace {

using core::Json;
using importers::ImportedFile;

std::vector<std::string> paths_of(const std::vector<ImportedFile>& files) {
  std::vector<std::string> paths;
  for (const ImportedFile& file : files) paths.push_back(file.path);
  return paths;
}

Json string_array(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

}  // namespace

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
    const std::size_t equals = value.find('=');
    if (equals == std::string::npos) throw fact_mapping_error(value);
    const std::string_view text = value;
    facts[std::string(core::trim_white_space(text.substr(0, equals)))] =
        std::string(core::trim_white_space(text.substr(equals + 1)));
  }
  return facts;
}

void check_import_prefix(std::string_view prefix) {
  std::string_view rest = prefix;
  while (rest.ends_with('/')) rest.remove_suffix(1);
  bool valid = !rest.empty() && rest.find('\\') == std::string_view::npos && rest.find('\0') == std::string_view::npos;
  while (valid) {
    const std::size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    valid = !segment.empty() && segment != "." && segment != "..";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (!valid) {
    throw core::UsageError(
        fmt::format("--prefix {}: expected a relative path without empty, \".\" or \"..\" segments, backslashes or NUL",
                    core::quoted_form(prefix)));
  }
}

void check_import_paths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!spec::is_valid_spec_path(path)) {
      throw core::Error(fmt::format("{} is not a valid spec path", core::quoted_form(path)));
    }
  }
}

int write_import_items(CommandContext& ctx, const working_copy::WorkingCopy& working_copy,
                       const std::vector<ImportedFile>& files) {
  check_import_paths(paths_of(files));
  for (const ImportedFile& file : files)
    working_copy::write_tree_file(*ctx.system.files, working_copy.root, file.path, file.content);
  if (ctx.json) {
    print_json(ctx, Json{{"items", imported_files_to_json(files)}});
    return 0;
  }
  std::string text;
  for (const ImportedFile& file : files) {
    text += fmt::format("{} \u2192 {} ({} instance(s))\n", one_line_text(file.source), one_line_text(file.path),
                        file.instances.size());
    for (const std::string& warning : file.warnings) text += fmt::format("  warning: {}\n", one_line_text(warning));
  }
  write_stdout(ctx, text);
  return 0;
}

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
  const working_copy::WorkingCopy working_copy = require_working_copy(ctx);
  const importers::ImportOptions options = import_options(args.owner, args.selector, args.precedence, args.prefix);
  platform::FileSystem& files = *ctx.system.files;
  std::vector<ImportedFile> imported =
      importers::import_telegraf_config(files, resolve_user_path(ctx, args.dir), options);
  if (args.local) {
    const std::vector<ImportedFile> local =
        importers::import_telegraf_config(files, resolve_user_path(ctx, *args.local), options);
    importers::warn_local_duplicates(imported, local);
  }
  return write_import_items(ctx, working_copy, imported);
}

int run_import_vector(ImportVectorArgs args, CommandContext& ctx) {
  const working_copy::WorkingCopy working_copy = require_working_copy(ctx);
  const importers::ImportOptions options = import_options(args.owner, args.selector, args.precedence, args.prefix);
  return write_import_items(
      ctx, working_copy,
      importers::import_vector_config(*ctx.system.files, resolve_user_path(ctx, args.path), options));
}

int run_import_hiera(ImportHieraArgs args, CommandContext& ctx) {
  const working_copy::WorkingCopy working_copy = require_working_copy(ctx);
  importers::HieraImportOptions options;
  options.facts = parse_fact_mappings(args.facts);
  check_import_prefix(args.prefix);
  options.owner = args.owner;
  options.prefix = args.prefix;
  importers::HieraImport imported =
      importers::import_hiera_data(*ctx.system.files, resolve_user_path(ctx, args.dir), options);
  if (!imported.files.empty()) {
    std::vector<std::string>& warnings = imported.files.front().warnings;
    warnings.insert(warnings.end(), imported.notes.begin(), imported.notes.end());
  }
  return write_import_items(ctx, working_copy, imported.files);
}

int run_import_command(ImportCommand command, CommandContext& ctx) {
  switch (command.index()) {
    case 0: return run_import_telegraf(std::get<ImportTelegrafArgs>(std::move(command)), ctx);
    case 1: return run_import_vector(std::get<ImportVectorArgs>(std::move(command)), ctx);
    case 2: return run_import_hiera(std::get<ImportHieraArgs>(std::move(command)), ctx);
    case 3:
      return run_beats_import(std::get<import_subcommand::Filebeat>(std::move(command)).args,
                              importers::BeatKind::Filebeat, ctx);
    default:
      return run_beats_import(std::get<import_subcommand::Winlogbeat>(std::move(command)).args,
                              importers::BeatKind::Winlogbeat, ctx);
  }
}

constinit const CommandRecord kImportCommand =
    command_record<augment_import_command, import_command_from_matches, run_import_command>(
        "import", "Import existing agent configs into the working copy", Server::NotCalled, Shape::Group);

}  // namespace qm::commands
