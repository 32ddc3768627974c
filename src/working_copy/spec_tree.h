#pragma once
// Spec trees of a working copy: reading the working files and the base
// snapshot into memory, the local changes between them, and the writers
// that put files into the working copy.
//
// A tree holds the files whose names end in ".toml" and whose path relative
// to the tree's root passes the spec path rule; names beginning with ".",
// links, and anything that is not a regular file are left alone, so that
// `.quillmesh`, `.git` and editor files never take part. Every writer runs
// the link guard first (see working_copy.h) and writes files whole (a
// temporary file renamed over the old one).
//
// Errors carry the context "reading {path}" or "writing {path}" where the
// file is named; creating a parent directory or removing a file fails with
// the system's error alone.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "platform/files.h"
#include "working_copy/copy_folders.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

// Path ("/"-separated, relative) to the file's whole text, in byte order.
using SpecTree = std::map<std::string, std::string>;
// Path to the whole new text, or nothing for a deleted file; unchanged
// files have no entry.
using Overlay = std::map<std::string, std::optional<std::string>>;

// The largest working or snapshot file that is read (a spec file loads
// only up to 1 MiB; a larger one is still part of the tree).
inline constexpr std::size_t kMaxTreeFileBytes = std::size_t{64} * 1024 * 1024;

// What a walk does with a symbolic link among the names of a tree: the
// working files pass over one (it counts as deleted); a snapshot, which
// only the program writes, holds none, so one there stops the walk
// ("{path} is a symbolic link") rather than leave its files out.
enum class LinksInTree : std::uint8_t { PassOver, Refuse };

// A file of a tree as the walk below finds it.
struct TreeFile {
  std::string path;           // its tree path
  const std::string& prefix;  // the tree path of its directory: "" or ending in "/"
  platform::Directory& dir;   // its directory, held
  std::string_view name;      // in `dir`
  // What its directory's listing told of it, when asked for and known.
  std::optional<platform::FileInfo> info;

  std::filesystem::path file() const { return dir.path_of(name); }
};
// Calls `visit` with each file of the tree below `dir` (none when `dir` is
// not a directory), directory by directory, and `visit_dir` (when given)
// with the prefix and each directory before it is listed; with
// `with_info`, files are listed with their metadata (list_info). `dir` is
// the caller's path (links on the way followed); each directory below is
// opened from the one above it without following a link, so a folder
// swapped for a link while the walk goes on fails the walk ("{path} is a
// symbolic link") rather than lead it elsewhere.
using TreeFileVisitor = std::function<void(TreeFile& file)>;
using TreeDirVisitor = std::function<void(const std::string& prefix, platform::Directory& dir)>;
void for_each_tree_file(platform::FileSystem& files, const std::filesystem::path& dir, bool with_info,
                        const TreeFileVisitor& visit, const TreeDirVisitor& visit_dir = nullptr);
// The same walk below the held directory `top`.
void for_each_tree_file(platform::FileSystem& files, platform::Directory& top, bool with_info, LinksInTree links,
                        const TreeFileVisitor& visit, const TreeDirVisitor& visit_dir = nullptr);
// The same walk through a held directory (copy_folders.h): each folder
// below opened without following a link, none on another file system;
// `visit` gets each file's tree path, its folder and its name there.
using HeldTreeFileVisitor =
    std::function<void(const std::string& path, platform::Directory& dir, std::string_view name)>;
void for_each_tree_file(platform::Directory& dir, LinksInTree links, const HeldTreeFileVisitor& visit);
// The text of one file of a tree, read from its held directory without
// following a link; one that is not UTF-8 fails ("reading {file}: stream
// did not contain valid UTF-8"), one of another user's that this user may
// not read names its owner and the fix (refuse_others_file).
std::string read_tree_file(platform::FileSystem& files, const TreeFile& file);
std::string read_tree_file(platform::FileSystem& files, platform::Directory& dir, std::string_view name);

// The tree below `dir`; the empty tree when `dir` is not a directory. A
// `.toml` file that is not UTF-8 fails the whole read.
SpecTree read_spec_tree(platform::FileSystem& files, const std::filesystem::path& dir);
// A snapshot (or a staged one) below the held `top`, links refused.
SpecTree read_snapshot_tree(platform::FileSystem& files, platform::Directory& top);
SpecTree read_working_tree(platform::FileSystem& files, const std::filesystem::path& root);
// The snapshot of the working copy's base (base_snapshot.h says which
// directory holds it), never read through a link: `.quillmesh` and the
// snapshot are opened from the root without following one.
SpecTree read_base_tree(platform::FileSystem& files, const WorkingCopy& working_copy);

// `root` joined with a tree path, which must pass the spec path rule: else
// "{path} is not a valid spec path" (the path in its quoted form).
std::filesystem::path tree_file_path(const std::filesystem::path& root, std::string_view tree_path);

// Writes one file below the held folder `folders` stands for, at the "/"-
// joined relative path (its folders made): the file replaced at once
// (write_file), through folders opened without following a link ("{path}
// is a symbolic link" for one on the way, or at the file).
void write_file_below(Subfolders& folders, std::string_view path, std::string_view text);
// Removes one file below it (nothing there is fine; a link there fails),
// then the folders this left empty, never the held one.
void remove_file_below(Subfolders& folders, std::string_view path);

// write_file_below from the root `root` (made when missing), held for the
// write.
void write_file_in(platform::FileSystem& files, const std::filesystem::path& root, std::string_view path,
                   std::string_view text);

// Writes one file of the tree below `root` (parents created) as
// write_file_below does. The path must pass the spec path rule.
void write_tree_file(platform::FileSystem& files, const std::filesystem::path& root, std::string_view tree_path,
                     std::string_view text);
// Deletes one file when it exists, then removes the directories that this
// left empty, up to but never including `root` (passing over one that is
// already gone, as an interrupted removal leaves it).
void remove_tree_file(platform::FileSystem& files, const std::filesystem::path& root, std::string_view tree_path);
// write_tree_file with a text, remove_tree_file without.
void apply_file_change(platform::FileSystem& files, const std::filesystem::path& root, std::string_view tree_path,
                       const std::optional<std::string>& text);
// Removes the temporary files that a write of a file of the tree below
// `root` left when its run was killed (platform::is_write_temporary), in
// the directories of those files; nothing else is touched.
void remove_write_temporaries(platform::FileSystem& files, const std::filesystem::path& root, const SpecTree& tree);

// The paths through which deletions of `overlay` are symbolic links below
// `root`: the deleted file itself, or a directory on its way, which the
// tree readers pass over; each link once, by its tree path, in path order.
std::vector<std::string> linked_deletions(platform::FileSystem& files, const std::filesystem::path& root,
                                          const Overlay& overlay);

// The changes of the working files against the base snapshot.
Overlay compute_overlay(platform::FileSystem& files, const WorkingCopy& working_copy);
// Added and modified files of `working` with their text, deleted ones of
// `base` without; a file counts as unchanged by same_spec_content.
Overlay diff_trees(const SpecTree& base, const SpecTree& working);
// Equal bytes, or the working text loads as a spec file and its canonical
// text equals the base text (the base is never canonicalised). When the
// working text had to be loaded, `findings` (when given) receives the
// number of its findings: 0 when it loads.
bool same_spec_content(std::string_view path, std::string_view working, std::string_view base,
                       std::optional<std::size_t>* findings = nullptr);

// The overlay as the "changes" of a request: {"path": ..., "content": text
// or null}, in path order.
std::vector<core::Json> files_to_json(const Overlay& overlay);

}  // namespace qm::working_copy
