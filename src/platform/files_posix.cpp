#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>

#include <fmt/format.h>

#include "platform/descriptor_posix.h"
#include "platform/files.h"
#include "platform/lock_file_posix.h"
#include "platform/removal_ring_posix.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Other;
}

std::int64_t nanoseconds(const timespec& time) {
  return std::int64_t(time.tv_sec) * 1'000'000'000 + std::int64_t(time.tv_nsec);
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

// The rest of an open file, `info` being what fstat told of it: at most
// `limit` bytes, a regular file over the limit refused before any read. A
// regular file is asked for one byte more than its size, so that a read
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

// ".{name}.tmp-{8 hex digits}" beside the target: unique, so that runs side
// by side never share one, and hidden from directory listings.
fs::path temporary_beside(const fs::path& path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  return write_temporary_path(path, std::uint32_t(random() & 0xffffffffu));
}

class PosixLock : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override { ::close(fd_); }  // closing drops the lock

 private:
  int fd_;
};

class PosixScratchFile : public ScratchFile {
 public:
  explicit PosixScratchFile(int fd) : fd_(fd) {}

  void append(std::string_view bytes) override { write_fully(fd_.get(), bytes); }

  std::string read(std::uint64_t offset, std::size_t size) override {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_.get(), bytes.data() + done, size - done, off_t(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw_errno(errno);
      }
      if (n == 0) break;
      done += std::size_t(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  Fd fd_;
};

// A file without a name in `dir`: made nameless at once where the system
// can (O_TMPFILE), otherwise made under a unique name and unlinked.
int open_nameless_file(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = (dir / "quillctl-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

class PosixFileSystem : public FileSystem {
 public:
  std::string read_file(const fs::path& path, std::size_t limit) override {
    std::optional<std::string> text = read_file_if_exists(path, limit);
    if (!text) throw_errno(ENOENT);
    return std::move(*text);
  }

  std::optional<std::string> read_file_if_exists(const fs::path& path, std::size_t limit) override {
    // O_NONBLOCK: the open of a FIFO without a writer, or of a device that
    // waits for its line, returns at once instead of waiting; O_NOCTTY: a
    // terminal named here never becomes the process's controlling one.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
      const int error = errno;
      if (error == ENOENT) return std::nullopt;
      // A socket cannot be opened at all (ENXIO): that it is no file is the clearer answer.
      struct stat info;
      if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) throw NotRegularFile();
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

  void write_file(const fs::path& path, std::string_view contents, Access access) override {
    const mode_t mode = access == Access::Private ? 0600 : 0666;
    fs::path temporary;
    int raw = -1;
    for (int attempt = 0; raw < 0; ++attempt) {
      temporary = temporary_beside(path);
      raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (raw < 0 && (errno != EEXIST || attempt == 8)) throw_errno(errno);
    }
    Fd fd(raw);
    try {
      write_fully(fd.get(), contents);
      if (::fsync(fd.get()) != 0) throw_errno(errno);
      fd.close_checked();
      if (::rename(temporary.c_str(), path.c_str()) != 0) throw_errno(errno);
    } catch (...) {
      ::unlink(temporary.c_str());
      throw;
    }
  }

  void write_new_file(const fs::path& path, std::string_view contents, Access access) override {
    const mode_t mode = access == Access::Private ? 0600 : 0666;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() < 0) throw_errno(errno);
    try {
      write_fully(fd.get(), contents);
      fd.close_checked();
    } catch (...) {
      ::unlink(path.c_str());
      throw;
    }
  }

  bool link_file(const fs::path& existing, const fs::path& path) override {
    // linkat without AT_SYMLINK_FOLLOW: a link at `existing` would be linked
    // itself, which the callers never ask for.
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, path.c_str(), 0) == 0) return true;
    const int error = errno;
    if (error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP) return false;
    throw_errno(error);
  }

  void rewrite_file(const fs::path& path, std::string_view contents, Access access) override {
    const mode_t mode = access == Access::Private ? 0600 : 0666;
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.get() < 0) {
      const int error = errno;
      // A FIFO without a reader cannot be opened for writing at all.
      if (error == ENXIO) throw NotRegularFile();
      // A file whose mode keeps this user from writing it (a working file
      // made read-only) is replaced: removing it asks only the directory.
      struct stat info;
      if (error != EACCES || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw_errno(error);
      replace_by_new_file(path, contents, access);
      return;
    }
    struct stat info;
    if (::fstat(fd.get(), &info) != 0) throw_errno(errno);
    if (!S_ISREG(info.st_mode)) throw NotRegularFile();
    if (info.st_nlink > 1) {
      // Another name shares the file: a new one takes this name alone.
      fd.close_checked();
      replace_by_new_file(path, contents, access);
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

  // The file at `path` removed, and a new one made there with the contents.
  void replace_by_new_file(const fs::path& path, std::string_view contents, Access access) {
    if (::unlink(path.c_str()) != 0) throw_errno(errno);
    write_new_file(path, contents, access);
  }

  void sync_file_system(const fs::path& path) override {
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) throw_errno(errno);
    if (::syncfs(fd.get()) != 0) throw_errno(errno);
  }

  void rename_file(const fs::path& from, const fs::path& to) override {
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw_errno(EISDIR);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      if (errno == EXDEV) throw OtherFileSystem();
      throw_errno(errno);
    }
  }

  void rename_directory(const fs::path& from, const fs::path& to) override {
    struct stat info;
    if (::lstat(from.c_str(), &info) != 0) throw_errno(errno);
    if (!S_ISDIR(info.st_mode)) throw_errno(ENOTDIR);
    // rename(2) would replace an empty directory at `to`: refused instead.
    if (::lstat(to.c_str(), &info) == 0) throw_errno(EEXIST);
    if (::rename(from.c_str(), to.c_str()) != 0) throw_errno(errno);
  }

  bool remove_file(const fs::path& path) override {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throw_errno(errno);
  }

  void remove_files(const std::vector<fs::path>& paths) override {
    const std::optional<RemovalFailure> failure = remove_all(paths);
    if (!failure) return;
    core::Error error(core::os_error_text(failure->error));
    error.add_context(fmt::format("removing {}", paths[failure->index].string()));
    throw error;
  }

  void create_directories(const fs::path& dir, Access access) override {
    if (dir.empty()) return;
    const mode_t mode = access == Access::Private ? 0700 : 0777;
    if (::mkdir(dir.c_str(), mode) == 0) return;
    int error = errno;
    if (error == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
      // The missing parents first, then this one again.
      create_directories(dir.parent_path(), access);
      if (::mkdir(dir.c_str(), mode) == 0) return;
      error = errno;
    }
    // An existing directory is fine; a file or anything else of that name is not.
    struct stat info;
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw_errno(error);
  }

  bool remove_empty_directory(const fs::path& dir) override {
    if (::rmdir(dir.c_str()) == 0) return true;
    if (errno == ENOENT || errno == ENOTEMPTY || errno == EEXIST) return false;
    throw_errno(errno);
  }

  std::vector<DirEntry> list_directory(const fs::path& dir) override {
    std::vector<DirEntryInfo> listed = list(dir, false);
    std::vector<DirEntry> entries;
    entries.reserve(listed.size());
    for (DirEntryInfo& item : listed) entries.push_back(std::move(item.entry));
    return entries;
  }

  std::vector<DirEntryInfo> list_directory_info(const fs::path& dir) override { return list(dir, true); }

  FileInfo stat(const fs::path& path, bool follow_links) override {
    struct stat info;
    int result = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return FileInfo{};
      throw_errno(errno);
    }
    return info_of(info);
  }

  std::unique_ptr<FileLock> lock(const fs::path& lock_file, LockMode mode, LockWait wait, Access access) override {
    Fd fd(open_lock_file(AT_FDCWD, lock_file, lock_file, access));
    const int operation = (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | (wait == LockWait::NoWait ? LOCK_NB : 0);
    while (::flock(fd.get(), operation) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK && wait == LockWait::NoWait) return nullptr;
      throw_errno(errno);
    }
    return std::make_unique<PosixLock>(fd.release());
  }

  std::uint32_t user_id() const override { return std::uint32_t(::geteuid()); }

  std::unique_ptr<ScratchFile> scratch_file() override {
    std::error_code error;
    // TMPDIR when it names a directory, otherwise /tmp.
    fs::path dir = fs::temp_directory_path(error);
    if (error) dir = "/tmp";
    int fd = open_nameless_file(dir);
    if (fd < 0)
      throw core::Error(fmt::format("creating a temporary file in {}", dir.string()), {core::os_error_text(errno)});
    return std::make_unique<PosixScratchFile>(fd);
  }

 private:
  // The entries of `dir`, sorted by name; each one's metadata too when
  // asked (fstatat within the directory, links not followed).
  std::vector<DirEntryInfo> list(const fs::path& dir, bool with_info) {
    std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), ::closedir);
    if (!handle) throw_errno(errno);
    std::vector<DirEntryInfo> entries;
    errno = 0;
    while (dirent* entry = ::readdir(handle.get())) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      FileType type = FileType::Other;
      switch (entry->d_type) {
        case DT_REG: type = FileType::Regular; break;
        case DT_DIR: type = FileType::Directory; break;
        case DT_LNK: type = FileType::Symlink; break;
        case DT_UNKNOWN: type = stat(dir / name, false).type; break;
        default: break;
      }
      std::optional<FileInfo> info;
      struct stat found;
      if (with_info && ::fstatat(::dirfd(handle.get()), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
        info = info_of(found);
      }
      entries.push_back({{std::move(name), type}, info});
      errno = 0;
    }
    if (errno != 0) throw_errno(errno);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntryInfo& a, const DirEntryInfo& b) { return a.entry.name < b.entry.name; });
    return entries;
  }
};

}  // namespace

FileSystem& real_file_system() {
  static PosixFileSystem files;
  return files;
}

}  // namespace qm::platform
