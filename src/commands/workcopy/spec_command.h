#pragma once
// `quillctl spec pull` and `quillctl spec rules`.
//
// `spec pull [DIR] [--revision N]` turns a directory into a working copy of
// one revision, or brings a clean working copy to another revision. It
// refuses, before any request, the root of a working copy with local
// changes ("the working copy has {n} changed file(s); submit them, or use
// `quillctl rebase`") or with a rebase cut short ("a rebase to r{N} is
// unfinished: `quillctl rebase` finishes it"), a directory inside a
// working copy ("{dir} is inside the working copy {root}") and a directory
// that holds spec files but is no working copy ("{dir} already contains
// spec files"); all of these are usage errors. A pull cut short is
// finished first (finish_move.h), its line printed, and the pull goes on
// from its revision. Files that an interrupted pull into a fresh
// directory had written are its own, not the user's spec files: a later
// pull finishes the job. Nothing is written before the revision has been
// downloaded and unpacked, but what finishing a pull cut short writes.
// Prints "r{revision}: {files} files in {dir}", or {"dir", "files",
// "revision"} in JSON mode (of the revision it ends at).
//
// `spec rules` writes the server's generated Prometheus rules unchanged.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "commands/framework/context.h"
#include "core/base_info.h"
#include "platform/files.h"
#include "working_copy/move_cache.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

// Writes the revision into `dir`, the working copy of revision `from` when
// there is one at `dir` (its snapshot as read: `current`; its working files
// as read: `working`; in a fresh directory, no snapshot and the files an
// interrupted pull into it had written), as a move
// (working_copy/move.h): the texts the pull writes are staged, the pull
// recorded when it moves the copy to another revision
// (working_copy/move_record.h), the snapshot brought to the revision (in a
// fresh directory: staged whole), the files of the old base snapshot and
// those an interrupted pull had written that the revision lacks removed
// (with the temporary files of its killed writes), the files whose text
// changes written, then the base record moved (to `base`: the revision
// and the change set it keeps). The first failure stops it; what was written stays, the base is
// the old one until the switch, and a failure after the first write ends
// with the line of the unfinished pull; what fails after the base has moved
// is a warning (working_copy::commit_base). The caller holds the directory
// (working_copy/copy_lock.h) and has made sure that no file it removes
// holds a local change.
void check_out_revision(CommandContext& ctx, const std::filesystem::path& dir, const working_copy::SpecTree* current,
                        const core::BaseInfo& base, const working_copy::SpecTree& tree,
                        const working_copy::StampedTree& working, std::optional<std::int64_t> from);

}  // namespace qm::commands
