#pragma once
// A file system held in memory, for tests of code that reads and writes
// through a FileSystem: files, directories and symbolic links under "/"
// (relative paths count from "/"), with the real one's failures for the
// cases the program meets (missing parent, directory in the way, link
// loops), a switch that makes writes fail and one that simulates a kill
// between two changes. Its clock (`now_ns`) stamps what changes: the
// modification time of a file written or of a directory whose entries
// change, and the status change time of both and of what is renamed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace qm::platform::testing {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  // Set-up: missing parent directories are made on the way.
  void add_file(const std::filesystem::path& path, std::string contents, std::uint32_t mode = 0644);
  void add_directory(const std::filesystem::path& path);
  void add_symlink(const std::filesystem::path& link, const std::filesystem::path& target);
  // A FIFO, device or socket (FileType::Other): stat and listings show it,
  // and the readers refuse it with NotRegularFile, as the real ones do.
  void add_special(const std::filesystem::path& path);
  // An edit in place, as an editor that rewrites a file does: the file keeps
  // its inode (and every name of it shows the edit) and takes the clock's
  // time as both of its times.
  void overwrite_file(const std::filesystem::path& path, std::string contents);
  // `touch -m -d`: the modification time set to `modified_ns`; the status
  // change time is the clock's.
  void set_modified(const std::filesystem::path& path, std::int64_t modified_ns);
  // `chmod`: the permission bits of what the path names (links followed).
  void set_mode(const std::filesystem::path& path, std::uint32_t mode);
  // `mount --bind`: the directory at the path stands for another file
  // system, which directory handles refuse to enter (Directory::
  // open_directory with `same_file_system`).
  void add_mount_point(const std::filesystem::path& path);

  // The contents of the file at the path (links followed), or nothing.
  std::optional<std::string> contents(const std::filesystem::path& path) const;
  // Every node below "/", one line each in path order: "d /a", "f /a/b
  // 0644", "l /a/c -> ../x", "p /a/fifo".
  std::vector<std::string> listing() const;

  // When set, every write_file and rename fails with this message and
  // changes nothing.
  std::optional<std::string> fail_writes;
  // When set, asked before each change and flush with what it does
  // ("write": a file made, written or rewritten; "link", "rename",
  // "remove", "mkdir", "rmdir", "sync", "lock") and each path it changes:
  // an errno other than 0 fails it with the system's text, changing
  // nothing, as a file system that refuses does (an immutable folder, a
  // failing disk).
  std::function<int(std::string_view what, const std::string& path)> refuse;
  // A kill in the middle of a run: once `crash_after` changes have been made
  // (a file written, renamed or removed, a directory renamed, made or
  // removed: each one counts, a directory made with its parents once per
  // directory), each further one fails with "simulated crash" and changes
  // nothing, as if the process had died there. The write_file that the crash cuts off
  // leaves its temporary file (platform::write_temporary_path) holding the
  // first half of the contents, as a process killed while writing does.
  std::optional<std::size_t> crash_after;
  // The changes made so far, counted whether or not a crash is planned.
  std::size_t changes = 0;
  // Called before each change is made (after a planned crash is decided):
  // what another process does in the middle of a run.
  std::function<void()> on_change;
  // The writes synced to disk one file at a time (write_file), and the
  // flushes of the whole file system (sync_file_system).
  std::size_t synced_writes = 0;
  std::size_t file_system_syncs = 0;
  // The user the run is: not root, so modes count (owner and others; no
  // groups). A file made by a change belongs to it.
  std::uint32_t uid = 1000;
  // When set, link_file answers that the file system cannot link.
  bool no_hard_links = false;
  // The time of the next changes, in nanoseconds; tests move it.
  std::int64_t now_ns = 0;

  // The bytes of every scratch file made, in order; they stay here when the
  // file goes, for the test to look at.
  std::vector<std::shared_ptr<std::string>> scratch_files;
  // When set, making a scratch file fails with this message.
  std::optional<std::string> fail_scratch_files;
  // When set, an append that would make a scratch file larger than this
  // fails as a full disk does, having written what fitted.
  std::optional<std::size_t> scratch_room;

  // A handle that follows its directory by inode, as a descriptor does:
  // through renames of it or of the folders above it, whatever is put at
  // its old path.
  std::unique_ptr<Directory> open_directory(const std::filesystem::path& path) override;
  std::string read_file(const std::filesystem::path& path, std::size_t limit) override;
  std::optional<std::string> read_file_if_exists(const std::filesystem::path& path, std::size_t limit) override;
  void write_file(const std::filesystem::path& path, std::string_view contents, Access access) override;
  // A crash cuts it off with the first half of the contents written.
  void write_new_file(const std::filesystem::path& path, std::string_view contents, Access access) override;
  // The second name shares the node: a rewrite in place through either
  // name shows through the other (their inode, times and contents).
  bool link_file(const std::filesystem::path& existing, const std::filesystem::path& path) override;
  // Keeps the node (its inode), stamped with the clock; a crash cuts it off
  // with the new contents' first half over the old ones. A file of other
  // names, or one its mode keeps the user from writing, is replaced by a
  // new one.
  void rewrite_file(const std::filesystem::path& path, std::string_view contents, Access access) override;
  void sync_file_system(const std::filesystem::path& path) override;
  void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  void rename_directory(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool remove_file(const std::filesystem::path& path) override;
  void remove_files(const std::vector<std::filesystem::path>& paths) override;
  void create_directories(const std::filesystem::path& dir, Access access) override;
  bool remove_empty_directory(const std::filesystem::path& dir) override;
  std::vector<DirEntry> list_directory(const std::filesystem::path& dir) override;
  std::vector<DirEntryInfo> list_directory_info(const std::filesystem::path& dir) override;
  FileInfo stat(const std::filesystem::path& path, bool follow_links) override;
  // Creates the lock file and keeps the locks held on it, as flock(2) does
  // for separate opens: a lock that cannot be had fails at once with
  // NoWait, and with Wait fails with "waits forever" (one thread: nothing
  // here would ever release it), unless `on_lock_wait` frees it. Who may
  // open the file and what a new one grants follow the real one's rule.
  std::unique_ptr<FileLock> lock(const std::filesystem::path& lock_file, LockMode mode, LockWait wait,
                                 Access access) override;
  // Called before a lock that is taken with Wait waits: what another
  // process does meanwhile (it ends, and its lock goes).
  std::function<void()> on_lock_wait;
  // The locks held on the file at the path: "exclusive", "shared 2" or "".
  std::string lock_state(const std::filesystem::path& lock_file) const;
  std::uint32_t user_id() const override { return uid; }
  std::unique_ptr<ScratchFile> scratch_file() override;

 private:
  struct Node {
    FileType type = FileType::Regular;
    std::string contents;  // a file's bytes, or a link's target
    std::uint32_t mode = 0644;
    std::uint32_t owner = 0;
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
  };

  // The path with the links of its components resolved (the last one only
  // when `follow_last`), as a normal absolute text.
  std::string resolve(const std::filesystem::path& path, bool follow_last) const;
  const Node* find(const std::string& key) const;
  bool has_children(const std::string& key) const;
  // Stores a new node (a new inode, stamped with the clock) and stamps its
  // directory.
  Node& put(const std::string& key, Node node);
  // The directory of `key` had an entry added, removed or renamed.
  void stamp_parent(const std::string& key);
  // The node that must exist at the path (links followed), for set-up.
  Node& existing(const std::filesystem::path& path);
  // The names of the regular file `inode`; its contents and times set
  // through all of them (hard links share them).
  std::uint64_t links_of(std::uint64_t inode) const;
  void write_through(std::uint64_t inode, const std::string& contents);
  // Counts one change, or fails with "simulated crash" once the planned
  // crash has come (leaving `cut_off` behind when it is the first call cut
  // off).
  void change(const std::optional<std::pair<std::string, std::string>>& cut_off = std::nullopt);
  // Fails as `refuse` says, for `what` done to `key`.
  void check_refused(std::string_view what, const std::string& key) const;
  // Whether the user may write or read the node, by its mode.
  bool may_write(const Node& node) const;
  bool may_read(const Node& node) const;

  struct LockState {
    std::size_t shared = 0;
    bool exclusive = false;
  };
  class MemoryLock;
  class MemoryDirectory;
  friend class MemoryDirectory;
  // The key of the directory `inode` now (`hint`, where it was last, is
  // tried first); fails with ENOENT once it is gone.
  std::string directory_key(std::uint64_t inode, const std::string& hint) const;
  std::vector<std::string> mount_points_;

  bool crashed_ = false;
  std::map<std::string, LockState> locks_;

  std::map<std::string, Node> nodes_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace qm::platform::testing
