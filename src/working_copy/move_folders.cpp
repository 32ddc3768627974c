/*
 * Checks the folders a move will change, before it changes any file: working folders and the
 * staged folders its texts come from must be changeable by this user, and no changed path may pass
 * through a symbolic link. MoveFolders keeps open handles to the working copy's root, its
 * quillmesh folder and the working tree for these checks, and opens staging folders by name on
 * demand, holding each once opened. make_staging replaces any folder of that name with a new empty
 * one; staging only opens an existing one.
 */
#include "working_copy/move_folders.h"

#include <cerrno>
#include <map>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "platform/user_name.h"
#include "working_copy/base_snapshot.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Directory;
using platform::FileType;

namespace {

fs::path folder_path(const fs::path& top, std::string_view folder) {
  // An empty folder name stands for the working copy's root itself.
  return folder.empty() ? top : top / fs::path(std::string(folder));
}

// Every folder of the working copy that `changes` change files in (for a
// folder still to be made, the nearest one there), each checked once. A
// file in the way of a folder, or a link, is left to the write, which
// names it.
}  // namespace

void check_working_folders(MoveFolders& folders, const std::vector<MoveChange>& changes) {
  // The views point into the changes' paths, so `changes` must outlive this set; only the first
  // change in each folder is checked.
  std::set<std::string_view> checked;
  for (const MoveChange& change : changes) {
    std::string_view folder = split_tree_path(change.path).first;
    if (!checked.insert(folder).second) continue;
    // Walks upward from the change's folder until a folder that exists is found, since a folder
    // still to be made is created inside its nearest existing ancestor.
    for (;;) {
      Directory* dir = nullptr;
      try {
        dir = folders.working().find(folder);
      } catch (const platform::OsError& error) {
        // A folder on the way that this user may not even look into.
        if (error.error_number() != EACCES) break;
        const fs::path path = folder_path(folders.root(), folder);
        platform::FileInfo info;
        try {
          info = folders.files().stat(path, false);
        } catch (const core::Error&) {
          // When the folder cannot even be looked at, the error carries the original failure and
          // tells the user what to make readable and writable.
          throw core::Error(
              fmt::format("{}: {}; this run changes files in it: make it and the folders above it "
                          "readable and writable, then run this again",
                          path.string(), error.chain()));
        }
        throw not_writable(path, info, folders.files().user_id());
      } catch (const core::Error&) {
        // Any other error ends the check of this folder; the write that follows reports it.
        break;
      }
      if (dir) {
        if (!dir->may_change()) throw not_writable(dir->path(), dir->info(), folders.files().user_id());
        break;
      }
      // The root has been reached without finding a folder, so nothing is left to climb to.
      if (folder.empty()) break;
      folder = split_tree_path(folder).first;
    }
  }
}

// The folders of `writes/` that the texts of `changes` are renamed out of:
// a run of another user's that was cut short left them its own.
void check_staged_folders(MoveFolders& folders, const std::vector<MoveChange>& changes) {
  // With no writes folder there are no staged texts to move, so nothing needs checking.
  Subfolders* writes = folders.staging(kMoveWritesName);
  if (!writes) return;
  std::set<std::string_view> checked;
  for (const MoveChange& change : changes) {
    // A deletion moves no text out of the writes folder.
    if (!change.after) continue;
    const std::string_view folder = split_tree_path(change.path).first;
    if (!checked.insert(folder).second) continue;
    Directory* dir = writes->find(folder);
    // A folder missing from writes, or one this user may change, is no obstacle.
    if (!dir || dir->may_change()) continue;
    const platform::FileInfo info = dir->info();
    const std::string owner = platform::user_name(info.owner);
    throw OthersMove(fmt::format(
        "{} belongs to {} (mode {:04o}), and this user may not move the texts it holds into the working files: the "
        "move it was staged for is finished by its own user; run the same command as {}",
        dir->path().string(), owner, info.mode, owner));
  }
}

MoveFolders::MoveFolders(platform::FileSystem& files, const fs::path& root)
    : files_(files),
      root_(root),
      top_(open_root(files, root)),
      quillmesh_(make_quillmesh(*top_)),
      working_(*top_, false) {}

Subfolders& MoveFolders::make_staging(std::string_view name) {
  // The held handle is dropped before the folder is removed and made again, so a later staging
  // call returns the new folder, not the removed one.
  if (auto held = staging_.find(name); held != staging_.end()) staging_.erase(held);
  remove_entry(*quillmesh_, name);
  DirectoryHandle made = named_create_directory(*quillmesh_, name, true);
  auto folders = std::make_unique<Subfolders>(*made, true);
  return *staging_.insert_or_assign(std::string(name), std::pair(std::move(made), std::move(folders)))
              .first->second.second;
}

// A folder already held is returned as is; a missing one gives null and is not remembered, so a
// later call looks again.
Subfolders* MoveFolders::staging(std::string_view name) {
  if (auto held = staging_.find(name); held != staging_.end()) return held->second.second.get();
  DirectoryHandle found = quillmesh_->open_directory(name, true);
  if (!found) return nullptr;
  auto folders = std::make_unique<Subfolders>(*found, true);
  return staging_.emplace(std::string(name), std::pair(std::move(found), std::move(folders)))
      .first->second.second.get();
}

void guard_changes(platform::FileSystem& files, const fs::path& root, const std::vector<MoveChange>& changes) {
  std::set<fs::path> checked;
  for (const MoveChange& change : changes) {
    const fs::path target = tree_file_path(root, change.path);
    // Each parent folder is checked for links only once, however many changes it holds.
    if (checked.insert(target.parent_path()).second) platform::check_no_symlinks(files, root, target.parent_path());
    if (files.stat(target, false).type == FileType::Symlink) {
      throw core::Error(fmt::format("{} is a symbolic link", target.string()));
    }
  }
}

// Unlike guard_changes, this names the changed paths reached through a link instead of failing on
// the first one.
std::vector<std::string> linked_changes(platform::FileSystem& files, const fs::path& root,
                                        const std::vector<MoveChange>& changes) {
  // Each directory of the tree looked at once: whether it is a link.
  std::map<fs::path, bool> is_link;
  auto linked_at = [&](const fs::path& path) {
    // A new entry starts false and is filled by one stat, so each directory is looked at once.
    auto [known, added] = is_link.emplace(path, false);
    if (added) known->second = files.stat(path, false).type == FileType::Symlink;
    return known->second;
  };
  std::vector<std::string> linked;
  for (const MoveChange& change : changes) {
    fs::path at = root;
    bool through_link = false;
    // Checks only the folders of the path, stopping at the first link; the file itself is checked
    // after the loop.
    for (std::size_t start = 0; !through_link;) {
      const std::size_t slash = change.path.find('/', start);
      if (slash == std::string::npos) break;
      at /= change.path.substr(start, slash - start);
      through_link = linked_at(at);
      start = slash + 1;
    }
    if (through_link || files.stat(tree_file_path(root, change.path), false).type == FileType::Symlink) {
      linked.push_back(change.path);
    }
  }
  return linked;
}

void guard_staging(platform::FileSystem& files, const fs::path& root) {
  // Checks the texts staged for the move, the base's staged writes and the next snapshot's folder
  // for links below the root.
  for (const fs::path& dir : {move_writes_dir(root), base_writes_dir(root), quillmesh_dir(root) / kNextSnapshotName}) {
    platform::check_no_symlinks(files, root, dir);
  }
}

}  // namespace qm::working_copy
