#include "commands/workcopy/finish_move.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "commands/framework/revisions.h"
#include "commands/framework/working_copy_access.h"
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
using working_copy::BaseChange;
using working_copy::ChangeState;
using working_copy::MoveChange;
using working_copy::MoveKind;
using working_copy::MoveRecord;
using working_copy::SpecTree;

namespace {

// The revision the move goes to, fetched again: a revision the server does
// not have is the record's fault.
SpecTree fetch_revision(CommandContext& ctx, const fs::path& root, MoveKind kind, std::int64_t to) {
  try {
    return pull_revision_archive(ctx, to);
  } catch (const core::ApiError& error) {
    if (error.status() != 404) throw;
    throw working_copy::broken_record_error(root, kind, fmt::format("the server has no r{}", to));
  }
}

// A record of an earlier release, which replaced the snapshot whole at its
// commit (a staged snapshot of the revision beside it): the revision when
// it is staged no more, fetched again; and its texts when they are not
// staged (an earlier release's record held them; a rebase that kept no
// changes is worked out again against the revision).
struct EarlierMove {
  std::optional<SpecTree> target;
  std::optional<SpecTree> texts;
};

EarlierMove read_earlier_move(CommandContext& ctx, const working_copy::WorkingCopy& working_copy, MoveKind kind,
                              MoveRecord& record, const SpecTree& working) {
  platform::FileSystem& files = *ctx.system.files;
  EarlierMove earlier{std::nullopt, std::move(record.texts)};
  record.texts.reset();
  std::optional<SpecTree> staged = working_copy::read_staged_tree(files, working_copy.root, record.to);
  if (!staged) earlier.target = fetch_revision(ctx, working_copy.root, kind, record.to);
  if (!record.changes) {
    const SpecTree base = working_copy::read_base_tree(files, working_copy);
    RebaseOutcome outcome = rebase_tree(base, working, staged ? *staged : *earlier.target, record.to);
    record.changes = working_copy::move_changes(working, outcome.updates);
    record.conflicts = std::move(outcome.conflicts);
    earlier.texts.emplace();
    for (auto& [path, text] : outcome.updates) {
      if (text) earlier.texts->emplace(path, std::move(*text));
    }
  }
  return earlier;
}

// Each text still to be written, staged before the move stopped, must be
// there as the record describes it.
void check_staged(platform::FileSystem& files, const fs::path& root, MoveKind kind, const fs::path& staged,
                  const std::string& path, const std::string& digest) {
  std::optional<std::string> text;
  try {
    text = files.read_file_if_exists(staged, working_copy::kMaxTreeFileBytes);
  } catch (const core::Error& error) {
    throw working_copy::broken_record_error(root, kind,
                                            fmt::format("the text it writes to {}: {}", path, error.chain()));
  }
  if (!text || working_copy::text_digest(*text) != digest) {
    throw working_copy::broken_record_error(
        root, kind,
        fmt::format("the text it writes to {} is {} ({})", path, text ? "damaged" : "gone", staged.string()));
  }
}

// The temporary files that the cut-off writes of an earlier release may
// have left: beside every file the move changes.
void remove_move_temporaries(platform::FileSystem& files, const fs::path& root,
                             const std::vector<MoveChange>& changes) {
  SpecTree paths;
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

std::size_t snapshot_files(platform::FileSystem& files, const working_copy::WorkingCopy& working_copy) {
  std::size_t count = 0;
  working_copy::for_each_tree_file(files, working_copy::snapshot_dir(files, working_copy), false,
                                   [&](working_copy::TreeFile&) { ++count; });
  return count;
}

// The snapshot's texts that will not be where the snapshot's update looks
// for them (staged on their own, or in the working file the move writes or
// that holds it already): the revision's, fetched again. Checked before
// anything changes.
SpecTree snapshot_sources(CommandContext& ctx, const working_copy::WorkingCopy& working_copy, MoveKind kind,
                          const MoveRecord& record, const SpecTree& working, const std::vector<MoveChange>& to_apply) {
  platform::FileSystem& files = *ctx.system.files;
  std::set<std::string> writing;
  for (const MoveChange& change : to_apply) {
    if (change.after) writing.insert(change.path);
  }
  std::vector<const BaseChange*> missing;
  for (const BaseChange& change : *record.base_changes) {
    if (!change.after) continue;
    const fs::path own = working_copy::staged_base_text_path(working_copy.root, change.path);
    if (files.stat(own, false).type == platform::FileType::Regular) {
      check_staged(files, working_copy.root, kind, own, change.path, *change.after);
      continue;
    }
    // The working file holds it once the move has written it there.
    const MoveChange* with = working_copy::find_change(*record.changes, change.path);
    const bool written_alike = with && with->after == change.after && writing.count(change.path);
    auto now = working.find(change.path);
    const bool holds = now != working.end() && working_copy::text_digest(now->second) == *change.after;
    if (!written_alike && !holds) missing.push_back(&change);
  }
  SpecTree texts;
  if (missing.empty()) return texts;
  SpecTree target = fetch_revision(ctx, working_copy.root, kind, record.to);
  for (const BaseChange* change : missing) {
    auto text = target.find(change->path);
    if (text == target.end() || working_copy::text_digest(text->second) != *change->after) {
      throw working_copy::broken_record_error(working_copy.root, kind,
                                              fmt::format("r{} has no such text for {}", record.to, change->path));
    }
    texts.emplace(change->path, std::move(text->second));
  }
  return texts;
}

}  // namespace

core::Error unfinished_move_error(const core::Error& error, platform::FileSystem& files, const fs::path& root,
                                  MoveKind kind, std::optional<std::int64_t> from, std::int64_t to) {
  // Another user's move is that user's to finish, as the error says.
  if (dynamic_cast<const working_copy::OthersMove*>(&error)) return error;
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
  MoveRecord& record = move->record;
  // What the move staged is read and moved from its own folders only.
  working_copy::guard_staging(files, root);

  const SpecTree working = working_copy::read_working_tree(files, root);
  std::optional<EarlierMove> earlier;
  if (!record.base_changes) earlier = read_earlier_move(ctx, working_copy, kind, record, working);
  const std::vector<MoveChange>& changes = *record.changes;

  // A file replaced by a link (or a directory by one) is changed too: the
  // move would put a file in its place.
  std::vector<std::string> overwritten = working_copy::changed_after_stop(working, changes);
  for (std::string& path : working_copy::linked_changes(files, root, changes)) overwritten.push_back(std::move(path));
  std::sort(overwritten.begin(), overwritten.end());
  overwritten.erase(std::unique(overwritten.begin(), overwritten.end()), overwritten.end());
  if (!overwritten.empty()) throw core::Error(overwrite_refusal(kind, to, overwritten, command));
  // What is left to do: the texts not written yet, and every deletion
  // again (the run may have stopped between a file and the directories it
  // emptied). A file the user deleted since stays deleted.
  std::vector<MoveChange> to_apply;
  std::optional<working_copy::TextList> texts;
  if (earlier && earlier->texts) texts.emplace();
  for (const MoveChange& change : changes) {
    if (change.after && working_copy::change_state(working, change) != ChangeState::ToDo) continue;
    to_apply.push_back(change);
    if (!change.after) continue;
    if (texts) {
      texts->emplace_back(change.path, &earlier->texts->at(change.path));
    } else {
      check_staged(files, root, kind, working_copy::staged_text_path(root, change.path), change.path, *change.after);
    }
  }
  // A link on the way of a file to write is refused before anything changes.
  working_copy::guard_changes(files, root, to_apply);
  // The new snapshot's changed texts, where no staged text or working file
  // will hold them: the revision's, fetched again.
  const SpecTree fetched = earlier ? SpecTree() : snapshot_sources(ctx, working_copy, kind, record, working, to_apply);

  std::optional<working_copy::LeftBehind> left;
  try {
    const working_copy::CopyLock changing = change_working_files(ctx, root);
    const working_copy::HeldMove folders = working_copy::restage_move(
        files, root, record, to_apply, texts, earlier && earlier->target ? &*earlier->target : nullptr);
    remove_move_temporaries(files, root, changes);
    const std::vector<BaseChange> none;
    working_copy::apply_changes(*folders, to_apply, record.base_changes ? *record.base_changes : none);
    if (record.base_changes) {
      std::string text;
      working_copy::write_changed_files(
          *folders, *record.base_changes,
          [&](const BaseChange& change) {
            if (auto known = fetched.find(change.path); known != fetched.end()) return std::string_view(known->second);
            std::optional<std::string> staged = working_copy::staged_snapshot_text(files, root, change);
            if (!staged) throw core::Error(fmt::format("the text of {} for r{} is gone", change.path, to));
            text = std::move(*staged);
            return std::string_view(text);
          },
          true);
    }
    working_copy.base.revision = to;
    // A pull of another revision keeps no change set.
    if (kind == MoveKind::Pull) working_copy.base.change_set.reset();
    left = working_copy::commit_move(*folders, working_copy);
  } catch (const core::Error& error) {
    throw unfinished_move_error(error, files, root, kind, from, to);
  }
  warn_left_behind(ctx, left, to);
  return FinishedMove{kind,
                      from,
                      to,
                      working_copy::changed_paths(changes),
                      std::move(record.conflicts),
                      snapshot_files(files, working_copy)};
}

}  // namespace qm::commands
