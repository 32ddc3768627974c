/*
 * Runs the import-chrome command. It reads and parses the recording, turns the option strings into
 * import options, and calls the library import, which builds the spec text and its warnings. It
 * then writes that text below the working copy root, or the current directory, while holding the
 * working copy's locks. Only after the write does it print either one JSON object or the table
 * lines. Every failure throws before the write, so a failed run leaves no file and no output.
 */
#include "commands/journey/import_chrome_command.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/framework/command_helpers.h"
#include "commands/framework/user_files.h"
#include "commands/framework/working_copy_access.h"
#include "commands/journey/run_evidence.h"
#include "commands/output/streams.h"
#include "commands/output/view_support.h"
#include "core/json.h"
#include "core/selector.h"
#include "core/unicode.h"
#include "journey/chrome_import.h"
#include "working_copy/copy_lock.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using core::Json;
namespace fs = std::filesystem;

namespace {

Json read_recording(CommandContext& ctx, const std::string& typed) {
  std::string text = read_text_file(ctx, resolve_user_path(ctx, typed));
  try {
    return core::parse_json_or_throw(text);
  } catch (const core::Error& error) {
    throw read_json_error(typed, error.chain());
  }
}

// The warnings in the order they are shown: the owner placeholder first,
// the import's own, then one per literal typed into a field.
std::vector<std::string> import_warnings(const journey::ImportChrome& args,
                                         const qm::journey::ImportedJourney& imported) {
  std::vector<std::string> warnings;
  // The placeholder is quoted from owner_or_unowned itself, so the warning always shows the same
  // default that run_import_chrome passes to the import.
  if (!args.owner) {
    warnings.push_back(
        fmt::format("metadata.owner is {}: set the owning team", core::quoted_form(owner_or_unowned(std::nullopt))));
  }
  warnings.insert(warnings.end(), imported.warnings.begin(), imported.warnings.end());
  // Only the line in the generated spec, the character count and the selector are reported. The
  // typed value itself never reaches this text.
  for (const qm::journey::TypedValue& typed : imported.typed_values) {
    warnings.push_back(fmt::format("line {}: typed value ({} characters) for {} is a literal in the spec", typed.line,
                                   typed.length, typed.selector));
  }
  return warnings;
}

}  // namespace

int run_import_chrome(const journey::ImportChrome& args, CommandContext& ctx) {
  Json recording = read_recording(ctx, args.file);
  std::optional<Json> selector;
  // A bad --selector fails here as a usage error (exit status 2 in the tests), before the import
  // runs or anything is written.
  if (args.selector) selector = core::selector_to_json(parse_selector_option(*args.selector));

  qm::journey::ChromeImportOptions options{args.name, owner_or_unowned(args.owner), args.interval, selector};
  // The import throws on an invalid recording or journey name or interval. Because this comes
  // before the write, a failure leaves no file behind.
  qm::journey::ImportedJourney imported = qm::journey::import_chrome_recording(options, recording);
  std::vector<std::string> warnings = import_warnings(args, imported);

  std::optional<working_copy::WorkingCopy> working_copy =
      working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  const fs::path base = working_copy ? working_copy->root : ctx.working_dir;
  // target is only used for the printed path. The write itself takes base and the relative path so
  // that write_tree_file can check each component below base.
  const fs::path target = base / fs::path(imported.path);
  {
    // A working copy is written by one run at a time.
    working_copy::CopyLock held;
    // Both locks start empty so that nothing is held outside a working copy. Declared in this
    // block, they end right after the write and before anything is printed.
    working_copy::CopyLock changing;
    if (working_copy) {
      held = working_copy::hold_working_copy(*ctx.system.files, base);
      changing = change_working_files(ctx, base);
    }
    // This creates missing parents, replaces an existing file, and refuses a symbolic link on the
    // way, for example a linked journeys directory.
    working_copy::write_tree_file(*ctx.system.files, base, imported.path, imported.text);
  }

  if (ctx.json) {
    // Built from the same typed_values as the warnings, so the two lists always agree. The printed
    // object's members come out in byte order.
    Json typed_values = Json::array();
    for (const qm::journey::TypedValue& typed : imported.typed_values) {
      typed_values.push_back(Json{{"line", typed.line}, {"selector", typed.selector}, {"length", typed.length}});
    }
    print_json(ctx, Json{{"path", imported.path},
                         {"file", path_json_text(target)},
                         {"warnings", warnings},
                         {"dropped_passwords", imported.dropped_passwords},
                         {"typed_values", std::move(typed_values)}});
    return 0;
  }
  print_line(ctx, "wrote " + target.string());
  // This line is printed only when at least one password was dropped, and it always comes before
  // the warnings.
  if (imported.dropped_passwords != 0) {
    print_line(ctx, fmt::format("dropped {} password value(s): use secret references", imported.dropped_passwords));
  }
  for (const std::string& warning : warnings) print_line(ctx, "warning: " + warning);
  return 0;
}

}  // namespace qm::commands
