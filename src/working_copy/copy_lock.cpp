#include "working_copy/copy_lock.h"

#include <cerrno>
#include <chrono>

#include <fmt/format.h>

#include "platform/lock_rules.h"
#include "working_copy/copy_folders.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Access;
using platform::LockMode;
using platform::LockWait;

namespace {

CopyLock take(platform::FileSystem& files, const fs::path& root, std::string_view name, LockMode mode, LockWait wait) {
  const fs::path file = quillmesh_dir(root) / name;
  // Through `.quillmesh` held open, never a link: a lock elsewhere would
  // guard another copy, or none.
  const DirectoryHandle top = open_root(files, root);
  DirectoryHandle quillmesh = open_quillmesh(*top);
  if (quillmesh && quillmesh->stat(name).type == platform::FileType::Symlink) {
    throw core::Error(fmt::format("{} is a symbolic link", file.string()));
  }
  return core::with_context(fmt::format("locking {}", file.string()), [&] {
    if (!quillmesh && mode == LockMode::Exclusive)
      quillmesh = top->create_directory(".quillmesh", Access::Shared, true);
    if (!quillmesh) throw platform::OsError(ENOENT);
    return quillmesh->lock(name, mode, wait, Access::Shared);
  });
}

}  // namespace

AnotherRun::AnotherRun(const fs::path& root)
    : core::Error(fmt::format("another run is changing the working copy {}; run this again once it has ended",
                              root.string())) {}

CopyLock hold_working_copy(platform::FileSystem& files, const fs::path& root) {
  CopyLock held = take(files, root, kRunLockName, LockMode::Exclusive, LockWait::NoWait);
  if (!held) throw AnotherRun(root);
  return held;
}

CopyLock change_files(platform::FileSystem& files, const fs::path& root, const Waiting& waiting) {
  // Readers hold it for a moment; a reader that holds it longer (stopped
  // with Ctrl-Z, or reading a large copy) is named before the wait goes on
  // without end, so that the run never hangs without a word.
  constexpr std::chrono::milliseconds kStep{50};
  constexpr int kSteps = 20;
  for (int step = 0;; ++step) {
    if (CopyLock held = take(files, root, kFilesLockName, LockMode::Exclusive, LockWait::NoWait)) return held;
    if (step == kSteps) break;
    waiting.sleeper.sleep(kStep);
  }
  waiting.say();
  return take(files, root, kFilesLockName, LockMode::Exclusive, LockWait::Wait);
}

CopyLock read_files(platform::FileSystem& files, const fs::path& root) {
  CopyLock reading;
  try {
    reading = take(files, root, kFilesLockName, LockMode::Shared, LockWait::NoWait);
  } catch (const platform::ExposedLockFile&) {
    // Runs of those who may change the copy take it all the same: reading
    // without it could meet their moves half-way. Its line says the fix.
    throw;
  } catch (const core::Error&) {
    return nullptr;
  }
  if (!reading) throw AnotherRun(root);
  return reading;
}

}  // namespace qm::working_copy
