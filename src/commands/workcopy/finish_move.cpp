#include "commands/workcopy/finish_move.h"

#include <utility>

#include <fmt/format.h>

#include "commands/framework/revisions.h"
#include "commands/workcopy/rebase_command.h"
#include "commands/workcopy/working_copy_notes.h"
#include "core/api_error.h"
#include "core/error.h"
#include "core/text.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_lock.h"
#include "working_copy/move.h"
#include "working_copy/move_changes.h"
#include "working_copy/spec_tree.h"

namespace qm::commands {

namespace fs = std::filesystem;
using working_copy::ChangeState;
using working_copy::MoveChange;
using working_copy::MoveKind;
using working_copy::SpecTree;

namespace {

// The move as the record holds it, or, for a rebase recorded by a release
// that kept no changes, worked out again against the revision it was
// moving to; with the texts it writes when they are not staged already.
struct RecordedMove {
  std::vector<MoveChange> changes;
  std::vector<std::string> conflicts;
  std::optional<SpecTree> texts;
};

RecordedMove recorded_move(platform::FileSystem& files, const working_copy::WorkingCopy& working_copy,
                           working_copy::UnfinishedMove& move, const SpecTree& working, const SpecTree& target) {
  if (move.record.changes) {
    return {std::move(*move.record.changes), std::move(move.record.conflicts), std::move(move.record.texts)};
  }
  const SpecTree base = working_copy::read_base_tree(files, working_copy);
  RebaseOutcome outcome = rebase_tree(base, working, target, move.record.to);
  RecordedMove recorded{working_copy::move_changes(working, outcome.updates), std::move(outcome.conflicts), SpecTree()};
  for (auto& [path, text] : outcome.updates) {
    if (text) recorded.texts->emplace(path, std::move(*text));
  }
  return recorded;
}

// The revision the move goes to: staged before it began, else fetched again.
SpecTree target_of(CommandContext& ctx, const fs::path& root, MoveKind kind, std::int64_t to,
                   std::optional<SpecTree>& staged) {
  staged = working_copy::read_staged_tree(*ctx.system.files, root, to);
  if (staged) return *staged;
  try {
    return pull_revision_archive(ctx, to);
  } catch (const core::ApiError& error) {
    if (error.status() != 404) throw;
    throw working_copy::broken_record_error(root, kind, fmt::format("the server has no r{}", to));
  }
}

// Each text still to write, staged before the move stopped, must be there
// as the record describes it.
void check_staged_texts(platform::FileSystem& files, const fs::path& root, MoveKind kind,
                        const std::vector<MoveChange>& remaining) {
  for (const MoveChange& change : remaining) {
    if (!change.after) continue;
    const fs::path staged = working_copy::staged_text_path(root, change.path);
    std::optional<std::string> text;
    try {
      text = files.read_file_if_exists(staged, working_copy::kMaxTreeFileBytes);
    } catch (const core::Error& error) {
      throw working_copy::broken_record_error(root, kind,
                                              fmt::format("the text it writes to {}: {}", change.path, error.chain()));
    }
    if (!text || working_copy::text_digest(*text) != *change.after) {
      throw working_copy::broken_record_error(
          root, kind,
          fmt::format("the text it writes to {} is {} ({})", change.path, text ? "damaged" : "gone", staged.string()));
    }
  }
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

std::string overwrite_refusal(MoveKind kind, std::int64_t to, const std::vector<std::string>& overwritten,
                              std::string_view command) {
  const bool one = overwritten.size() == 1;
  return fmt::format(
      "cannot finish the {} to r{} without overwriting what changed after it stopped: {}; move {} out of the working "
      "copy, run `quillctl {}` again, then carry your {} back into {}",
      working_copy::move_name(kind), to, core::join(overwritten, ", "), one ? "that file" : "those files", command,
      one ? "change" : "changes", one ? "it" : "them");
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
  const fs::path& root = working_copy.root;
  std::optional<working_copy::UnfinishedMove> move = working_copy::unfinished_move(files, working_copy);
  if (!move) return std::nullopt;
  const MoveKind kind = move->kind;
  const std::int64_t from = working_copy.base.revision;
  const std::int64_t to = move->record.to;

  const SpecTree working = working_copy::read_working_tree(files, root);
  std::optional<SpecTree> staged;
  const SpecTree target = target_of(ctx, root, kind, to, staged);
  RecordedMove recorded = recorded_move(files, working_copy, *move, working, target);

  const std::vector<std::string> overwritten = working_copy::changed_after_stop(working, recorded.changes);
  if (!overwritten.empty()) throw core::Error(overwrite_refusal(kind, to, overwritten, command));
  // What is left to do: the texts not written yet, and every deletion
  // again (the run may have stopped between a file and the directories it
  // emptied). A file the user deleted since stays deleted.
  std::vector<MoveChange> to_apply;
  working_copy::MoveStaging staging;
  for (const MoveChange& change : recorded.changes) {
    if (change.after && working_copy::change_state(working, change) != ChangeState::ToDo) continue;
    // A link on the way of a file to write is refused before anything changes.
    platform::check_no_symlinks(files, root, root / change.path);
    to_apply.push_back(change);
    if (change.after && recorded.texts) staging.texts.emplace_back(change.path, &recorded.texts->at(change.path));
  }
  if (!recorded.texts) check_staged_texts(files, root, kind, to_apply);
  // The snapshot it was moving to is staged again when it is gone.
  std::optional<SpecTree> current;
  if (!staged) {
    current = working_copy::read_base_tree(files, working_copy);
    staging.revision = to;
    staging.snapshot = &target;
    staging.current = &*current;
  }

  try {
    const working_copy::CopyLock changing = working_copy::change_files(files, root);
    working_copy::stage_move(files, root, staging);
    remove_move_temporaries(files, root, recorded.changes, target);
    working_copy::apply_changes(files, root, to_apply);
    working_copy.base.revision = to;
    // A pull of another revision keeps no change set.
    if (kind == MoveKind::Pull) working_copy.base.change_set.reset();
    working_copy::commit_move(files, working_copy);
  } catch (const core::Error& error) {
    throw unfinished_move_error(error, files, root, kind, from, to);
  }
  return FinishedMove{
      kind, from, to, working_copy::changed_paths(recorded.changes), std::move(recorded.conflicts), target.size()};
}

}  // namespace qm::commands
