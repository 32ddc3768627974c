#pragma once
// The working copy on disk: a directory tree of spec files with a hidden
// `.quillmesh` directory at its root that holds the base record
// (`base.json`, the server revision the tree was taken from and the change
// set it was last submitted as) and the base snapshot (`base/`, the exact
// files of that revision).
//
//   <root>/layers/web.toml             a working file, edited by the user
//   <root>/.quillmesh/base.json        {"revision": 12, "change_set": {...}}
//   <root>/.quillmesh/base/layers/web.toml
//
// Every command that reads or writes a working copy goes through this
// header and spec_tree.h: the working-copy commands, the journey commands
// that find it, the imports that write into it. Everything here works on
// the file system it is given and knows nothing of the command line or the
// server. Writes and removals never leave the working copy: no existing
// component between the root and the file (`.quillmesh` and `base`
// included) may be a symbolic link, or the operation fails with
// "{component} is a symbolic link" before anything changes. Nor is a found
// working copy read through a linked `.quillmesh`, `base` or record.
//
// The record and the snapshot are replaced together (base_snapshot.h), so
// that an interrupted run leaves one base or the other; between two
// replacements `.quillmesh` may hold a staged snapshot beside `base/`.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base_info.h"
#include "platform/files.h"

namespace qm::working_copy {

// A found working copy: its root exactly as the upward walk reached it
// (the start directory or one of its lexical parents), and its base record.
struct WorkingCopy {
  std::filesystem::path root;
  core::BaseInfo base;
  // The record was read through a symbolic link: the reading commands go
  // by it, the writing ones refuse (refuse_linked_record).
  bool record_linked = false;
};

// The largest base.json that is read: the record is a few lines.
inline constexpr std::size_t kMaxBaseRecordBytes = std::size_t{1024} * 1024;

// `<root>/.quillmesh`, `<root>/.quillmesh/base.json`, `<root>/.quillmesh/base`.
std::filesystem::path quillmesh_dir(const std::filesystem::path& root);
std::filesystem::path base_record_path(const std::filesystem::path& root);
std::filesystem::path base_snapshot_dir(const std::filesystem::path& root);

// Walks up from `start` (dropping one component at a time) to the first
// directory whose `.quillmesh/base.json` is a regular file (links followed)
// and reads that record. Nothing when no directory on the way has one. The
// record is read through the folders held open (copy_folders.h): the
// root at the walk's path, then `.quillmesh` in it (never a link nor a
// mount) and the record there. A record that is a symbolic link is read
// through it and marks the copy `record_linked`. A working copy whose
// `.quillmesh` or `.quillmesh/base` is a symbolic link (one swapped in
// after the walk looked too) fails with "{component} is a symbolic link"
// before the record is read. An unreadable record fails with the system's
// error under "reading {path}" (with the owner and the fix when it is
// another user's: refuse_others_file); so does one that does not read as
// a base record, with the reader's message. The walk never goes past a
// broken record. A change set recorded with an empty id counts as none.
std::optional<WorkingCopy> find_working_copy(platform::FileSystem& files, const std::filesystem::path& start);

// Fails with "{record} is a symbolic link" when the copy's record was read
// through a link: a command that writes the record, or sends what it
// names, never goes by one (a link swapped in while it was read included).
void refuse_linked_record(const WorkingCopy& working_copy);

// What the upward walk of find_working_copy passed over: the first
// `.quillmesh/base.json` on the way that is there but is no regular file
// (links followed), as "{path} is not a base record: it is a directory"
// or "…: it is not a regular file". Nothing when there is none.
std::optional<std::string> passed_over_base_record(platform::FileSystem& files, const std::filesystem::path& start);

// Writes `.quillmesh/base.json` from the base (creating `.quillmesh`): the
// record's pretty text and a line feed, written to a temporary file and
// renamed over the old record, so that a crash never leaves half of one.
// What an interrupted replacement of the base left is settled first
// (settle_base). The revision must be that of the snapshot: a new revision
// comes with its snapshot through replace_base.
void save_base_info(platform::FileSystem& files, const WorkingCopy& working_copy);

// What save_base_info needs, had beforehand, for a command that records
// what it makes elsewhere (a change set on the server) and must not make
// what it cannot record: what an interrupted replacement left settled, and
// `.quillmesh` shown to take and let go a new file beside the record.
// Fails as the write would ("writing {record}: …"), changing nothing.
void prepare_base_save(platform::FileSystem& files, const std::filesystem::path& root);

// A folder made with its missing parents, and the one flush of a move,
// each failure naming what it was doing: the system's text alone
// ("Operation not permitted (os error 1)") would not say which of the many
// files and folders failed. "creating {dir}: …", "flushing the working
// copy {root} to disk: …".
void named_create_directories(platform::FileSystem& files, const std::filesystem::path& dir);
void flush_working_copy(platform::Directory& quillmesh, const std::filesystem::path& root);

// A path typed on the command line as a tree path: the path joined to the
// current directory (an absolute one stands alone), both it and the root
// normalised lexically, the root stripped component by component and the
// rest joined with "/". The root itself gives "". A path outside the root
// fails with "{typed} is outside the working copy {root}".
std::string working_copy_path(const WorkingCopy& working_copy, const std::filesystem::path& current_dir,
                              std::string_view typed);

// The path with "." dropped and each ".." removing the component before it
// (nothing when none is left); never consults the file system.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// `file` relative to `root` (the whole of `file` when `root` is not a
// prefix), its components as text joined with "/".
std::string relative_slash_path(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace qm::working_copy
