#include "platform/posix_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <random>

namespace qm::platform::posix {

namespace fs = std::filesystem;

namespace {

std::int64_t nanoseconds(const timespec& time) {
  return std::int64_t(time.tv_sec) * 1'000'000'000 + std::int64_t(time.tv_nsec);
}

class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }  // closing drops the lock
  PosixLock(const PosixLock&) = delete;
  PosixLock& operator=(const PosixLock&) = delete;

 private:
  int fd_;
};

}  // namespace

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Other;
}

FileInfo info_of(const struct stat& info) {
  return FileInfo{type_of(info.st_mode),      std::uint64_t(info.st_size), std::uint32_t(info.st_mode & 07777),
                  std::uint32_t(info.st_uid), std::uint64_t(info.st_dev),  std::uint64_t(info.st_ino),
                  nanoseconds(info.st_mtim),  nanoseconds(info.st_ctim),   std::uint64_t(info.st_nlink)};
}

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    bytes.remove_prefix(std::size_t(n));
  }
}

// A regular file is asked for one byte more than its size, so that a read
// that brings just its size has met its end and no second read is needed.
std::string read_open_file(int fd, const struct stat& info, std::size_t limit) {
  if (S_ISREG(info.st_mode) && std::uint64_t(info.st_size) > limit) throw FileTooLarge(limit);
  std::string text;
  std::size_t want = std::size_t{64} * 1024;
  if (S_ISREG(info.st_mode)) want = std::min(std::size_t(info.st_size), limit) + 1;
  for (bool cleared = false;;) {
    const std::size_t have = text.size();
    text.resize(have + want);
    ssize_t n = ::read(fd, text.data() + have, want);
    if (n < 0) {
      text.resize(have);
      if (errno == EINTR) continue;
      // A file opened without waiting reads without waiting too: one under
      // a mandatory lock (older kernels) would say so where it should wait.
      if (errno == EAGAIN && !cleared) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw_errno(errno);
        cleared = true;
        continue;
      }
      throw_errno(errno);
    }
    text.resize(have + std::size_t(n));
    // A file that grows, a pipe or a device: refused as soon as it passes the limit.
    if (text.size() > limit) throw FileTooLarge(limit);
    if (n == 0 || (S_ISREG(info.st_mode) && std::size_t(n) < want && text.size() == std::size_t(info.st_size))) {
      return text;
    }
    want = std::size_t{64} * 1024;
  }
}

std::optional<std::string> read_file_at(int dir, const char* name, std::size_t limit, bool follow_links) {
  // O_NONBLOCK: the open of a FIFO without a writer, or of a device that
  // waits for its line, returns at once instead of waiting; O_NOCTTY: a
  // terminal named here never becomes the process's controlling one.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  Fd fd(::openat(dir, name, flags));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    // A socket cannot be opened at all (ENXIO): that it is no file is the clearer answer.
    struct stat info;
    if (error == ENXIO && ::fstatat(dir, name, &info, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(info.st_mode)) {
      throw NotRegularFile();
    }
    throw_errno(error);
  }
  // The type of what was opened, not of what the path names now: a file
  // swapped for a FIFO after a look at the path is refused all the same.
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw_errno(errno);
  if (S_ISDIR(info.st_mode)) throw_errno(EISDIR);
  if (!S_ISREG(info.st_mode)) throw NotRegularFile();
  return read_open_file(fd.get(), info, limit);
}

std::vector<DirEntryInfo> list_open_directory(int fd, bool with_info) {
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::fdopendir(fd), ::closedir);
  if (!handle) {
    const int error = errno;
    ::close(fd);
    throw_errno(error);
  }
  std::vector<DirEntryInfo> entries;
  errno = 0;
  while (dirent* entry = ::readdir(handle.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Looked up only where asked, or where the listing does not say.
    struct stat found;
    const bool known = (with_info || entry->d_type == DT_UNKNOWN) &&
                       ::fstatat(::dirfd(handle.get()), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    FileType type = FileType::Other;
    switch (entry->d_type) {
      case DT_REG: type = FileType::Regular; break;
      case DT_DIR: type = FileType::Directory; break;
      case DT_LNK: type = FileType::Symlink; break;
      case DT_UNKNOWN: type = known ? type_of(found.st_mode) : FileType::Missing; break;
      default: break;
    }
    std::optional<FileInfo> info;
    if (with_info && known) info = info_of(found);
    entries.push_back({{std::move(name), type}, info});
    errno = 0;
  }
  if (errno != 0) throw_errno(errno);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntryInfo& a, const DirEntryInfo& b) { return a.entry.name < b.entry.name; });
  return entries;
}

// ".{name}.tmp-{8 hex digits}" beside the target: unique, so that runs side
// by side never share one, and hidden from directory listings.
std::string temporary_name(std::string_view name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return write_temporary_path(fs::path(name), std::uint32_t(random() & 0xffffffffu)).string();
}

void write_file_at(int dir, const fs::path& name, std::string_view contents, Access access) {
  const fs::path parent = name.parent_path();
  fs::path temporary;
  int raw = -1;
  for (int attempt = 0; raw < 0; ++attempt) {
    temporary = parent / temporary_name(name.filename().string());
    raw = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode(access));
    if (raw < 0 && (errno != EEXIST || attempt == 8)) throw_errno(errno);
  }
  Fd fd(raw);
  try {
    write_fully(fd.get(), contents);
    if (::fsync(fd.get()) != 0) throw_errno(errno);
    fd.close_checked();
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) throw_errno(errno);
  } catch (...) {
    ::unlinkat(dir, temporary.c_str(), 0);
    throw;
  }
}

void write_new_file_at(int dir, const char* name, std::string_view contents, Access access) {
  Fd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, file_mode(access)));
  if (fd.get() < 0) throw_errno(errno);
  try {
    write_fully(fd.get(), contents);
    fd.close_checked();
  } catch (...) {
    ::unlinkat(dir, name, 0);
    throw;
  }
}

void rewrite_file_at(int dir, const char* name, std::string_view contents, Access access) {
  Fd fd(::openat(dir, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, file_mode(access)));
  // The file at `name` removed, and a new one made there with the contents.
  auto replace = [&] {
    if (::unlinkat(dir, name, 0) != 0) throw_errno(errno);
    write_new_file_at(dir, name, contents, access);
  };
  if (fd.get() < 0) {
    const int error = errno;
    // A FIFO without a reader cannot be opened for writing at all.
    if (error == ENXIO) throw NotRegularFile();
    // A file whose mode keeps this user from writing it (a working file
    // made read-only) is replaced: removing it asks only the directory.
    struct stat info;
    if (error != EACCES || ::fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
      throw_errno(error);
    }
    replace();
    return;
  }
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) throw_errno(errno);
  if (!S_ISREG(info.st_mode)) throw NotRegularFile();
  if (info.st_nlink > 1) {
    // Another name shares the file: a new one takes this name alone.
    fd.close_checked();
    replace();
    return;
  }
  std::string_view rest = contents;
  for (off_t offset = 0; !rest.empty();) {
    ssize_t n = ::pwrite(fd.get(), rest.data(), rest.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno(errno);
    }
    offset += n;
    rest.remove_prefix(std::size_t(n));
  }
  if (std::uint64_t(info.st_size) != contents.size() && ::ftruncate(fd.get(), off_t(contents.size())) != 0) {
    throw_errno(errno);
  }
  fd.close_checked();
}

std::unique_ptr<FileLock> take_lock(int raw, LockMode mode, LockWait wait) {
  Fd fd(raw);
  const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | (wait == LockWait::NoWait ? LOCK_NB : 0);
  while (::flock(fd.get(), operation) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && wait == LockWait::NoWait) return nullptr;
    throw_errno(errno);
  }
  return std::make_unique<PosixLock>(fd.release());
}

}  // namespace qm::platform::posix
