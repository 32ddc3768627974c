#pragma once
// One run changes a working copy at a time.
//
// Two runs that moved one copy at once (a second terminal, an editor that
// runs `rebase` for the user, a script) would settle, stage and rename over
// each other's work and leave a base that names one revision and holds part
// of another. So every command that writes the working files, the snapshot
// or the base record holds the copy from its first read of it to its end,
// and a second such run is refused at once. Commands that only read it
// (`status`, `diff`, the previews) read it while no files are changing: they
// see the copy as it was before a move or as it is after it.
//
//   .quillmesh/lock        exclusive: held by the one run that changes the
//                          copy, never waited for
//   .quillmesh/files.lock  exclusive while that run changes files (waiting
//                          for readers that are reading, and saying so once
//                          they have held it a second); shared while a
//                          reading command reads
//
// The locks are flock(2) locks, which the kernel drops with their process
// however it ends: a run killed with -9 holds nothing afterwards. The lock
// files stay; they hold nothing. Only a user who may change `.quillmesh`
// may open them (platform::FileSystem::lock, platform/lock_rules.h): one
// who may only read the copy never holds back the runs of those who change
// it, and their owner is never locked out of them. A lock file that others
// may open and this run may not narrow (another member's of a shared copy)
// stops every command, the reading ones too, with the line that says who
// should change its mode.
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "core/error.h"
#include "platform/files.h"
#include "platform/time.h"

namespace qm::working_copy {

inline constexpr std::string_view kRunLockName = "lock";
inline constexpr std::string_view kFilesLockName = "files.lock";

// Another run holds the copy: "another run is changing the working copy
// {root}; run this again once it has ended".
class AnotherRun : public core::Error {
 public:
  explicit AnotherRun(const std::filesystem::path& root);
};

// Held while it lives.
using CopyLock = std::unique_ptr<platform::FileLock>;

// Takes the copy at `root` for this run (creating `.quillmesh` when it is
// missing), or fails at once with AnotherRun. `.quillmesh` must not be a
// symbolic link. While the result lives, every folder the run opens at
// `root` to change the copy must be the one it took (check_held_root).
CopyLock hold_working_copy(platform::FileSystem& files, const std::filesystem::path& root);
// The same for the root held open as `top` (one the run made, opened
// without following a link): the copy taken is that folder, whatever
// stands at `root` by then.
CopyLock hold_working_copy(platform::FileSystem& files, const std::filesystem::path& root, platform::Directory& top);

// Fails unless `opened`, the folder now at `root`, is the one this run
// took when it held the copy at `root` (nothing to check when it holds no
// copy there): a copy moved away while the run waited, and a folder put
// in its place, must never take what the run writes.
void check_held_root(platform::FileSystem& files, const std::filesystem::path& root, platform::Directory& opened);

// How a run that changes the files waits for the reading commands: it
// looks again every 50 ms with `sleeper`, and once a second has passed
// it calls `say` (once) and waits for them to end.
struct Waiting {
  platform::Sleeper& sleeper;
  std::function<void()> say;
};

// While the result lives, the run that holds the copy changes its files:
// waits for the reading commands that are reading.
CopyLock change_files(platform::FileSystem& files, const std::filesystem::path& root, const Waiting& waiting);

// While the result lives, a reading command reads the copy; fails at once
// with AnotherRun while another run changes its files. Nothing (and no
// failure) when the lock cannot be had at all: where no lock file can be
// made, no run can change the copy either, and a user whom its mode keeps
// out reads as one who may only read the copy does. A lock file that
// others may open fails it with platform::ExposedLockFile.
CopyLock read_files(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace qm::working_copy
