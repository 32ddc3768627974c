// The in-memory file system's directory handles (memory_file_system.h).
#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "platform/testing/memory_file_system.h"

namespace qm::platform::testing {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error_number) { throw OsError(error_number); }

}  // namespace

// Finds the current key of the directory with this inode. It uses the hint if that still names the
// same directory, and otherwise scans every node, so a handle keeps working after it or an
// ancestor is renamed. Fails with ENOENT once no directory has the inode.
std::string MemoryFileSystem::directory_key(std::uint64_t inode, const std::string& hint) const {
  if (const Node* node = find(hint); node && node->type == FileType::Directory && node->inode == inode) return hint;
  for (const auto& [key, node] : nodes_) {
    if (node.type == FileType::Directory && node.inode == inode) return key;
  }
  fail(ENOENT);
}

// A handle that names its directory by inode, not by path. Each call refreshes the key through
// key(), builds entry keys with at() and forwards to the owning MemoryFileSystem.
class MemoryFileSystem::MemoryDirectory : public Directory {
 public:
  MemoryDirectory(MemoryFileSystem& files, fs::path shown, std::uint64_t inode, std::string key)
      : Directory(std::move(shown)), files_(files), inode_(inode), key_(std::move(key)) {}

  FileInfo info() override { return files_.stat(key(), false); }
  FileInfo stat(std::string_view name) override { return files_.stat(at(name), false); }
  std::vector<DirEntry> list() override { return files_.list_directory(key()); }
  std::vector<DirEntryInfo> list_info() override { return files_.list_directory_info(key()); }

  // Returns null when the entry is missing. A symlink throws LinkInTheWay instead of being
  // followed, and any other non-directory throws ENOTDIR with the opening context. With
  // same_file_system set, a registered mount point throws MountPoint.
  std::unique_ptr<Directory> open_directory(std::string_view name, bool same_file_system) override {
    const std::string entry = at(name);
    const Node* node = files_.find(entry);
    if (!node) return nullptr;
    if (node->type == FileType::Symlink) {
      throw LinkInTheWay(path_of(name));
    }
    if (node->type != FileType::Directory) {
      OsError failure(ENOTDIR);
      failure.add_context(fmt::format("opening {}", path_of(name).string()));
      throw failure;
    }
    const std::vector<std::string>& mounts = files_.mount_points_;
    if (same_file_system && std::find(mounts.begin(), mounts.end(), entry) != mounts.end()) {
      throw MountPoint(path_of(name));
    }
    return std::make_unique<MemoryDirectory>(files_, path_of(name), node->inode, entry);
  }

  // Creates the entry only when nothing has the name yet, then opens it with open_directory's
  // checks. A file or symlink already there therefore fails as it would on opening, and a null
  // open becomes ENOENT.
  std::unique_ptr<Directory> create_directory(std::string_view name, Access access, bool same_file_system) override {
    const std::string entry = at(name);
    if (!files_.find(entry)) files_.create_directories(entry, access);
    std::unique_ptr<Directory> made = open_directory(name, same_file_system);
    if (!made) fail(ENOENT);
    return made;
  }

  std::optional<std::string> read_file(std::string_view name, std::size_t limit) override {
    const std::string entry = at(name);
    // A symlink at the name is refused with ELOOP here, because read_file_if_exists would follow
    // it.
    if (const Node* node = files_.find(entry); node && node->type == FileType::Symlink) fail(ELOOP);
    return files_.read_file_if_exists(entry, limit);
  }
  void write_file(std::string_view name, std::string_view contents, Access access) override {
    files_.write_file(at(name), contents, access);
  }
  void write_new_file(std::string_view name, std::string_view contents, Access access) override {
    files_.write_new_file(at(name), contents, access);
  }
  void rewrite_file(std::string_view name, std::string_view contents, Access access) override {
    files_.rewrite_file(at(name), contents, access);
  }
  bool link_file(std::string_view name, Directory& to, std::string_view to_name) override {
    return files_.link_file(at(name), other(to).at(to_name));
  }
  void rename_file(std::string_view name, Directory& to, std::string_view to_name) override {
    files_.rename_file(at(name), other(to).at(to_name));
  }
  void rename_directory(std::string_view name, Directory& to, std::string_view to_name) override {
    files_.rename_directory(at(name), other(to).at(to_name));
  }
  bool remove_file(std::string_view name) override { return files_.remove_file(at(name)); }
  // Tries every name even after a failure, then rethrows only the first error, with its path added
  // as context.
  void remove_files(const std::vector<std::string>& names) override {
    std::optional<core::Error> failure;
    for (const std::string& name : names) {
      try {
        files_.remove_file(at(name));
      } catch (core::Error& error) {
        error.add_context(fmt::format("removing {}", path_of(name).string()));
        if (!failure) failure = error;
      }
    }
    if (failure) throw *failure;
  }
  bool remove_empty_directory(std::string_view name) override { return files_.remove_empty_directory(at(name)); }
  std::unique_ptr<FileLock> lock(std::string_view name, LockMode mode, LockWait wait, Access access) override {
    return files_.lock(at(name), mode, wait, access);
  }
  void sync_file_system() override { files_.sync_file_system(key()); }
  // Root may always change the directory. Anyone else needs both the write and execute bits: 0300
  // for the owner, 0003 for others. Example: mode 0755 owned by another user gives 0755 & 0003 =
  // 1, not 3, so the result is false.
  bool may_change() override {
    const Node& node = files_.nodes_.at(key());
    if (files_.uid == 0) return true;
    return (node.mode & (node.owner == files_.uid ? 0300u : 0003u)) == (node.owner == files_.uid ? 0300u : 0003u);
  }
  void allow_owner() override { allow(files_.nodes_.at(key())); }
  // Only directories qualify: a missing name is ENOENT, a symlink throws LinkInTheWay and anything
  // else is ENOTDIR.
  void allow_owner_of(std::string_view name) override {
    auto found = files_.nodes_.find(at(name));
    if (found == files_.nodes_.end()) fail(ENOENT);
    if (found->second.type == FileType::Symlink) {
      throw LinkInTheWay(path_of(name));
    }
    if (found->second.type != FileType::Directory) fail(ENOTDIR);
    allow(found->second);
  }

 private:
  // Both handles must come from this fake; any other kind of Directory makes the reference
  // dynamic_cast throw std::bad_cast.
  static MemoryDirectory& other(Directory& to) { return dynamic_cast<MemoryDirectory&>(to); }

  // Refreshed on each call, since a rename may have moved the directory since the last one.
  const std::string& key() {
    key_ = files_.directory_key(inode_, key_);
    return key_;
  }
  // Accepts a single path component only; entries of the root get "/name", not "//name".
  std::string at(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
      throw core::Error(fmt::format("\"{}\" is no name of a directory entry", name));
    }
    const std::string& dir = key();
    return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
  }
  // Owner or root only: adds rwx for the owner to the existing bits and stamps the change time.
  void allow(Node& node) {
    if (node.owner != files_.uid && files_.uid != 0) fail(EPERM);
    node.mode |= 0700u;
    node.changed_ns = files_.now_ns;
  }

  MemoryFileSystem& files_;
  std::uint64_t inode_;
  std::string key_;
};

// Follows symlinks all the way to the directory, but the handle shows the path as it was given.
std::unique_ptr<Directory> MemoryFileSystem::open_directory(const fs::path& path) {
  const std::string key = resolve(path, true);
  const Node* node = find(key);
  if (!node) return nullptr;
  if (node->type != FileType::Directory) fail(ENOTDIR);
  return std::make_unique<MemoryDirectory>(*this, path, node->inode, key);
}

}  // namespace qm::platform::testing
