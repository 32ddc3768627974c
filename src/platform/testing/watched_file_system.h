#pragma once
// A file system that tells a test of each step before it takes it: the
// real one (or any other) underneath, and a hook called with what the
// step does and the path it works on, before it does it. What the hook
// does is another process's doing in the middle of a run: a link or a
// mount swapped in between two calls of the file system.
//
//   WatchedFileSystem files(platform::real_file_system());
//   files.before = [&](std::string_view what, const fs::path& path) {
//     if (what == "remove" && path.parent_path() == old) swap_in_link(old);
//   };
//
// The steps: "open" (a directory handle), "list", "stat", "read", "write"
// (a file made, written or rewritten), "link", "rename", "remove",
// "rmdir", "mkdir", "lock", "sync", "chmod". A batch of removals is one
// "remove" for each of its files before the batch. The paths are those of
// the entries the step works on (a directory handle's own for "list",
// "sync" and "chmod"; the new name of "link", the source of "rename").
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/files.h"

namespace qm::platform::testing {

class WatchedFileSystem : public FileSystem {
 public:
  explicit WatchedFileSystem(FileSystem& inner) : inner_(inner) {}

  std::function<void(std::string_view what, const std::filesystem::path& path)> before;
  // Called before each step.
  void step(std::string_view what, const std::filesystem::path& path) {
    if (before) before(what, path);
  }

  std::unique_ptr<Directory> open_directory(const std::filesystem::path& path) override;
  std::string read_file(const std::filesystem::path& path, std::size_t limit) override;
  std::optional<std::string> read_file_if_exists(const std::filesystem::path& path, std::size_t limit) override;
  void write_file(const std::filesystem::path& path, std::string_view contents, Access access) override;
  void write_new_file(const std::filesystem::path& path, std::string_view contents, Access access) override;
  bool link_file(const std::filesystem::path& existing, const std::filesystem::path& path) override;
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
  std::unique_ptr<FileLock> lock(const std::filesystem::path& lock_file, LockMode mode, LockWait wait,
                                 Access access) override;
  std::uint32_t user_id() const override { return inner_.user_id(); }
  std::unique_ptr<ScratchFile> scratch_file() override { return inner_.scratch_file(); }

 private:
  FileSystem& inner_;
};

}  // namespace qm::platform::testing
