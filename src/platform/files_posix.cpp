/*
 * Implements FileSystem with POSIX calls on paths taken from the current directory. Most
 * operations pass AT_FDCWD and the path to the shared posix helpers for reading, writing, locking
 * and listing. The rest call the system directly and turn errno into OsError through throw_errno.
 * real_file_system hands out one PosixFileSystem for the whole process. Scratch files are opened
 * without a name in the temporary directory and read back with pread, which leaves the file offset
 * where append's writes put it.
 */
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
#include "platform/posix_support.h"
#include "platform/removal_ring_posix.h"

namespace qm::platform {

namespace fs = std::filesystem;

namespace {

using posix::throw_errno;

class PosixScratchFile : public ScratchFile {
 public:
  explicit PosixScratchFile(int fd) : fd_(fd) {}

  void append(std::string_view bytes) override { posix::write_fully(fd_.get(), bytes); }

  // pread may return fewer bytes than asked, so it loops: EINTR retries and 0 marks the end of the
  // file. For a 100-byte file, read(90, 20) returns 10 bytes.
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
  // O_TMPFILE creates an unnamed file in the directory, with mode 0600.
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only the errors meaning O_TMPFILE is unsupported fall back. EISDIR comes from kernels that
  // ignore the flag and try to open the directory for writing. Any other failure returns -1 with
  // errno kept for the caller.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // mkostemp replaces the XXXXXX with a unique name and creates the file with mode 0600.
  std::string name = (dir / "quillctl-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  // The open descriptor keeps the file usable after its name is gone.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<Directory> open_directory(const fs::path& path) override { return posix::open_directory(path); }

  std::string read_file(const fs::path& path, std::size_t limit) override {
    std::optional<std::string> text = read_file_if_exists(path, limit);
    // A missing file becomes ENOENT, so the message is the system's "No such file or directory".
    if (!text) throw_errno(ENOENT);
    return std::move(*text);
  }

  std::optional<std::string> read_file_if_exists(const fs::path& path, std::size_t limit) override {
    return posix::read_file_at(AT_FDCWD, path.c_str(), limit, true);
  }

  void write_file(const fs::path& path, std::string_view contents, Access access) override {
    posix::write_file_at(AT_FDCWD, path, contents, access);
  }

  void write_new_file(const fs::path& path, std::string_view contents, Access access) override {
    posix::write_new_file_at(AT_FDCWD, path.c_str(), contents, access);
  }

  bool link_file(const fs::path& existing, const fs::path& path) override {
    // linkat without AT_SYMLINK_FOLLOW: a link at `existing` would be linked
    // itself, which the callers never ask for.
    if (::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, path.c_str(), 0) == 0) return true;
    // Saved at once, before anything else can overwrite errno.
    const int error = errno;
    // These errors mean the file system cannot give the second name, so false tells the caller to
    // copy; others, such as EEXIST, throw.
    if (error == EPERM || error == EXDEV || error == EMLINK || error == ENOTSUP || error == EOPNOTSUPP) return false;
    throw_errno(error);
  }

  void rewrite_file(const fs::path& path, std::string_view contents, Access access) override {
    posix::rewrite_file_at(AT_FDCWD, path.c_str(), contents, access);
  }

  void sync_file_system(const fs::path& path) override {
    // O_RDONLY opens a directory too, and O_NONBLOCK keeps a FIFO from holding the open.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) throw_errno(errno);
    if (::syncfs(fd.get()) != 0) throw_errno(errno);
  }

  void rename_file(const fs::path& from, const fs::path& to) override {
    struct stat info;
    // Without this check, rename(2) would move a directory at `from` over an empty directory at
    // `to`.
    if (::lstat(to.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw_errno(EISDIR);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      // A separate type, so the caller can tell this case apart and copy instead.
      if (errno == EXDEV) throw OtherFileSystem();
      throw_errno(errno);
    }
  }

  void rename_directory(const fs::path& from, const fs::path& to) override {
    struct stat info;
    // lstat, so a link at `from` fails with ENOTDIR rather than being followed.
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
    // remove_all tries every path and reports the first failure by its index in `paths`.
    const std::optional<RemovalFailure> failure = remove_all(paths);
    if (!failure) return;
    OsError error(failure->error);
    error.add_context(fmt::format("removing {}", paths[failure->index].string()));
    throw error;
  }

  void create_directories(const fs::path& dir, Access access) override {
    if (dir.empty()) return;
    // The umask is taken off these modes by mkdir itself.
    const mode_t mode = access == Access::Private ? 0700 : 0777;
    if (::mkdir(dir.c_str(), mode) == 0) return;
    int error = errno;
    // For "/a/b/c" with /a missing, the calls recurse up to /a, then create /a, /a/b and /a/b/c in
    // turn. The parent_path() != dir test stops at the root.
    if (error == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
      // The missing parents first, then this one again.
      create_directories(dir.parent_path(), access);
      if (::mkdir(dir.c_str(), mode) == 0) return;
      error = errno;
    }
    // An existing directory is fine; a file or anything else of that name is not.
    struct stat info;
    // stat follows links, so a link to a directory counts as one. An EEXIST from a directory
    // another process just made passes here too.
    if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    throw_errno(error);
  }

  bool remove_empty_directory(const fs::path& dir) override {
    if (::rmdir(dir.c_str()) == 0) return true;
    // POSIX lets rmdir report a non-empty directory as either ENOTEMPTY or EEXIST.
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
      // ENOTDIR means a component on the way is not a directory, so nothing can be at the path.
      if (errno == ENOENT || errno == ENOTDIR) return FileInfo{};
      throw_errno(errno);
    }
    return posix::info_of(info);
  }

  std::unique_ptr<FileLock> lock(const fs::path& lock_file, LockMode mode, LockWait wait, Access access) override {
    return posix::take_lock(open_lock_file(AT_FDCWD, lock_file, lock_file, access), mode, wait);
  }

  // The effective user id, the one the system's access checks use.
  std::uint32_t user_id() const override { return std::uint32_t(::geteuid()); }

  std::unique_ptr<ScratchFile> scratch_file() override {
    std::error_code error;
    // TMPDIR when it names a directory, otherwise /tmp.
    fs::path dir = fs::temp_directory_path(error);
    if (error) dir = "/tmp";
    int fd = open_nameless_file(dir);
    // errno still holds the failure from open_nameless_file.
    if (fd < 0)
      throw core::Error(fmt::format("creating a temporary file in {}", dir.string()), {core::os_error_text(errno)});
    return std::make_unique<PosixScratchFile>(fd);
  }

 private:
  // The entries of `dir`, sorted by name; each one's metadata too when
  // asked.
  std::vector<DirEntryInfo> list(const fs::path& dir, bool with_info) {
    // O_DIRECTORY makes anything but a directory fail here with ENOTDIR.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw_errno(errno);
    return posix::list_open_directory(fd, with_info);
  }
};

}  // namespace

// A function-local static, built once on first use; C++ makes that initialisation thread-safe.
FileSystem& real_file_system() {
  static PosixFileSystem files;
  return files;
}

}  // namespace qm::platform
