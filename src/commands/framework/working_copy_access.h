#pragma once
// The working copy that a command runs in: found from the command's
// current directory on the context's file system, and, for a command that
// changes it or reads it whole, locked for the run (working_copy/copy_lock.h).
#include <string_view>

#include "commands/framework/context.h"
#include "working_copy/copy_lock.h"
#include "working_copy/working_copy.h"

namespace qm::commands {

inline constexpr std::string_view kNotInWorkingCopy = "not in a working copy (run `quillctl spec pull` first)";

// working_copy::find_working_copy from the command's current directory; no
// working copy is the error kNotInWorkingCopy, with a second line naming a
// `.quillmesh/base.json` that the search passed over because it is no
// file (working_copy::passed_over_base_record).
working_copy::WorkingCopy require_working_copy(CommandContext& ctx);

// A working copy with the lock the run holds on it.
struct LockedWorkingCopy {
  working_copy::WorkingCopy copy;
  working_copy::CopyLock lock;
};

// For a command that changes the working copy: require_working_copy, then
// the copy held for the run (refused at once while another run holds it),
// and its base record read again under the hold.
LockedWorkingCopy hold_working_copy(CommandContext& ctx);

// For a command that reads the working copy: require_working_copy, then
// the copy's reading lock (refused at once while another run changes its
// files), and its base record read again under it. Reading ends when the
// lock goes.
LockedWorkingCopy read_working_copy(CommandContext& ctx);

// working_copy::change_files for the run of `ctx`: while the reading
// commands that read the copy hold it past a second, it says once on
// standard error what it waits for, then goes on when they end.
working_copy::CopyLock change_working_files(CommandContext& ctx, const std::filesystem::path& root);

// The base record of the working copy at `root` read again, now that the
// run holds a lock on it: kNotInWorkingCopy when it has gone meanwhile.
working_copy::WorkingCopy reread_working_copy(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace qm::commands
