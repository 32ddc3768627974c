/*
 * Wraps another FileSystem and calls step with a verb and a path before forwarding each call
 * unchanged. Directory handles opened through it come back wrapped in WatchedDirectory, so steps
 * taken through a handle are reported to the same hook. Because the hook runs first, a hook that
 * throws stops the step before the inner file system sees it. A hook that changes the tree changes
 * it before the step runs.
 */
#include "platform/testing/watched_file_system.h"

#include <utility>

namespace qm::platform::testing {

namespace fs = std::filesystem;

namespace {

// A handle of the inner file system's, each step told first.
class WatchedDirectory : public Directory {
 public:
  // The handle starts at the inner handle's path, so path_of gives the same names the inner handle
  // would use.
  WatchedDirectory(WatchedFileSystem& files, std::unique_ptr<Directory> inner)
      : Directory(inner->path()), files_(files), inner_(std::move(inner)) {}

  // A null handle from the inner file system stays null instead of being wrapped, so callers can
  // test the result as before.
  static std::unique_ptr<Directory> wrap(WatchedFileSystem& files, std::unique_ptr<Directory> inner) {
    if (!inner) return nullptr;
    return std::make_unique<WatchedDirectory>(files, std::move(inner));
  }

  // Both the inner handle and this wrapper take the new path. The paths reported to the hook
  // therefore follow the directory after it moves.
  void moved_to(fs::path path) override {
    inner_->moved_to(path);
    Directory::moved_to(std::move(path));
  }
  // Reading the handle's own info and may_change are not reported as steps.
  FileInfo info() override { return inner_->info(); }
  FileInfo stat(std::string_view name) override {
    files_.step("stat", path_of(name));
    return inner_->stat(name);
  }
  std::vector<DirEntry> list() override {
    files_.step("list", path());
    return inner_->list();
  }
  std::vector<DirEntryInfo> list_info() override {
    files_.step("list", path());
    return inner_->list_info();
  }
  std::unique_ptr<Directory> open_directory(std::string_view name, bool same_file_system) override {
    files_.step("open", path_of(name));
    return wrap(files_, inner_->open_directory(name, same_file_system));
  }
  std::unique_ptr<Directory> create_directory(std::string_view name, Access access, bool same_file_system) override {
    files_.step("mkdir", path_of(name));
    return wrap(files_, inner_->create_directory(name, access, same_file_system));
  }
  std::optional<std::string> read_file(std::string_view name, std::size_t limit) override {
    files_.step("read", path_of(name));
    return inner_->read_file(name, limit);
  }
  void write_file(std::string_view name, std::string_view contents, Access access) override {
    files_.step("write", path_of(name));
    inner_->write_file(name, contents, access);
  }
  void write_new_file(std::string_view name, std::string_view contents, Access access) override {
    files_.step("write", path_of(name));
    inner_->write_new_file(name, contents, access);
  }
  void rewrite_file(std::string_view name, std::string_view contents, Access access) override {
    files_.step("write", path_of(name));
    inner_->rewrite_file(name, contents, access);
  }
  bool link_file(std::string_view name, Directory& to, std::string_view to_name) override {
    // The reported path is the new name, built in the destination handle, to match the "link" step
    // of WatchedFileSystem::link_file.
    files_.step("link", to.path_of(to_name));
    return inner_->link_file(name, inner(to), to_name);
  }
  void rename_file(std::string_view name, Directory& to, std::string_view to_name) override {
    files_.step("rename", path_of(name));
    inner_->rename_file(name, inner(to), to_name);
  }
  void rename_directory(std::string_view name, Directory& to, std::string_view to_name) override {
    files_.step("rename", path_of(name));
    inner_->rename_directory(name, inner(to), to_name);
  }
  bool remove_file(std::string_view name) override {
    files_.step("remove", path_of(name));
    return inner_->remove_file(name);
  }
  void remove_files(const std::vector<std::string>& names) override {
    // Every name is reported before the inner batch starts. A hook therefore runs for all of the
    // files before any one of them is removed.
    for (const std::string& name : names) files_.step("remove", path_of(name));
    inner_->remove_files(names);
  }
  bool remove_empty_directory(std::string_view name) override {
    files_.step("rmdir", path_of(name));
    return inner_->remove_empty_directory(name);
  }
  std::unique_ptr<FileLock> lock(std::string_view name, LockMode mode, LockWait wait, Access access) override {
    files_.step("lock", path_of(name));
    return inner_->lock(name, mode, wait, access);
  }
  void sync_file_system() override {
    files_.step("sync", path());
    inner_->sync_file_system();
  }
  void allow_owner() override {
    files_.step("chmod", path());
    inner_->allow_owner();
  }
  void allow_owner_of(std::string_view name) override {
    files_.step("chmod", path_of(name));
    inner_->allow_owner_of(name);
  }
  bool may_change() override { return inner_->may_change(); }

 private:
  // Unwraps a destination handle for the inner call. The destination must be a WatchedDirectory
  // from this file system; any other handle makes dynamic_cast on the reference throw
  // std::bad_cast.
  static Directory& inner(Directory& other) { return *dynamic_cast<WatchedDirectory&>(other).inner_; }

  // Held by reference: the WatchedFileSystem must outlive every handle it has opened.
  WatchedFileSystem& files_;
  // The handle owns its inner handle, so destroying the wrapper closes the inner one.
  std::unique_ptr<Directory> inner_;
};

}  // namespace

std::unique_ptr<Directory> WatchedFileSystem::open_directory(const fs::path& path) {
  // The step comes before the open, so a hook can swap what sits at the path before the handle is
  // made.
  step("open", path);
  return WatchedDirectory::wrap(*this, inner_.open_directory(path));
}

std::string WatchedFileSystem::read_file(const fs::path& path, std::size_t limit) {
  step("read", path);
  return inner_.read_file(path, limit);
}

std::optional<std::string> WatchedFileSystem::read_file_if_exists(const fs::path& path, std::size_t limit) {
  step("read", path);
  return inner_.read_file_if_exists(path, limit);
}

void WatchedFileSystem::write_file(const fs::path& path, std::string_view contents, Access access) {
  step("write", path);
  inner_.write_file(path, contents, access);
}

void WatchedFileSystem::write_new_file(const fs::path& path, std::string_view contents, Access access) {
  step("write", path);
  inner_.write_new_file(path, contents, access);
}

bool WatchedFileSystem::link_file(const fs::path& existing, const fs::path& path) {
  step("link", path);
  return inner_.link_file(existing, path);
}

void WatchedFileSystem::rewrite_file(const fs::path& path, std::string_view contents, Access access) {
  step("write", path);
  inner_.rewrite_file(path, contents, access);
}

void WatchedFileSystem::sync_file_system(const fs::path& path) {
  step("sync", path);
  inner_.sync_file_system(path);
}

void WatchedFileSystem::rename_file(const fs::path& from, const fs::path& to) {
  step("rename", from);
  inner_.rename_file(from, to);
}

void WatchedFileSystem::rename_directory(const fs::path& from, const fs::path& to) {
  step("rename", from);
  inner_.rename_directory(from, to);
}

bool WatchedFileSystem::remove_file(const fs::path& path) {
  step("remove", path);
  return inner_.remove_file(path);
}

void WatchedFileSystem::remove_files(const std::vector<fs::path>& paths) {
  // As with handles, each path is reported before the inner batch removes any file.
  for (const fs::path& path : paths) step("remove", path);
  inner_.remove_files(paths);
}

void WatchedFileSystem::create_directories(const fs::path& dir, Access access) {
  step("mkdir", dir);
  inner_.create_directories(dir, access);
}

bool WatchedFileSystem::remove_empty_directory(const fs::path& dir) {
  step("rmdir", dir);
  return inner_.remove_empty_directory(dir);
}

std::vector<DirEntry> WatchedFileSystem::list_directory(const fs::path& dir) {
  step("list", dir);
  return inner_.list_directory(dir);
}

std::vector<DirEntryInfo> WatchedFileSystem::list_directory_info(const fs::path& dir) {
  step("list", dir);
  return inner_.list_directory_info(dir);
}

FileInfo WatchedFileSystem::stat(const fs::path& path, bool follow_links) {
  step("stat", path);
  return inner_.stat(path, follow_links);
}

std::unique_ptr<FileLock> WatchedFileSystem::lock(const fs::path& lock_file, LockMode mode, LockWait wait,
                                                  Access access) {
  step("lock", lock_file);
  return inner_.lock(lock_file, mode, wait, access);
}

}  // namespace qm::platform::testing
