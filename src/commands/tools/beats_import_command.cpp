/*
 * Runs a Filebeat or Winlogbeat import. It converts the beat's config into a layer plus extra
 * files, checks every target path, writes them all into the working copy under its change lock,
 * and then reports the result in JSON or text.
 */
#include "commands/tools/beats_import_command.h"

#include <fmt/format.h>

#include "commands/framework/user_files.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/tools/import_command.h"
#include "commands/tools/import_writes.h"
#include "working_copy/copy_lock.h"

namespace qm::commands {

namespace {

using core::Json;

Json string_array(const std::vector<std::string>& texts) {
  Json array = Json::array();
  for (const std::string& text : texts) array.push_back(text);
  return array;
}

}  // namespace

Json beats_import_to_json(const importers::BeatsImport& imported) {
  Json files = Json::array();
  // Only the paths of the extra files are listed; their contents never go into the JSON.
  for (const auto& [path, text] : imported.files) files.push_back(path);
  return Json{{"source", imported.source},
              {"path", imported.path},
              {"files", std::move(files)},
              {"instances", string_array(imported.instances)},
              {"secrets", string_array(imported.secrets)},
              {"warnings", string_array(imported.warnings)}};
}

int run_beats_import(ImportVectorArgs args, importers::BeatKind kind, CommandContext& ctx) {
  const LockedWorkingCopy held = hold_working_copy(ctx);
  const working_copy::WorkingCopy& working_copy = held.copy;
  // The options are built before the source is read, so a bad selector ends as a usage error even
  // when the file is missing.
  const importers::ImportOptions options = import_options(args.owner, args.selector, args.precedence, args.prefix);
  const importers::BeatsImport imported =
      importers::import_beats_config(*ctx.system.files, kind, resolve_user_path(ctx, args.path), options);

  std::vector<std::string> paths{imported.path};
  for (const auto& [path, text] : imported.files) paths.push_back(path);
  // Every target, the layer first, is checked before anything is written.
  check_import_paths(*ctx.system.files, working_copy.root, paths);
  {
    // The lock is held only for the writes and is released before any output.
    const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
    // The layer goes first: if a later file fails to write, the layer is already there and the
    // files after the failing one are not.
    write_imported_file(*ctx.system.files, working_copy.root, imported.path, imported.content);
    for (const auto& [path, text] : imported.files) {
      write_imported_file(*ctx.system.files, working_copy.root, path, text);
    }
  }

  if (ctx.json) {
    print_json(ctx, beats_import_to_json(imported));
    return 0;
  }
  // one_line_text escapes control characters so that text from the config cannot act on the
  // terminal; the count is the number of instances, as in "1 input(s)".
  std::string text = fmt::format("{} \u2192 {} ({} input(s))\n", one_line_text(imported.source),
                                 one_line_text(imported.path), imported.instances.size());
  for (const auto& [path, content] : imported.files) text += fmt::format("  + {}\n", one_line_text(path));
  for (const std::string& warning : imported.warnings) text += fmt::format("  warning: {}\n", one_line_text(warning));
  write_stdout(ctx, text);
  return 0;
}

int run_import_filebeat(ImportVectorArgs args, CommandContext& ctx) {
  return run_beats_import(std::move(args), importers::BeatKind::Filebeat, ctx);
}

int run_import_winlogbeat(ImportVectorArgs args, CommandContext& ctx) {
  return run_beats_import(std::move(args), importers::BeatKind::Winlogbeat, ctx);
}

}  // namespace qm::commands
