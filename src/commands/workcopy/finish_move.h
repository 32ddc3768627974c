#pragma once
// Finishing a rebase or a pull that was cut short after it began to write
// the working files (working_copy/move_record.h), before the command that
// finds it (`rebase` or `spec pull`) moves on to the revision it was asked
// for.
//
// The move is completed to the revision it was moving to, exactly as the
// uninterrupted run would have left it: the texts it had worked out are
// written where they are not yet (working_copy/move_changes.h), the
// temporary files of its cut-off writes are removed, and the base moves
// (a pull drops the change set, as a pull of another revision does; a
// rebase keeps the one the caller left in `working_copy`). A rebase
// recorded by an earlier release, which kept no texts, is worked out again
// against the revision it was moving to.
//
// Before anything changes, a working file that holds neither what the
// move found there nor what it writes (the user changed it after the stop)
// refuses the whole run: "cannot finish the rebase to r13 without
// overwriting what changed after it stopped: layers/a.toml; move that file
// out of the working copy, run `quillctl rebase` again, then carry your
// change back into it"; so does a file the move changes that the user
// replaced by a symbolic link (or a folder on its way replaced by one). A
// file the user deleted after the stop stays deleted. A folder the move
// staged in that is now a link (its texts would be moved out of another
// folder) fails the run before anything is read. A record whose texts or revision cannot be had (a staged text
// gone or damaged, a revision the server does not have) fails as a broken
// record (working_copy::broken_record_error). A failure after the first
// change ends with the line of the unfinished move; one after the commit
// is a warning (working_copy::commit_base), the move being done. The run holds the
// copy; its files lock is taken here, while the files change.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/context.h"
#include "working_copy/move_record.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

struct FinishedMove {
  working_copy::MoveKind kind = working_copy::MoveKind::Rebase;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::vector<std::string> changed;    // the files the move changes, in path order
  std::vector<std::string> conflicts;  // those it left with markers
  std::size_t files = 0;               // the files of the revision it moved to
};

// Finishes the unfinished move of `working_copy`, when there is one (its
// base is then the revision moved to); nothing otherwise. `command` is the
// command that runs, for the refusal's advice ("rebase", "spec pull").
std::optional<FinishedMove> finish_unfinished_move(CommandContext& ctx, working_copy::WorkingCopy& working_copy,
                                                   std::string_view command);

// `error`, a failure of a move from `from` (nothing: a directory that was
// no working copy yet) to `to` after it began to write the working files,
// with the line of the unfinished move under it while the base below
// `root` has not moved.
core::Error unfinished_move_error(const core::Error& error, platform::FileSystem& files,
                                  const std::filesystem::path& root, working_copy::MoveKind kind,
                                  std::optional<std::int64_t> from, std::int64_t to);

}  // namespace qm::commands
