/*
 * Turns the working copy's leftover state into lines on standard error, or into a thrown error,
 * for the commands that read or send local changes. refuse_unfinished_move and
 * note_unfinished_move both ask working_copy::unfinished_move for the record and share
 * unfinished_move_message, so a refusal and a note use the same words. warn_left_behind speaks
 * only when a move left something behind, and note_linked_deletions prints a line for each path
 * that linked_deletions returns.
 */
#include "commands/workcopy/working_copy_notes.h"

#include <optional>

#include <fmt/format.h>

#include "commands/output/streams.h"
#include "core/error.h"

namespace qm::commands {

std::string unfinished_move_message(working_copy::MoveKind kind, std::int64_t revision) {
  // The finishing command is chosen by kind: a Rebase names `rebase`, and every other kind names
  // `spec pull`. For a rebase to 7 the words read "a {move_name} to r7 is unfinished: `quillctl
  // rebase` finishes it".
  return fmt::format("a {} to r{} is unfinished: `quillctl {}` finishes it", working_copy::move_name(kind), revision,
                     kind == working_copy::MoveKind::Rebase ? "rebase" : "spec pull");
}

void refuse_unfinished_move(CommandContext& ctx, const working_copy::WorkingCopy& working_copy) {
  // The revision in the message is the move's target, record.to, not the working copy's present
  // base.
  if (std::optional<working_copy::UnfinishedMove> move =
          working_copy::unfinished_move(*ctx.system.files, working_copy)) {
    throw core::Error(unfinished_move_message(move->kind, move->record.to));
  }
}

void warn_left_behind(CommandContext& ctx, const std::optional<working_copy::LeftBehind>& left, std::int64_t revision) {
  if (!left) return;
  // Only what the next run can do is promised: a folder of another user's
  // is that user's to remove, which the error says.
  if (!left->cleared_by_next_run) {
    eprint_line(ctx, fmt::format("warning: {} (the working copy is at r{})", left->error.chain(), revision));
    return;
  }
  // Both lines carry the error's whole chain, context included; only this one adds the promise,
  // and only when cleared_by_next_run holds.
  eprint_line(ctx, fmt::format("warning: {} (the working copy is at r{}; the next run that changes it clears what is "
                               "left)",
                               left->error.chain(), revision));
}

void note_unfinished_move(CommandContext& ctx, const working_copy::WorkingCopy& working_copy) {
  if (std::optional<working_copy::UnfinishedMove> move =
          working_copy::unfinished_move(*ctx.system.files, working_copy)) {
    eprint_line(ctx, unfinished_move_message(move->kind, move->record.to));
  }
}

void note_linked_deletions(CommandContext& ctx, const working_copy::WorkingCopy& working_copy,
                           const working_copy::Overlay& overlay) {
  // Lines come in the order linked_deletions returns the paths; an empty result prints nothing.
  for (const std::string& path : working_copy::linked_deletions(*ctx.system.files, working_copy.root, overlay)) {
    eprint_line(ctx,
                fmt::format("{} is a symbolic link, which the spec tree does not hold: it counts as deleted", path));
  }
}

}  // namespace qm::commands
