#include "commands/workcopy/rebase_command.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/framework/command_row.h"
#include "commands/framework/revisions.h"
#include "commands/framework/working_copy_access.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"
#include "commands/workcopy/changeset_views.h"
#include "commands/workcopy/finish_move.h"
#include "commands/workcopy/workcopy_commands.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/error.h"
#include "core/unicode.h"
#include "diff/merge3.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_lock.h"
#include "working_copy/move.h"
#include "working_copy/move_cache.h"
#include "working_copy/move_changes.h"
#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

using working_copy::SpecTree;
using working_copy::WorkingCopy;

namespace {

constexpr std::string_view kDeletedPart = "# (deleted)\n";

const std::string* find_text(const SpecTree& tree, const std::string& path) {
  auto found = tree.find(path);
  return found == tree.end() ? nullptr : &found->second;
}

std::string whole_line_part(std::string_view text) {
  std::string part(text);
  if (part.empty() || part.back() != '\n') part += '\n';
  return part;
}

// The block of a file deleted on one side and changed on the other.
std::string delete_against_change_block(std::string_view ours, std::string_view theirs, std::int64_t revision) {
  return fmt::format("<<<<<<< working copy\n{}=======\n{}>>>>>>> r{}\n", whole_line_part(ours), whole_line_part(theirs),
                     revision);
}

bool same_text(const std::string* a, const std::string* b) { return a && b ? *a == *b : a == b; }

// The new working state of one path: the new revision's text (not
// copied), a text of its own (merged, or a block of a deletion against a
// change), or no file.
struct RebasedState {
  const std::string* incoming = nullptr;
  std::optional<std::string> own;

  const std::string* text() const { return own ? &*own : incoming; }
};

// What happens to one path: nothing for "stays as it is", else the new
// working state.
std::optional<RebasedState> rebase_path(const std::string& path, const std::string* base, const std::string* working,
                                        const std::string* incoming, std::int64_t revision,
                                        std::vector<std::string>& conflicts) {
  const bool unchanged_here =
      base && working ? working_copy::same_spec_content(path, *working, *base) : !base && !working;
  if (unchanged_here) return RebasedState{incoming, std::nullopt};
  if (same_text(incoming, base)) return std::nullopt;
  if (working && incoming) {
    if (*working == *incoming) return std::nullopt;
    diff::MergeResult merged =
        diff::merge3(base ? *base : std::string(), *working, *incoming, "working copy", fmt::format("r{}", revision));
    if (merged.conflicts != 0) conflicts.push_back(path);
    return RebasedState{nullptr, std::move(merged.text)};
  }
  if (working) {
    conflicts.push_back(path);
    return RebasedState{nullptr, delete_against_change_block(*working, kDeletedPart, revision)};
  }
  if (incoming) {
    conflicts.push_back(path);
    return RebasedState{nullptr, delete_against_change_block(kDeletedPart, *incoming, revision)};
  }
  return std::nullopt;
}

// The new working state of one path when it differs from the working
// file's: rebase_path with the rule that only a change is an update.
std::optional<RebasedState> rebase_update(const std::string& path, const std::string* base, const std::string* working,
                                          const std::string* incoming, std::int64_t revision,
                                          std::vector<std::string>& conflicts) {
  std::optional<RebasedState> result = rebase_path(path, base, working, incoming, revision, conflicts);
  return result && !same_text(result->text(), working) ? result : std::nullopt;
}

core::Json json_list(const std::vector<std::string>& texts) {
  core::Json list = core::Json::array();
  for (const std::string& text : texts) list.push_back(text);
  return list;
}

// The rebase's fields, as its uninterrupted run prints them.
void print_rebase(CommandContext& ctx, std::int64_t from, std::int64_t to, std::size_t updated,
                  const std::vector<std::string>& conflicts) {
  write_stdout(ctx, render_fields({{"rebased", fmt::format("r{} \u2192 r{}", from, to)},
                                   {"files updated", std::to_string(updated)}}));
  for (const std::string& path : conflicts) print_line(ctx, fmt::format("conflict: {}", path));
}

// What an interrupted move that this run finished printed had it not
// stopped: a rebase's fields, a pull's line.
void print_finished(CommandContext& ctx, const FinishedMove& finished, const WorkingCopy& working_copy) {
  if (ctx.json) return;
  if (finished.kind == working_copy::MoveKind::Rebase) {
    print_rebase(ctx, finished.from, finished.to, finished.changed.size(), finished.conflicts);
  } else {
    print_line(ctx, fmt::format("r{}: {} files in {}", finished.to, finished.files,
                                core::utf8_lossy(working_copy.root.string())));
  }
}

// The JSON result of the whole run, from the base it started at.
void print_json_result(CommandContext& ctx, std::int64_t from, std::int64_t revision, std::vector<std::string> changed,
                       const std::vector<std::string>& conflicts) {
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  print_json(ctx, core::Json{{"changed", json_list(changed)},
                             {"conflicts", json_list(conflicts)},
                             {"from", from},
                             {"revision", revision}});
}

// The rebase worked out path by path as rebase_tree works it out, keeping
// what the move needs: the changes of the working files with their texts,
// the snapshot's changes, and the stamps of files left alone with the new
// text. Each path's base and working texts go once it is done, so that the
// run holds little more than the three trees at any time.
struct RebasePlan {
  working_copy::PlannedMove move;
  SpecTree texts;  // the merged texts of the changes, which move.texts points into with the new revision's
};

RebasePlan plan_rebase(SpecTree& base, working_copy::StampedTree& working, const SpecTree& incoming, std::int64_t from,
                       std::int64_t to) {
  std::set<std::string> paths;
  for (const SpecTree* tree : std::initializer_list<const SpecTree*>{&base, &working.texts, &incoming}) {
    for (const auto& [path, text] : *tree) paths.insert(path);
  }
  RebasePlan plan;
  working_copy::MoveRecord& record = plan.move.record;
  record.from = from;
  record.to = to;
  std::vector<working_copy::MoveChange>& changes = record.changes.emplace();
  std::vector<working_copy::BaseChange>& base_changes = record.base_changes.emplace();
  for (const std::string& path : paths) {
    const std::string* base_text = find_text(base, path);
    const std::string* working_text = find_text(working.texts, path);
    const std::string* new_text = find_text(incoming, path);
    std::optional<RebasedState> update = rebase_update(path, base_text, working_text, new_text, to, record.conflicts);
    if (update) {
      changes.push_back(*working_copy::move_change(working.texts, path, update->text()));
      if (update->own) {
        plan.texts.emplace(path, std::move(*update->own));
      } else if (update->incoming) {
        plan.move.texts.emplace_back(path, update->incoming);
      }
    } else if (working_text && new_text && *working_text == *new_text) {
      if (auto stamp = working.stamps.find(path); stamp != working.stamps.end()) {
        plan.move.left.emplace(path, stamp->second);
      }
    }
    if (!same_text(base_text, new_text)) {
      base_changes.push_back({path, new_text ? std::optional(working_copy::text_digest(*new_text)) : std::nullopt});
    }
    base.erase(path);
    working.texts.erase(path);
  }
  for (auto& [path, text] : plan.texts) plan.move.texts.emplace_back(path, &text);
  std::sort(plan.move.texts.begin(), plan.move.texts.end());
  return plan;
}

int run_rebase(CommandContext& ctx) {
  platform::FileSystem& files = *ctx.system.files;
  LockedWorkingCopy held = hold_working_copy(ctx);
  WorkingCopy& working_copy = held.copy;
  // The base is written last: a link in its place is refused before any request.
  working_copy::check_base_writable(files, working_copy.root);
  working_copy::refuse_linked_record(working_copy);
  const std::int64_t latest = latest_revision(ctx);
  if (working_copy.base.change_set) {
    std::optional<core::Json> change_set =
        api::get_json_optional(ctx.api(), change_set_path(working_copy.base.change_set->id));
    if (change_set) {
      std::string_view state = raw_string_member(*change_set, "state");
      if (state == "merged" || state == "closed") working_copy.base.change_set.reset();
    }
  }

  // A rebase or pull cut short is finished first, to the revision it was
  // moving to; this run moves on from there as a rebase of its own.
  const std::int64_t start = working_copy.base.revision;
  const std::optional<FinishedMove> finished = finish_unfinished_move(ctx, working_copy, "rebase");
  if (finished) {
    print_finished(ctx, *finished, working_copy);
    if (!finished->conflicts.empty() || latest == working_copy.base.revision) {
      // Stopped by the conflicts it left, as that run was: the revision
      // that came out since waits for them.
      if (latest != working_copy.base.revision) {
        eprint_line(ctx, fmt::format("r{} is out: once the conflicts are resolved, `quillctl rebase` moves the "
                                     "working copy there",
                                     latest));
      }
      if (ctx.json) print_json_result(ctx, start, working_copy.base.revision, finished->changed, finished->conflicts);
      return finished->conflicts.empty() ? 0 : 3;
    }
  } else if (latest == working_copy.base.revision) {
    {
      const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
      working_copy::save_base_info(files, working_copy);
    }
    if (ctx.json) {
      print_json(
          ctx, core::Json{{"changed", core::Json::array()}, {"conflicts", core::Json::array()}, {"revision", latest}});
    } else {
      print_line(ctx, fmt::format("already at the latest revision r{}", latest));
    }
    return 0;
  }

  SpecTree base = working_copy::read_base_tree(files, working_copy);
  working_copy::StampedTree working = working_copy::read_stamped_tree(files, working_copy.root);
  const SpecTree incoming = pull_revision_archive(ctx, latest);
  const std::int64_t old_revision = working_copy.base.revision;
  const RebasePlan plan = plan_rebase(base, working, incoming, old_revision, latest);
  const std::vector<working_copy::MoveChange>& changes = *plan.move.record.changes;
  // A link on the way of a file to write is refused before anything
  // changes (each write checks again), so that no rebase stops half-way on one.
  working_copy::guard_changes(files, working_copy.root, changes);
  // Everything the rebase writes is staged and the rebase recorded before
  // the snapshot and the working files change; the record then moves the
  // base. Killed in between, the working copy keeps its old base, is known
  // to hold an unfinished rebase, and the next rebase finishes this one
  // from its record.
  std::optional<working_copy::LeftBehind> left;
  {
    const working_copy::CopyLock changing = change_working_files(ctx, working_copy.root);
    const working_copy::HeldMove folders =
        working_copy::prepare_move(files, working_copy, working_copy::MoveKind::Rebase, plan.move, incoming, false);
    try {
      working_copy.base.revision = latest;
      left = working_copy::complete_move(*folders, working_copy, plan.move, incoming, false);
    } catch (const core::Error& error) {
      throw unfinished_move_error(error, files, working_copy.root, working_copy::MoveKind::Rebase, old_revision,
                                  latest);
    }
  }
  warn_left_behind(ctx, left, latest);

  const std::vector<std::string>& conflicts = plan.move.record.conflicts;
  std::vector<std::string> changed = finished ? finished->changed : std::vector<std::string>();
  for (const working_copy::MoveChange& change : changes) changed.push_back(change.path);
  if (ctx.json) {
    print_json_result(ctx, start, latest, std::move(changed), conflicts);
  } else {
    print_rebase(ctx, old_revision, latest, changes.size(), conflicts);
  }
  return conflicts.empty() ? 0 : 3;
}

}  // namespace

RebaseOutcome rebase_tree(const SpecTree& base, const SpecTree& working, const SpecTree& incoming,
                          std::int64_t revision) {
  std::set<std::string> paths;
  for (const SpecTree* tree : {&base, &working, &incoming}) {
    for (const auto& [path, text] : *tree) paths.insert(path);
  }
  RebaseOutcome outcome;
  for (const std::string& path : paths) {
    std::optional<RebasedState> update = rebase_update(path, find_text(base, path), find_text(working, path),
                                                       find_text(incoming, path), revision, outcome.conflicts);
    if (!update) continue;
    if (update->own) {
      outcome.updates.emplace(path, std::move(update->own));
    } else {
      outcome.updates.emplace(path, update->incoming ? std::optional(*update->incoming) : std::nullopt);
    }
  }
  return outcome;
}

constinit const CommandRecord kRebaseCommand{
    "rebase", "Move the working copy to the latest revision, merging the overlay three-way", Server::Called,
    Shape::Leaf, leaf<run_rebase, Effect::LocalStage>};

}  // namespace qm::commands
