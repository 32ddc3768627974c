#pragma once
// Files and directories, as the commands use them. Every file the program
// reads or writes on behalf of a command goes through a FileSystem: reads
// are bounded, whole-file writes are atomic, and the link guard keeps writes
// inside the tree they belong to. Tests use the in-memory one
// (platform/testing/memory_file_system.h).
//
// Failures are core::Error values whose message is the system's text
// ("No such file or directory (os error 2)"); callers add the context that
// names the file ("reading {path}").
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace qm::platform {

enum class FileType : std::uint8_t { Missing, Regular, Directory, Symlink, Other };

struct FileInfo {
  FileType type = FileType::Missing;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;   // permission bits (0644)
  std::uint32_t owner = 0;  // user id
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // Last change of the contents, and of the contents or the attributes
  // (the status change time, which no program can set back), in
  // nanoseconds since 1970 at the file system's own granularity.
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  // The names the file has (hard links).
  std::uint64_t links = 1;
};

struct DirEntry {
  std::string name;
  FileType type = FileType::Other;  // of the entry itself: a link is a Symlink
  bool operator==(const DirEntry&) const = default;
};

// An entry of a directory with what stat (links not followed) told of it
// as the directory was listed; nothing when it could not tell (the entry
// went away, or may not be looked up).
struct DirEntryInfo {
  DirEntry entry;
  std::optional<FileInfo> info;
};

// Who may read what is created: Shared gives files 0666 and directories
// 0777 less the umask; Private gives 0600 and 0700 (credentials, caches).
enum class Access : std::uint8_t { Shared, Private };

// A file longer than the reader's limit. The message is "larger than {limit}
// bytes"; callers that name their own limit catch it and say so.
class FileTooLarge : public core::Error {
 public:
  explicit FileTooLarge(std::size_t limit);
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
};

// A path that names something other than a regular file once links are
// followed (a FIFO, a device, a socket), refused by the readers. The
// message is "not a regular file"; callers name the file.
class NotRegularFile : public core::Error {
 public:
  NotRegularFile();
};

// A failure the system reported with an errno: its message is the
// system's text ("Permission denied (os error 13)"); callers that act on
// which one it was (a mode in the way) read the number.
class OsError : public core::Error {
 public:
  explicit OsError(int error_number);
  int error_number() const { return error_number_; }

 private:
  int error_number_;
};

// A directory handle refused to follow a symbolic link at `path`
// (Directory::open_directory, allow_owner_of): "{path} is a symbolic
// link". It stays in the way of later runs until the user takes it away.
class LinkInTheWay : public core::Error {
 public:
  explicit LinkInTheWay(const std::filesystem::path& path);
};

// A directory handle refused to go into another file system mounted at
// `path` (Directory::open_directory): "{path} is a mount point: the run
// does not go into another file system there; unmount it, then run this
// again". No later run goes in either.
class MountPoint : public core::Error {
 public:
  explicit MountPoint(const std::filesystem::path& path);
};

// Held while it lives: an advisory lock (see FileSystem::lock).
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// An exclusive lock is held by one at a time; shared ones by any number,
// while no exclusive one is held.
enum class LockMode : std::uint8_t { Exclusive, Shared };
// Whether taking a lock that another holds waits for it, or gives up at once.
enum class LockWait : std::uint8_t { Wait, NoWait };

// rename_file between two file systems, which no rename can do: the caller
// copies instead. The message is the system's ("Invalid cross-device link
// (os error 18)").
class OtherFileSystem : public core::Error {
 public:
  OtherFileSystem();
};

// A temporary file that no directory lists, only its user may read, and
// that is gone once the object goes (or the process ends, however it
// ends): output held back until it is complete, larger than memory should
// hold, goes there.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  // Appends every byte at the end, or throws core::Error.
  virtual void append(std::string_view bytes) = 0;
  // Up to `size` bytes from `offset`: fewer only at the end of the file.
  virtual std::string read(std::uint64_t offset, std::size_t size) = 0;
};

// A directory held open. What is done through it is done in that
// directory, wherever it has been moved since and whatever has been put at
// its path meanwhile: a tree that others may change while a run works in
// it (a second process, a co-user of a shared folder) is reached through
// handles like this one, never by its paths, so that a link or a mount
// swapped in between two steps can only make the run refuse, never send
// it elsewhere. Names are single components of the directory; nothing
// here follows a symbolic link. Failures are OsError values, the file's
// path (path() joined with the name) left to the caller to name, but for
// those of open_directory, which name the folder ("opening {path}: …", or
// the refusal of a link or a mount).
class Directory {
 public:
  explicit Directory(std::filesystem::path path) : path_(std::move(path)) {}
  virtual ~Directory() = default;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // The path it was opened at: what messages call it.
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path path_of(std::string_view name) const { return path_ / name; }
  // The path it goes by from now on: the caller has moved it there.
  virtual void moved_to(std::filesystem::path path) { path_ = std::move(path); }

  // What the directory itself is now, and what stands at `name` in it
  // (a link is a Symlink; Missing when nothing is there).
  virtual FileInfo info() = 0;
  virtual FileInfo stat(std::string_view name) = 0;
  // The entries ("." and ".." left out), sorted by name; with the
  // metadata of each as list_directory_info gives it.
  virtual std::vector<DirEntry> list() = 0;
  virtual std::vector<DirEntryInfo> list_info() = 0;

  // The directory `name` in this one, held open; nothing when nothing is
  // there. A symbolic link there fails with "{path} is a symbolic link";
  // with `same_file_system`, a mount point there (another file system, or
  // another place of this one bound there) fails with "{path} is a mount
  // point: …"; anything else that is no directory with "Not a directory".
  virtual std::unique_ptr<Directory> open_directory(std::string_view name, bool same_file_system) = 0;
  // Makes the directory `name` (with the access's mode) unless one is
  // there, and opens it as open_directory does.
  virtual std::unique_ptr<Directory> create_directory(std::string_view name, Access access, bool same_file_system) = 0;

  // FileSystem's operations, on the file `name` of this directory; a
  // symbolic link at `name` is never followed (the readers refuse it with
  // "Too many levels of symbolic links").
  virtual std::optional<std::string> read_file(std::string_view name, std::size_t limit) = 0;
  virtual void write_file(std::string_view name, std::string_view contents, Access access) = 0;
  virtual void write_new_file(std::string_view name, std::string_view contents, Access access) = 0;
  virtual void rewrite_file(std::string_view name, std::string_view contents, Access access) = 0;
  // The file `name` given the second name `to_name` in `to` (a handle of
  // the same file system); false when the file system cannot.
  virtual bool link_file(std::string_view name, Directory& to, std::string_view to_name) = 0;
  // rename_file and rename_directory from `name` here to `to_name` in `to`.
  virtual void rename_file(std::string_view name, Directory& to, std::string_view to_name) = 0;
  virtual void rename_directory(std::string_view name, Directory& to, std::string_view to_name) = 0;
  virtual bool remove_file(std::string_view name) = 0;
  // remove_files of the names, side by side where the kernel can; the
  // first failure (in the order given) is thrown under "removing {path}".
  virtual void remove_files(const std::vector<std::string>& names) = 0;
  virtual bool remove_empty_directory(std::string_view name) = 0;
  virtual std::unique_ptr<FileLock> lock(std::string_view name, LockMode mode, LockWait wait, Access access) = 0;
  // sync_file_system for the file system that holds this directory.
  virtual void sync_file_system() = 0;
  // Gives this directory's owner read, write and search in it, or in the
  // directory `name` in it (which this user may not even open): a run that
  // clears a folder of its own whose mode keeps it from changing it. Only
  // the owner may; a link at `name` is refused, never followed.
  virtual void allow_owner() = 0;
  virtual void allow_owner_of(std::string_view name) = 0;
  // Whether this user may make, rename and remove entries here (its mode,
  // its owner and a read-only mount say).
  virtual bool may_change() = 0;

 private:
  std::filesystem::path path_;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory at `path` (links on the way followed: the path is the
  // caller's), held open; nothing when nothing is there.
  virtual std::unique_ptr<Directory> open_directory(const std::filesystem::path& path) = 0;

  // The whole file, at most `limit` bytes. A larger file is refused with
  // FileTooLarge without being read whole (a regular file whose size is
  // over the limit is refused before any read). Only a regular file, links
  // followed, is read: anything else fails with NotRegularFile, a directory
  // with the system's "Is a directory", and the open never waits: a FIFO
  // without a writer, or a device that waits for its line, would hold the
  // run forever. The refusal leaves naming the file to the caller.
  virtual std::string read_file(const std::filesystem::path& path, std::size_t limit) = 0;
  // The same; nothing when the file does not exist.
  virtual std::optional<std::string> read_file_if_exists(const std::filesystem::path& path, std::size_t limit) = 0;

  // Replaces the file at once: the contents go to a new temporary file in
  // the same directory (created exclusively, no symbolic link followed,
  // with the access's mode), which is synced to disk and renamed over
  // `path`. On failure the temporary file is removed and whatever was at
  // `path` stays as it was. A symbolic link at `path` is replaced, never
  // followed.
  virtual void write_file(const std::filesystem::path& path, std::string_view contents, Access access) = 0;

  // Creates a file that must not exist yet (no symbolic link followed) with
  // the contents and the access's mode. Unlike write_file it is neither
  // synced nor put in place at once: a crash may leave part of it. It is for
  // files that count for nothing until their writer has flushed them
  // (sync_file_system) and made them count (a rename, a record). On failure
  // the file is removed.
  virtual void write_new_file(const std::filesystem::path& path, std::string_view contents, Access access) = 0;

  // Gives the regular file at `existing` (a link is not followed) the
  // second name `path`, which must not exist: both names are then one file.
  // False when the file system cannot (no hard links there, too many of
  // them): the caller writes a copy instead.
  virtual bool link_file(const std::filesystem::path& existing, const std::filesystem::path& path) = 0;

  // Gives the regular file at `path` the contents in place: its inode is
  // kept and the blocks it holds are reused, so that no block is freed that
  // the new contents fill again (freeing blocks is what replacing a file
  // costs most on a file system that discards them). Not synced, and not at
  // once: a crash may leave old and new contents mixed, so only a writer
  // that can write the file again from elsewhere uses it. A missing file is
  // created (with the access's mode); one with other names is replaced by a
  // new file, so that those names keep their contents, and so is one whose
  // mode keeps this user from writing it (a file made read-only, which only
  // its directory's permission lets go); no link is followed.
  virtual void rewrite_file(const std::filesystem::path& path, std::string_view contents, Access access) = 0;

  // Writes everything written so far to the file system that holds `path`
  // out to disk (syncfs(2)): one flush for many files written unsynced.
  virtual void sync_file_system(const std::filesystem::path& path) = 0;

  // Renames the file or link at `from` to `to` at once, replacing a file
  // there; a link is moved, never followed. Fails when `from` is missing or
  // `to` is a directory, and with OtherFileSystem when the two lie on
  // different file systems.
  virtual void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Moves the directory at `from` (never a link) with everything below it
  // to `to` at once. Fails when `to` exists or `from` is no directory. Both
  // lie in the same directory or file system (a snapshot built beside the
  // one it replaces).
  virtual void rename_directory(const std::filesystem::path& from, const std::filesystem::path& to) = 0;

  // Removes a file or a symbolic link (never what it points to); false when
  // nothing was there.
  virtual bool remove_file(const std::filesystem::path& path) = 0;

  // remove_file of each path (a missing one passes), side by side where the
  // kernel runs a batch so (removal_ring_posix.h): removing many files from
  // a file system that discards what it frees waits far less. Every one is
  // tried; then the failure of the first one that failed (in the order
  // given) is thrown with its path, which only this call knows:
  // "removing /w/.quillmesh/base.old/a.toml: Input/output error (os error 5)".
  virtual void remove_files(const std::vector<std::filesystem::path>& paths) = 0;

  // Creates the directory and its missing parents with the access's mode.
  // An existing directory is fine; anything else in the way fails.
  virtual void create_directories(const std::filesystem::path& dir, Access access) = 0;

  // Removes the directory when it is empty; false when it is missing or
  // holds something.
  virtual bool remove_empty_directory(const std::filesystem::path& dir) = 0;

  // The entries of a directory ("." and ".." left out), sorted by name.
  virtual std::vector<DirEntry> list_directory(const std::filesystem::path& dir) = 0;

  // list_directory with each entry's metadata, looked up within the
  // directory: cheaper than a stat of each path when every file of a tree
  // is to be checked.
  virtual std::vector<DirEntryInfo> list_directory_info(const std::filesystem::path& dir) = 0;

  // What is at the path: with `follow_links`, what a link points to;
  // otherwise the link itself. Missing when nothing is there.
  virtual FileInfo stat(const std::filesystem::path& path, bool follow_links) = 0;

  // Takes an advisory lock on `lock_file` (flock(2)), held until the
  // returned object goes or the process ends, however it ends. The file is
  // created when missing (no symbolic link followed) and opened for writing
  // whatever the lock, so that only one who may write it holds a lock on
  // it. Who may (lock_rules.h): with Access::Private its owner alone; with
  // Access::Shared each class of users (owner, group, others) that may
  // write the directory that holds it, and no one else: one who may only
  // read a folder never holds back those who change it. A new lock file
  // grants that much (0600 in a folder of mode 0755), and one made by root
  // in another user's folder is that user's; one that grants more is
  // narrowed when its owner takes it, and its owner never loses read and
  // write on it (one left at 0000 gets them back). A lock file with other
  // names is never changed, and one that others may open and this run may
  // not narrow is refused at once with ExposedLockFile, naming its owner
  // and the fix; a lock file of another user that this one may not open
  // says whose it is and its mode. Anything but a regular file there fails
  // with NotRegularFile, and is never waited on. With
  // LockWait::Wait the call waits until the lock is free; with NoWait it
  // returns nothing at once when another holds a lock that this one cannot
  // be held beside. Processes that change the same files take the same
  // lock, so that one read-change-write never interleaves with another.
  virtual std::unique_ptr<FileLock> lock(const std::filesystem::path& lock_file, LockMode mode, LockWait wait,
                                         Access access) = 0;

  // The user id of the running process (to judge who owns a file).
  virtual std::uint32_t user_id() const = 0;

  // A new scratch file in the system's directory of temporary files.
  virtual std::unique_ptr<ScratchFile> scratch_file() = 0;
};

// write_file's temporary file beside `path`: ".{file name}.tmp-{8 hex
// digits}" (the digits from `suffix`). It exists only while the write runs,
// unless the process is killed then: code that finishes its own interrupted
// work recognises what it was writing with is_write_temporary.
std::filesystem::path write_temporary_path(const std::filesystem::path& path, std::uint32_t suffix);
// True when `entry_name` is a temporary file of write_file for a file named
// `file_name` in the same directory.
bool is_write_temporary(std::string_view entry_name, std::string_view file_name);

// The real file system of the process.
FileSystem& real_file_system();

// The link guard. Fails when a component of `target` below `root` (the
// root itself not included, the target included) exists and is a symbolic
// link: a write or removal through it could land outside the tree. `target`
// must lie below `root` lexically; anything else fails too. The message is
// "{component} is a symbolic link" or "{target} is outside {root}".
void check_no_symlinks(FileSystem& files, const std::filesystem::path& root, const std::filesystem::path& target);

}  // namespace qm::platform
