#pragma once
// Who may open a lock file, judged from what stat tells of the file and of
// the folder that holds it. Nothing here touches a file: the POSIX open
// (lock_file_posix.h) and the in-memory file system both ask it.
//
// flock(2) takes any descriptor, one opened for reading alone too, so
// whoever may open a lock file may hold back every run that takes it. The
// users who may change the folder (each class with write on it; the
// folder's owner always, who can chmod it) are the ones a lock serves, so
// a lock file lets them in and no one else:
//
//   - A new one grants read and write to each class that may write the
//     folder (new_lock_file_mode); the umask takes its part, and a class
//     whose write it took loses its read too. One made by root in another
//     user's folder is that user's (new_lock_file_owner), and one made with
//     a group other than the folder's (a folder without set-group-ID gives
//     it its maker's) is given the folder's where that lets in more of
//     those who may change the folder (new_lock_file_group).
//   - Its owner keeps read and write, whatever the folder's mode says at
//     the moment: a folder made read-only for a while (0555) never leaves
//     its owner's lock file at 0000, and one an earlier release left so is
//     given them back.
//   - One that others may open (a read or write bit of a class not all of
//     whose users may write the folder) is narrowed by its owner's run.
//     The file's group counts as the folder's group only when it is that
//     group, and its others as the folder's others then: the members of
//     any other group are anyone's, and so are the file's others with it.
//   - One with other names (hard links) is never changed: its mode is that
//     of a file elsewhere, which a lock has no business with.
//   - One that others may open and that this run may not narrow (another
//     user's, or one with other names) is refused at once, naming it, its
//     owner and the fix: taking it would hand the others a way to hold
//     back the runs of those who may change the folder.
//
// The fix a line names lets in each class that may change the folder
// (none but the owner for a private lock), never a mode that shuts some of
// them out for good: where the file's group keeps the folder's writers out
// whatever its mode (a group other than the folder's), the fix gives it
// the folder's group before its mode; where only the folder's owner may
// change the folder, it gives the file to that owner.
//
//   folder 2775 (group qa), file 0666 of qa2 (group qa), run by qa1:
//   refused: "/w/.quillmesh/lock lets users who may not change its folder
//   take it (it belongs to qa2, mode 0666): ask qa2 or root to run `chmod
//   0660 /w/.quillmesh/lock`"; run by qa2: set to 0660, then taken.
//   The same file in the group qa2: "… (it belongs to qa2, mode 0666): ask
//   qa2 or root to run `chgrp qa /w/.quillmesh/lock && chmod 0660
//   /w/.quillmesh/lock`".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "platform/files.h"

namespace qm::platform {

// What stat tells of the folder that holds a lock file.
struct LockFolderInfo {
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
};

// What stat tells of the lock file.
struct LockFileInfo {
  std::uint32_t mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t links = 1;
  // Made by this run a moment ago. One that comes out another's (a file
  // system that gives every file one owner) is used as it is: such a file
  // system keeps no modes either.
  bool created = false;
};

struct LockFacts {
  LockFolderInfo folder;
  LockFileInfo file;
  std::uint32_t runner = 0;  // the user id of this run
  // Private: the file's owner alone may open it, whoever may change the
  // folder.
  Access access = Access::Shared;
};

enum class LockStep : std::uint8_t { Use, SetMode, Refuse };

struct LockVerdict {
  LockStep step = LockStep::Use;
  // SetMode: the mode to give the file. Refuse: the mode it should be
  // given (what lock_refused_text asks for, after the group or the owner
  // the line names).
  std::uint32_t mode = 0;
  bool operator==(const LockVerdict&) const = default;
};

// The mode a new lock file is made with, before the umask.
std::uint32_t new_lock_file_mode(const LockFolderInfo& folder, Access access);

// The user a new lock file is given to, when not the runner: a run as root
// in a folder of another user (`sudo quillctl …`) gives the folder's owner
// the lock file it makes, which that owner could otherwise never open.
std::optional<std::uint32_t> new_lock_file_owner(const LockFolderInfo& folder, std::uint32_t runner);

// The group a new lock file is given, when not `group`, the one it was
// made with: the folder's, where that lets in more of those who may change
// the folder (a group-shared folder without set-group-ID). Giving it is
// best effort: a runner who is no member of the folder's group may not.
std::optional<std::uint32_t> new_lock_file_group(const LockFolderInfo& folder, std::uint32_t group, Access access);

// What to do with the lock file before it is opened for writing and locked.
LockVerdict judge_lock_file(const LockFacts& facts);

// The names the lines give the users and the group they speak of
// (user_name, group_name).
struct LockNames {
  std::string_view owner;         // the lock file's
  std::string_view folder_owner;  // the folder's
  std::string_view folder_group;  // the folder's
};

// The line of a Refuse verdict, `shown` being the file's path: "{shown}
// lets users who may not change its folder take it (it belongs to qa2,
// mode 0666): ask qa2 or root to run `chmod 0660 {shown}`". The command
// gives the file the folder's group first where its own keeps the folder's
// writers out (`chgrp qa {shown} && chmod 0660 {shown}`), and where only
// the folder's owner may change the folder it is root's to run and gives
// the file to that owner (`chown qa1 {shown} && chmod 0600 {shown}`). For
// one with other names: that it has them and that removing it while no
// run uses it mends it.
std::string lock_refused_text(const std::filesystem::path& shown, const LockFacts& facts, const LockNames& names);

// The line for a lock file of another user that this one may not open by
// its mode: "{shown} belongs to qa1, mode 0600: ask qa1 or root to run
// `chmod 0660 {shown}`, or run the command as qa1", the command as
// lock_refused_text's; only the last part when neither a mode nor the
// folder's group would let in more of those who may change the folder.
std::string lock_denied_text(const std::filesystem::path& shown, const LockFacts& facts, const LockNames& names);

// A lock file that users who may not change its folder can open, which
// this run may not narrow; the message is lock_refused_text's.
class ExposedLockFile : public core::Error {
 public:
  explicit ExposedLockFile(std::string message) : core::Error(std::move(message)) {}
};

}  // namespace qm::platform
