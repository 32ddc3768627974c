// Directory handles on the real file system: a descriptor of the directory,
// opened without following a link, and the *at calls relative to it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include "platform/lock_file_posix.h"
#include "platform/posix_support.h"
#include "platform/removal_ring_posix.h"

namespace qm::platform::posix {

namespace fs = std::filesystem;

namespace {

// A name of one component: anything else would reach past the directory.
void check_name(std::string_view name) {
  // Rejects what would name anything but a direct entry, e.g. "../x" or "a/b"; a NUL byte would
  // cut the C string short and name a different entry.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw core::Error(fmt::format("\"{}\" is no name of a directory entry", name));
  }
}

// Every named call goes through here, so a bad name throws before any system call is made.
std::string c_name(std::string_view name) {
  check_name(name);
  return std::string(name);
}

// The mount a descriptor lies on (statx), or nothing where the kernel
// does not say.
std::optional<std::uint64_t> mount_of(int fd) {
  // statx on an empty path with AT_EMPTY_PATH describes the descriptor itself.
  struct statx info {};
  // stx_mask tells whether the kernel filled in the mount ID; without it the caller falls back to
  // device numbers.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID)) {
    return std::nullopt;
  }
  return info.stx_mnt_id;
}

// Wraps one descriptor of an opened directory; every named call resolves relative to it, so the
// handle keeps acting on its own folder after that folder is renamed and something else is put at
// its old path.
class PosixDirectory : public Directory {
 public:
  PosixDirectory(fs::path path, int fd) : Directory(std::move(path)), fd_(fd) {}

  int fd() const { return fd_.get(); }

  FileInfo info() override {
    struct stat found;
    if (::fstat(fd(), &found) != 0) throw_errno(errno);
    return info_of(found);
  }

  FileInfo stat(std::string_view name) override {
    const std::string entry = c_name(name);
    struct stat found;
    if (::fstatat(fd(), entry.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
      // A missing entry gives a default FileInfo instead of an error; any other failure throws.
      if (errno == ENOENT || errno == ENOTDIR) return FileInfo{};
      throw_errno(errno);
    }
    return info_of(found);
  }

  // Uses the listing without per-entry info and keeps only the entries.
  std::vector<DirEntry> list() override {
    std::vector<DirEntryInfo> listed = list_info(false);
    std::vector<DirEntry> entries;
    entries.reserve(listed.size());
    for (DirEntryInfo& item : listed) entries.push_back(std::move(item.entry));
    return entries;
  }

  std::vector<DirEntryInfo> list_info() override { return list_info(true); }

  std::unique_ptr<Directory> open_directory(std::string_view name, bool same_file_system) override {
    const std::string entry = c_name(name);
    const fs::path shown = path_of(name);
    // EAGAIN is retried while attempt runs from 0 to 7; a ninth EAGAIN goes on to refused like any
    // other error.
    for (int attempt = 0;; ++attempt) {
      open_how how{};
      how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
      // RESOLVE_BENEATH keeps resolution under this directory, RESOLVE_NO_SYMLINKS refuses a link
      // anywhere on the way, and RESOLVE_NO_XDEV makes crossing into another mount fail with
      // EXDEV, which refused turns into MountPoint.
      how.resolve =
          RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (same_file_system ? RESOLVE_NO_XDEV : 0);
      // openat2 has no library wrapper here, so it is called by number; it gives the new
      // descriptor or -1 with errno set.
      const long opened = ::syscall(SYS_openat2, fd(), entry.c_str(), &how, sizeof how);
      if (opened >= 0) return std::make_unique<PosixDirectory>(shown, int(opened));
      const int error = errno;
      // A rename elsewhere on the file system while the name resolved.
      if (error == EAGAIN && attempt < 8) continue;
      // Falls back to openat with O_NOFOLLOW and a mount comparison by hand.
      if (error == ENOSYS || error == EPERM) return open_without_openat2(entry, shown, same_file_system);
      return refused(entry, shown, error);
    }
  }

  // An existing entry is accepted and opened as it is, so a link there throws LinkInTheWay and a
  // file fails with ENOTDIR, both through open_directory.
  std::unique_ptr<Directory> create_directory(std::string_view name, Access access, bool same_file_system) override {
    const std::string entry = c_name(name);
    if (::mkdirat(fd(), entry.c_str(), directory_mode(access)) != 0 && errno != EEXIST) throw_errno(errno);
    // open_directory returns nullptr only for ENOENT.
    std::unique_ptr<Directory> made = open_directory(name, same_file_system);
    // Removed again in between by another.
    if (!made) throw_errno(ENOENT);
    return made;
  }

  std::optional<std::string> read_file(std::string_view name, std::size_t limit) override {
    return read_file_at(fd(), c_name(name).c_str(), limit, false);
  }

  void write_file(std::string_view name, std::string_view contents, Access access) override {
    write_file_at(fd(), fs::path(c_name(name)), contents, access);
  }

  void write_new_file(std::string_view name, std::string_view contents, Access access) override {
    write_new_file_at(fd(), c_name(name).c_str(), contents, access);
  }

  void rewrite_file(std::string_view name, std::string_view contents, Access access) override {
    rewrite_file_at(fd(), c_name(name).c_str(), contents, access);
  }

  bool link_file(std::string_view name, Directory& to, std::string_view to_name) override {
    const std::string from = c_name(name);
    const std::string target = c_name(to_name);
    // linkat without AT_SYMLINK_FOLLOW: a link at `name` would be linked
    // itself, which the callers never ask for.
    if (::linkat(fd(), from.c_str(), handle(to).fd(), target.c_str(), 0) == 0) return true;
    const int error = errno;
    // These errors mean a hard link cannot be made here: not permitted, another file system, too
    // many links or unsupported. The false result lets the caller take another way; anything else
    // throws.
    if (error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP) return false;
    throw_errno(error);
  }

  void rename_file(std::string_view name, Directory& to, std::string_view to_name) override {
    const std::string from = c_name(name);
    const std::string target = c_name(to_name);
    const int to_fd = handle(to).fd();
    struct stat found;
    // A directory at the target is refused with EISDIR before the rename; the check and the rename
    // are two separate calls.
    if (::fstatat(to_fd, target.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(found.st_mode)) {
      throw_errno(EISDIR);
    }
    if (::renameat(fd(), from.c_str(), to_fd, target.c_str()) != 0) {
      // A move across mounts becomes OtherFileSystem, so the caller can tell it apart from other
      // failures.
      if (errno == EXDEV) throw OtherFileSystem();
      throw_errno(errno);
    }
  }

  void rename_directory(std::string_view name, Directory& to, std::string_view to_name) override {
    const std::string from = c_name(name);
    const std::string target = c_name(to_name);
    const int to_fd = handle(to).fd();
    struct stat found;
    // AT_SYMLINK_NOFOLLOW reports a link as itself, so a link to a directory fails the S_ISDIR
    // check with ENOTDIR.
    if (::fstatat(fd(), from.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) throw_errno(errno);
    if (!S_ISDIR(found.st_mode)) throw_errno(ENOTDIR);
    // rename(2) would replace an empty directory at `to_name`: refused.
    if (::renameat2(fd(), from.c_str(), to_fd, target.c_str(), RENAME_NOREPLACE) == 0) return;
    // EINVAL or ENOSYS means the file system or kernel does not support RENAME_NOREPLACE; then an
    // explicit check for the target comes first and a plain renameat follows.
    if (errno != EINVAL && errno != ENOSYS) throw_errno(errno);
    // Any existing target gives EEXIST, as for "taken" in the test: "File exists (os error 17)".
    if (::fstatat(to_fd, target.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) throw_errno(EEXIST);
    if (::renameat(fd(), from.c_str(), to_fd, target.c_str()) != 0) throw_errno(errno);
  }

  bool remove_file(std::string_view name) override {
    if (::unlinkat(fd(), c_name(name).c_str(), 0) == 0) return true;
    // true means this call removed the file; false means it was already gone.
    if (errno == ENOENT) return false;
    throw_errno(errno);
  }

  void remove_files(const std::vector<std::string>& names) override {
    std::vector<fs::path> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.emplace_back(c_name(name));
    // The paths keep the order of names, so the index of a failure maps straight back to the name
    // that failed.
    const std::optional<RemovalFailure> failure = remove_all(paths, kernel_ring_enter, fd());
    if (!failure) return;
    // The error carries the full path: "removing <dir>/d: Is a directory (os error 21)".
    OsError error(failure->error);
    error.add_context(fmt::format("removing {}", path_of(names[failure->index]).string()));
    throw error;
  }

  bool remove_empty_directory(std::string_view name) override {
    if (::unlinkat(fd(), c_name(name).c_str(), AT_REMOVEDIR) == 0) return true;
    // false for a missing or non-empty directory; a non-empty directory can be reported as
    // ENOTEMPTY or EEXIST.
    if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) return false;
    throw_errno(errno);
  }

  // The lock file is opened by name relative to this directory's descriptor; take_lock then
  // applies the mode and the wait.
  std::unique_ptr<FileLock> lock(std::string_view name, LockMode mode, LockWait wait, Access access) override {
    const std::string entry = c_name(name);
    return take_lock(open_lock_file(fd(), fs::path(entry), path_of(name), access), mode, wait);
  }

  // syncfs flushes the whole file system that holds this directory, not only this directory.
  void sync_file_system() override {
    if (::syncfs(fd()) != 0) throw_errno(errno);
  }

  void allow_owner() override {
    struct stat found;
    if (::fstat(fd(), &found) != 0) throw_errno(errno);
    // Only the owner may widen the mode; anyone else gets EPERM, as the test with the other user
    // shows.
    if (found.st_uid != ::geteuid()) throw_errno(EPERM);
    // Keeps the permission and special bits and adds owner read, write and search, e.g. 0555
    // becomes 0755; nothing is changed when all three are already set.
    if ((found.st_mode & 0700) != 0700 && ::fchmod(fd(), (found.st_mode & 07777) | 0700) != 0) throw_errno(errno);
  }

  // AT_EACCESS checks with the effective IDs; write and search on the directory itself are what
  // creating or removing entries needs.
  bool may_change() override { return ::faccessat(fd(), ".", W_OK | X_OK, AT_EACCESS) == 0; }

  void allow_owner_of(std::string_view name) override {
    const std::string entry = c_name(name);
    // The directory itself, whatever its mode lets this user do in it: a
    // descriptor that only names it.
    Fd named(::openat(fd(), entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    // O_PATH opens even a directory of mode 0, which a plain open would refuse; the test's
    // "closed" folder is such a case.
    if (named.get() < 0) throw_errno(errno);
    struct stat found;
    if (::fstat(named.get(), &found) != 0) throw_errno(errno);
    // With O_PATH and O_NOFOLLOW a link is opened as itself, so fstat sees the link instead of its
    // target.
    if (S_ISLNK(found.st_mode)) throw LinkInTheWay(path_of(name));
    if (!S_ISDIR(found.st_mode)) throw_errno(ENOTDIR);
    if (found.st_uid != ::geteuid()) throw_errno(EPERM);
    // A directory of mode 0 goes on to become 0700.
    if ((found.st_mode & 0700) == 0700) return;
    // fchmod takes no descriptor that only names a file; its entry in
    // /proc stands for it, and no link is followed on the way.
    const std::string proc = fmt::format("/proc/self/fd/{}", named.get());
    if (::chmod(proc.c_str(), (found.st_mode & 07777) | 0700) != 0) throw_errno(errno);
  }

 private:
  // A reference dynamic_cast throws std::bad_cast when the other handle is not a PosixDirectory.
  static PosixDirectory& handle(Directory& other) { return dynamic_cast<PosixDirectory&>(other); }

  // with_info false serves list, which drops the info; true serves list_info.
  std::vector<DirEntryInfo> list_info(bool with_info) {
    // A description of its own: the handle's offset stays untouched.
    const int own = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) throw_errno(errno);
    return list_open_directory(own, with_info);
  }

  // Why the directory `entry` could not be opened, as the caller hears it.
  std::unique_ptr<Directory> refused(const std::string& entry, const fs::path& shown, int error) {
    // A missing name means no directory, e.g. "missing" in the test gives nullptr.
    if (error == ENOENT) return nullptr;
    struct stat found;
    // A second look at the name, without following it, decides the message: a link is reported as
    // a link whatever error came first.
    const bool known = ::fstatat(fd(), entry.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (known && S_ISLNK(found.st_mode)) throw LinkInTheWay(shown);
    // EXDEV comes from RESOLVE_NO_XDEV when the name is a mount point.
    if (error == EXDEV) throw MountPoint(shown);
    // The entry vanished after the failed open: still no directory, not an error.
    if (!known && errno == ENOENT) return nullptr;
    // Other errors name the path, e.g. "opening <dir>/file: Not a directory (os error 20)".
    OsError failure(error);
    failure.add_context(fmt::format("opening {}", shown.string()));
    throw failure;
  }

  // A kernel without openat2 (or a filter that forbids it): no link
  // followed, and the mount compared by hand.
  std::unique_ptr<Directory> open_without_openat2(const std::string& entry, const fs::path& shown,
                                                  bool same_file_system) {
    Fd opened(::openat(fd(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW makes a link fail with ELOOP; refused then sees the link through fstatat and
    // throws LinkInTheWay.
    if (opened.get() < 0) return refused(entry, shown, errno == ELOOP ? ELOOP : errno);
    if (same_file_system) {
      const std::optional<std::uint64_t> mine = mount_of(fd());
      const std::optional<std::uint64_t> theirs = mount_of(opened.get());
      struct stat here;
      struct stat there;
      // Mount IDs decide when statx gives both; otherwise device numbers are compared, and if
      // either fstat fails the folder is taken as being on the same mount.
      const bool other = mine && theirs ? *mine != *theirs
                                        : ::fstat(fd(), &here) == 0 && ::fstat(opened.get(), &there) == 0 &&
                                              here.st_dev != there.st_dev;
      if (other) throw MountPoint(shown);
    }
    // release hands the descriptor to the new handle, so opened does not close it on return.
    return std::make_unique<PosixDirectory>(shown, opened.release());
  }

  // Owns the directory descriptor; it is closed when the handle is destroyed.
  Fd fd_;
};

}  // namespace

// Opening from a plain path follows links on the way, unlike opening through a handle; a missing
// path gives nullptr.
std::unique_ptr<Directory> open_directory(const fs::path& path) {
  const int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) {
    if (errno == ENOENT) return nullptr;
    throw_errno(errno);
  }
  return std::make_unique<PosixDirectory>(path, opened);
}

}  // namespace qm::platform::posix
