/*
 * Finds the working copy that a command runs in and, for commands that read or change it, locks it
 * for the run. require_working_copy is the lookup from the command's directory; hold_working_copy
 * and read_working_copy each do that lookup, take their lock on the found root, and then read the
 * copy again under the lock. The copy they return therefore matches what is on disk after the lock
 * was taken. change_working_files wraps working_copy::change_files with a notice on standard error
 * about what it waits for.
 */
#include "commands/framework/working_copy_access.h"

#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "commands/output/streams.h"
#include "core/error.h"

namespace qm::commands {

working_copy::WorkingCopy require_working_copy(CommandContext& ctx) {
  std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(*ctx.system.files, ctx.working_dir);
  // The found copy is moved out of the optional, which is not used afterwards.
  if (found) return std::move(*found);
  // A record that is no file was passed over: it is what the user has to mend.
  if (std::optional<std::string> passed = working_copy::passed_over_base_record(*ctx.system.files, ctx.working_dir)) {
    // The error has two lines: the usual message, then the text naming the record that the search
    // passed over.
    throw core::Error(fmt::format("{}\n{}", kNotInWorkingCopy, *passed));
  }
  throw core::Error(std::string(kNotInWorkingCopy));
}

working_copy::WorkingCopy reread_working_copy(platform::FileSystem& files, const std::filesystem::path& root) {
  std::optional<working_copy::WorkingCopy> found = working_copy::find_working_copy(files, root);
  // The search starts at `root` itself. If that root's record is gone, the search may land on a
  // working copy above it, and a different root counts as none.
  if (!found || found->root != root) throw core::Error(std::string(kNotInWorkingCopy));
  return std::move(*found);
}

LockedWorkingCopy hold_working_copy(CommandContext& ctx) {
  // Lookup, lock, reread must stay in this order. `found` only supplies the root; a change made
  // between the lookup and the lock shows up in the reread.
  const working_copy::WorkingCopy found = require_working_copy(ctx);
  working_copy::CopyLock lock = working_copy::hold_working_copy(*ctx.system.files, found.root);
  return {reread_working_copy(*ctx.system.files, found.root), std::move(lock)};
}

working_copy::CopyLock change_working_files(CommandContext& ctx, const std::filesystem::path& root) {
  // The lambda captures ctx and root by reference, so it is only valid for the call to
  // change_files below.
  const working_copy::Waiting waiting{*ctx.system.sleeper, [&] {
                                        eprint_line(ctx, fmt::format("waiting for the commands reading the working "
                                                                     "copy {} to end; one stopped with Ctrl-Z holds "
                                                                     "it until it goes on",
                                                                     root.string()));
                                      }};
  return working_copy::change_files(*ctx.system.files, root, waiting);
}

LockedWorkingCopy read_working_copy(CommandContext& ctx) {
  const working_copy::WorkingCopy found = require_working_copy(ctx);
  // This is the reading lock, unlike the hold taken by hold_working_copy.
  working_copy::CopyLock lock = working_copy::read_files(*ctx.system.files, found.root);
  return {reread_working_copy(*ctx.system.files, found.root), std::move(lock)};
}

}  // namespace qm::commands
