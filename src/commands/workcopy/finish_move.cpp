#include "commands/workcopy/finish_move.h"

#include <utility>

#include <fmt/format.h>

#include "commands/framework/revisions.h"
#include "commands/workcopy/rebase_command.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/error.h"
#include "core/text.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/move_changes.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {

namespace fs = std::filesystem;
using working_copy::MoveChange;
using working_copy::MoveKind;
using working_copy::SpecTree;

namespace {

// The changes of the move and the files they leave with markers: those of
// its record, or, for a rebase recorded without them, the rebase worked
// out again against the revision it was moving to.
std::pair<std::vector<MoveChange>, std::vector<std::string>> changes_of(platform::FileSystem& files,
                                                                        const working_copy::WorkingCopy& working_copy,
                                                                        const working_copy::UnfinishedMove& move,
                                                                        const SpecTree& working,
                                                                        const SpecTree& target) {
  if (move.record.changes) return {*move.record.changes, move.record.conflicts};
  const SpecTree base = working_copy::read_base_tree(files, working_copy);
  RebaseOutcome outcome = rebase_tree(base, working, target, move.record.to);
  return {working_copy::move_changes(working, outcome.updates), std::move(outcome.conflicts)};
}

// The temporary files that the cut-off writes may have left: beside every
// file the move changes, and, for a pull, which writes every file of its
// revision, beside those too.
void remove_move_temporaries(platform::FileSystem& files, const fs::path& root, const std::vector<MoveChange>& changes,
                             const SpecTree& target) {
  SpecTree paths;
  for (const auto& [path, text] : target) paths.emplace(path, std::string());
  for (const MoveChange& change : changes) paths.emplace(change.path, std::string());
  working_copy::remove_write_temporaries(files, root, paths);
}

}  // namespace

core::Error unfinished_move_error(const core::Error& error, platform::FileSystem& files, const fs::path& root,
                                  MoveKind kind, std::optional<std::int64_t> from, std::int64_t to) {
  bool moved = false;
  try {
    std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(files, root);
    moved = found && found->root == root && (!from || found->base.revision != *from);
  } catch (const core::Error&) {
    // Whatever stands there now, the move did not end.
  }
  if (moved) return error;
  return core::Error(fmt::format("{}\n{}", error.chain(), unfinished_move_message(kind, to)));
}

std::optional<FinishedMove> finish_unfinished_move(CommandContext& ctx, working_copy::WorkingCopy& working_copy,
                                                   std::string_view command) {
  platform::FileSystem& files = *ctx.system.files;
  std::optional<working_copy::UnfinishedMove> move = working_copy::unfinished_move(files, working_copy);
  if (!move) return std::nullopt;
  const MoveKind kind = move->kind;
  const std::int64_t from = working_copy.base.revision;
  const std::int64_t to = move->record.to;

  const SpecTree working = working_copy::read_working_tree(files, working_copy.root);
  // The revision was staged before the move began; it is fetched again
  // only when that snapshot is gone.
  std::optional<SpecTree> staged = working_copy::read_staged_tree(files, working_copy.root, to);
  const SpecTree target = staged ? std::move(*staged) : pull_revision_archive(ctx, to);
  auto [changes, conflicts] = changes_of(files, working_copy, *move, working, target);

  const std::vector<std::string> overwritten = working_copy::changed_after_stop(working, changes);
  if (!overwritten.empty()) {
    throw core::Error(fmt::format(
        "cannot finish the {} to r{} without overwriting what changed after it stopped: {}; move {} out of the "
        "working copy, then run `quillctl {}` again",
        working_copy::move_name(kind), to, core::join(overwritten, ", "),
        overwritten.size() == 1 ? "that file" : "those files", command));
  }
  const working_copy::Overlay remaining = working_copy::remaining_changes(working, changes);
  // A link on the way of a file to write is refused before anything changes.
  for (const auto& [path, text] : remaining) {
    platform::check_no_symlinks(files, working_copy.root, working_copy.root / path);
  }

  try {
    // What the cut-off run left in `.quillmesh` (temporary files of the
    // record, a half-written snapshot) goes; the staged revision stays.
    if (staged) {
      working_copy::settle_base(files, working_copy.root);
    } else {
      working_copy::stage_base_tree(files, working_copy.root, to, target);
    }
    remove_move_temporaries(files, working_copy.root, changes, target);
    for (const MoveChange& change : changes) {
      // A deletion is done again whatever the file's state: the run may
      // have stopped between the file and the directories it emptied.
      if (!change.after || remaining.count(change.path)) {
        working_copy::apply_file_change(files, working_copy.root, change.path, change.after);
      }
    }
    working_copy.base.revision = to;
    // A pull of another revision keeps no change set.
    if (kind == MoveKind::Pull) working_copy.base.change_set.reset();
    working_copy::commit_base(files, working_copy);
  } catch (const core::Error& error) {
    throw unfinished_move_error(error, files, working_copy.root, kind, from, to);
  }
  return FinishedMove{kind, from, to, working_copy::changed_paths(changes), std::move(conflicts), target.size()};
}

}  // namespace qm::commands
