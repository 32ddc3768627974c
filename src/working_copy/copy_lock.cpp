#include "working_copy/copy_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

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

// The roots this process holds (hold_working_copy), with the folder each
// stood for when the run took it.
struct HeldRoot {
  const platform::FileSystem* files;
  fs::path root;
  std::uint64_t device;
  std::uint64_t inode;
};

std::vector<HeldRoot>& held_roots() {
  static std::vector<HeldRoot> roots;
  return roots;
}

// The run's hold on a copy: its lock, and the root it holds known until
// the lock goes.
class HeldCopy : public platform::FileLock {
 public:
  HeldCopy(std::unique_ptr<platform::FileLock> lock, HeldRoot root) : lock_(std::move(lock)), root_(std::move(root)) {
    held_roots().push_back(root_);
  }
  ~HeldCopy() override {
    std::vector<HeldRoot>& roots = held_roots();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
      if (it->files == root_.files && it->root == root_.root) {
        roots.erase(std::next(it).base());
        break;
      }
    }
  }
  HeldCopy(const HeldCopy&) = delete;
  HeldCopy& operator=(const HeldCopy&) = delete;

 private:
  std::unique_ptr<platform::FileLock> lock_;
  HeldRoot root_;
};

// The lock file `name` of the copy at `root`, locked, through `top`, the
// root held open.
CopyLock take_in(platform::Directory& top, const fs::path& root, std::string_view name, LockMode mode, LockWait wait) {
  const fs::path file = quillmesh_dir(root) / name;
  // Through `.quillmesh` held open, never a link: a lock elsewhere would
  // guard another copy, or none.
  DirectoryHandle quillmesh = open_quillmesh(top);
  if (quillmesh && quillmesh->stat(name).type == platform::FileType::Symlink) {
    throw core::Error(fmt::format("{} is a symbolic link", file.string()));
  }
  return core::with_context(fmt::format("locking {}", file.string()), [&] {
    if (!quillmesh && mode == LockMode::Exclusive) quillmesh = top.create_directory(".quillmesh", Access::Shared, true);
    if (!quillmesh) throw platform::OsError(ENOENT);
    return quillmesh->lock(name, mode, wait, Access::Shared);
  });
}

// The same, the root opened at its path.
CopyLock take(platform::FileSystem& files, const fs::path& root, std::string_view name, LockMode mode, LockWait wait) {
  const DirectoryHandle top = open_root(files, root);
  return take_in(*top, root, name, mode, wait);
}

}  // namespace

AnotherRun::AnotherRun(const fs::path& root)
    : core::Error(fmt::format("another run is changing the working copy {}; run this again once it has ended",
                              root.string())) {}

CopyLock hold_working_copy(platform::FileSystem& files, const fs::path& root) {
  const DirectoryHandle top = open_root(files, root);
  return hold_working_copy(files, root, *top);
}

CopyLock hold_working_copy(platform::FileSystem& files, const fs::path& root, platform::Directory& top) {
  CopyLock held = take_in(top, root, kRunLockName, LockMode::Exclusive, LockWait::NoWait);
  if (!held) throw AnotherRun(root);
  const platform::FileInfo info = top.info();
  return std::make_unique<HeldCopy>(std::move(held), HeldRoot{&files, root, info.device, info.inode});
}

void check_held_root(platform::FileSystem& files, const fs::path& root, platform::Directory& opened) {
  for (const HeldRoot& held : held_roots()) {
    if (held.files != &files || held.root != root) continue;
    const platform::FileInfo now = opened.info();
    if (now.device == held.device && now.inode == held.inode) return;
    throw core::Error(
        fmt::format("{} is no longer the working copy this run holds: it was moved, or another folder "
                    "put in its place, while the run went on; run this again",
                    root.string()));
  }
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
