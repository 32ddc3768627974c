#pragma once
// The folders a move of a working copy works in, and what the move checks
// of them before it changes anything: that no link stands on the way of a
// file it changes, and that this user may change every folder it changes
// files in (move.h says how a move is carried out).
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/files.h"
#include "working_copy/copy_folders.h"
#include "working_copy/move_record.h"

namespace qm::working_copy {

// The folders a move works in, held from its staging to its commit
// (copy_folders.h): the root, `.quillmesh`, and the staging folders
// `writes/`, `base.writes/` and `base.next/` once they are made or found.
// What the move renames out of `writes/` and links into `base.next/`
// comes from and goes to the folders it made, whatever is put at their
// names meanwhile.
class MoveFolders {
 public:
  MoveFolders(platform::FileSystem& files, const std::filesystem::path& root);
  MoveFolders(const MoveFolders&) = delete;
  MoveFolders& operator=(const MoveFolders&) = delete;

  platform::FileSystem& files() { return files_; }
  const std::filesystem::path& root() const { return root_; }
  platform::Directory& quillmesh() { return *quillmesh_; }
  // The folders of the working files, below the root.
  Subfolders& working() { return working_; }
  // A staging folder (`writes/`, `base.writes/` or `base.next/`) made
  // afresh, or held as it is found; nothing when it is missing.
  Subfolders& make_staging(std::string_view name);
  Subfolders* staging(std::string_view name);

 private:
  platform::FileSystem& files_;
  std::filesystem::path root_;
  DirectoryHandle top_;
  DirectoryHandle quillmesh_;
  Subfolders working_;
  std::map<std::string, std::pair<DirectoryHandle, std::unique_ptr<Subfolders>>, std::less<>> staging_;
};
using HeldMove = std::unique_ptr<MoveFolders>;

// A move that another user began and left unfinished, whose staged texts
// this user may not move: only that user can finish it, which the message
// says (restage_move).
class OthersMove : public core::Error {
 public:
  using core::Error::Error;
};

// Fails, before a move changes anything, when a folder of the working
// copy that `changes` change files in (for a folder still to be made, the
// nearest one there) is one this user may not change: "{folder} is not
// writable (it belongs to {owner}, mode 0555), and this run changes files
// in it: make it writable, then run this again". A file in the way of a
// folder, or a link, is left to the write, which names it.
void check_working_folders(MoveFolders& folders, const std::vector<MoveChange>& changes);

// Fails with OthersMove when a folder of `writes/` that the texts of
// `changes` are renamed out of is one this user may not change: a move of
// another user's, cut short, left them that user's.
void check_staged_folders(MoveFolders& folders, const std::vector<MoveChange>& changes);

// The link guard (platform::check_no_symlinks) for the path of each change
// below `root`, each directory checked once: a move refuses a link on its
// way before it changes anything.
void guard_changes(platform::FileSystem& files, const std::filesystem::path& root,
                   const std::vector<MoveChange>& changes);

// The paths of `changes` whose working file, or a directory on its way,
// is a symbolic link (each directory looked at once), in path order. A
// move refuses links before it records anything, so for the run that
// finishes one these are the user's doing after the stop.
std::vector<std::string> linked_changes(platform::FileSystem& files, const std::filesystem::path& root,
                                        const std::vector<MoveChange>& changes);

// The link guard for the folders a move stages in (`writes/`,
// `base.writes/`, `base.next/`): the run that finishes a move reads and
// moves what they hold, which through a link would be another folder's.
void guard_staging(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace qm::working_copy
