#pragma once
// What the commands that read or send the local changes say of the working
// copy beyond the changes themselves:
//
// - a rebase or a pull that began to write the working files and did not
//   finish (working_copy/move_record.h): some files hold the new revision's
//   text under the old base, so their "changes" are partly the server's.
//   `status` and `diff` say so on standard error; `changeset submit`,
//   `validate` and the previews that send the changes refuse, before any
//   request, with the same words: "a rebase to r{N} is unfinished:
//   `quillctl rebase` finishes it", "a pull to r{N} is unfinished:
//   `quillctl spec pull` finishes it"; a rebase or pull that fails half-way
//   adds them under its error.
// - a tracked file (or a directory on its way) replaced by a symbolic link,
//   which the tree does not hold: it counts as deleted, and `status`, `diff`
//   and `changeset submit` name it once on standard error: "{path} is a
//   symbolic link, which the spec tree does not hold: it counts as deleted".
#include <cstdint>
#include <optional>
#include <string>

#include "commands/framework/context.h"
#include "core/error.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

std::string unfinished_move_message(working_copy::MoveKind kind, std::int64_t revision);

// Fails with unfinished_move_message when a rebase or a pull of the working
// copy is unfinished.
void refuse_unfinished_move(CommandContext& ctx, const working_copy::WorkingCopy& working_copy);

// When a move committed and left something it could not tidy away
// (working_copy::commit_base): "warning: {what failed} (the working copy
// is at r{N}; the next run that changes it clears what is left)", on
// standard error; without the promise where no later run of this user can
// (a folder of another user's, whose line says what to do). The move
// itself is done.
void warn_left_behind(CommandContext& ctx, const std::optional<working_copy::LeftBehind>& left, std::int64_t revision);

// The line of an unfinished rebase or pull, when there is one, on standard error.
void note_unfinished_move(CommandContext& ctx, const working_copy::WorkingCopy& working_copy);

// One line per symbolic link that a deletion of `overlay` stands for, on
// standard error.
void note_linked_deletions(CommandContext& ctx, const working_copy::WorkingCopy& working_copy,
                           const working_copy::Overlay& overlay);

}  // namespace qm::commands
