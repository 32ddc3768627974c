// `quillctl status` and `quillctl diff`: the local changes of the working
// copy, read from its files alone (no request is sent), with the help of the
// file cache (working_copy/local_changes.h).
#include <set>

#include <fmt/format.h>

#include "commands/framework/command_row.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "commands/workcopy/diff_report.h"
#include "commands/workcopy/workcopy_args.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/unicode.h"
#include "spec/loader.h"
#include "working_copy/local_changes.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using working_copy::Overlay;
using working_copy::SpecTree;
using working_copy::WorkingCopy;

namespace {

// "base r12, change set CS-4 (validated when last submitted)".
std::string base_line(const core::BaseInfo& base) {
  // The revision is always shown; the change set is appended only when one is recorded, and its
  // state only when that is recorded too, e.g. revision 3 with change set 4 and no state gives
  // "base r3, change set CS-4".
  std::string line = fmt::format("base r{}", base.revision);
  if (base.change_set) {
    line += fmt::format(", change set CS-{}", base.change_set->number);
    if (base.change_set->state) line += fmt::format(" ({} when last submitted)", *base.change_set->state);
  }
  return line;
}

// "M layers/web.toml  (2 syntax error(s))": the note only for a text that
// does not load. A text loaded while the changes were found is not checked
// again.
std::string status_line(const working_copy::LocalChanges& changes, const std::string& path,
                        const std::optional<std::string>& content) {
  // A deleted path has no content, so it never gets a findings note.
  std::string note;
  if (content) {
    // Finding counts already computed by read_local_changes are reused; only a path missing from
    // that map is parsed again here with spec_file_findings.
    auto known = changes.findings.find(path);
    const std::size_t findings =
        known != changes.findings.end() ? known->second : spec::spec_file_findings(path, *content).size();
    // A count of zero, as for a file that loads, leaves the note empty, so the line is just the
    // letter and the path.
    if (findings != 0) note = fmt::format("  ({} syntax error(s))", findings);
  }
  return fmt::format("{} {}{}", change_kind_letter(change_kind(changes.base, path, content)), path, note);
}

// Reads the working copy under its lock and finds its local changes from the files and the file
// cache. Before printing, it adds the notes about an unfinished move and linked deletions. It then
// releases the lock and prints either one JSON object or a base line followed by one line per
// changed path.
int run_status(CommandContext& ctx) {
  LockedWorkingCopy reading = read_working_copy(ctx);
  const WorkingCopy& working_copy = reading.copy;
  const working_copy::LocalChanges changes = working_copy::read_local_changes(*ctx.system.files, working_copy);
  const Overlay& overlay = changes.overlay;
  note_unfinished_move(ctx, working_copy);
  note_linked_deletions(ctx, working_copy, overlay);
  // Everything printed below comes from `changes` and `working_copy`, which are already in memory,
  // so the lock can be released before any output.
  reading.lock.reset();
  if (ctx.json) {
    core::Json result = core::Json::object();
    result["root"] = core::utf8_lossy(working_copy.root.string());
    result["base_revision"] = working_copy.base.revision;
    // A base without a change set gives JSON null here, as the tests' `"change_set": null` shows.
    result["change_set"] =
        working_copy.base.change_set ? core::change_set_ref_to_json(*working_copy.base.change_set) : core::Json();
    result["files"] = status_entries_json(overlay, changes.base);
    print_json(ctx, result);
    return 0;
  }
  print_line(ctx, base_line(working_copy.base));
  // "no changes" appears only when the overlay holds no path; otherwise each path in the overlay
  // gets its own line.
  if (overlay.empty()) print_line(ctx, "no changes");
  for (const auto& [path, content] : overlay) print_line(ctx, status_line(changes, path, content));
  return 0;
}

// Works like run_status, but the overlay can be narrowed to the paths given on the command line,
// and output is JSON, a per-file summary, or unified diffs. The JSON check comes first, so it wins
// over --stat.
int run_diff(const DiffArgs& args, CommandContext& ctx) {
  LockedWorkingCopy reading = read_working_copy(ctx);
  const WorkingCopy& working_copy = reading.copy;
  std::set<std::string> filters;
  for (const std::string& typed : args.paths) {
    // Each typed path is resolved against the current directory into a working-copy path; per the
    // tests, a path outside the root makes the run fail before anything is printed.
    filters.insert(working_copy::working_copy_path(working_copy, ctx.working_dir, typed));
  }
  const working_copy::LocalChanges changes = working_copy::read_local_changes(*ctx.system.files, working_copy);
  const SpecTree& base = changes.base;
  // With no paths typed, the filter set is empty and the tests show every changed file kept.
  const Overlay overlay = filter_diff_overlay(changes.overlay, filters);
  note_unfinished_move(ctx, working_copy);
  note_linked_deletions(ctx, working_copy, overlay);
  reading.lock.reset();
  if (ctx.json) {
    core::Json result = core::Json::object();
    result["from"] = working_copy.base.revision;
    result["files"] = diff_entries_json(overlay, base);
    print_json(ctx, result);
  } else if (args.stat) {
    // File contents reach the terminal: their control characters are shown escaped.
    write_stdout(ctx, block_text(diff_stat(base, overlay)));
  } else {
    // An added file has no base text and a deleted one has no content; either side is then diffed
    // as an empty string.
    for (const auto& [path, content] : overlay) {
      auto old_text = base.find(path);
      std::string diff = unified_diff(path, old_text == base.end() ? std::string_view() : old_text->second,
                                      content ? std::string_view(*content) : std::string_view());
      // An empty diff, e.g. for an added empty file, prints nothing for that path.
      if (!diff.empty()) write_stdout(ctx, file_text(diff));
    }
  }
  return 0;
}

// PATHS takes every remaining positional word; --stat is a plain flag.
ArgList<DiffArgs> diff_args() {
  return {arg<&DiffArgs::paths>(
              ArgSpec::positional_arg("paths", "PATHS", "Limit the diff to these files or directories").take_all()),
          arg<&DiffArgs::stat>(ArgSpec::flag("stat", "stat", "Summary per file; repeated replacements are grouped"))};
}

}  // namespace

// Both records declare Server::NotCalled with Effect::LocalRead: the commands only read local
// files.
constinit const CommandRecord kStatusCommand{"status", "Changed files against the base; the change set and its state",
                                             Server::NotCalled, Shape::Leaf, leaf<run_status, Effect::LocalRead>};

constinit const CommandRecord kDiffCommand{"diff", "Diff of the overlay", Server::NotCalled, Shape::Leaf,
                                           leaf<run_diff, Effect::LocalRead, diff_args>};

}  // namespace qm::commands
