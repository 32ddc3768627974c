#pragma once
// The POSIX open of a lock file by the rules of lock_rules.h: what a
// descriptor must be before flock(2) is taken on it.
#include <filesystem>

#include "platform/files.h"

namespace qm::platform {

// Opens the lock file `name` in the directory `dir_fd` (AT_FDCWD: `name` is
// a path from the working directory) for reading and writing, creating it
// when missing, and returns the descriptor for flock(2); the caller closes
// it. `shown` is the path that messages name.
//
// No link is followed, nothing but a regular file is opened (a FIFO or a
// device is refused with NotRegularFile, never waited on or opened), and
// the file is judged before it is opened for writing, through a descriptor
// that only names it (O_PATH): a new file gets new_lock_file_mode,
// new_lock_file_group where the runner may give it that group, and
// new_lock_file_owner; one this run should set a mode on (narrowed, or
// given its owner's read and write back) has it set through that
// descriptor, so that no file swapped in meanwhile is changed, and where
// the file system keeps no modes it stays as it is; one the rules refuse
// throws ExposedLockFile. A lock file of another user whose mode keeps
// this one out fails with lock_denied_text, the users named by user_name
// and the group by group_name. Other failures carry the system's text
// ("Too many levels of symbolic links (os error 40)" for a link, "Is a
// directory (os error 21)"); the caller names the file.
int open_lock_file(int dir_fd, const std::filesystem::path& name, const std::filesystem::path& shown, Access access);

}  // namespace qm::platform
