#pragma once
// The folders of a working copy, held open while a run changes them.
//
// Others may change `.quillmesh` while a run works in it: another process
// of the user's, or a co-user of a copy shared by a group. A folder reached
// again by its path at each step could by then be a link to a folder
// outside the copy, or another file system mounted there, and the run
// would write, rename or remove there. So the run reaches everything it
// changes under `.quillmesh` through directory handles
// (platform::Directory): each opened once, without following a link and
// without entering another file system, and held while the run works
// there. A link or a mount put in its way makes the run refuse; one put
// at a folder it holds changes nothing of what it does.
//
// Clearing a folder that the program made clears it even when its own
// mode is in the way (a `chmod -R a-w .quillmesh/base`): the run may give
// a folder it owns back the owner's rights. A folder of another user's
// that it may not change (what `sudo quillctl rebase` left) stops the
// clearing with a line that names the folder, its owner and what to do
// (OthersFolder).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "platform/files.h"

namespace qm::working_copy {

using DirectoryHandle = std::unique_ptr<platform::Directory>;

// The working copy's root, held open: the path is the user's, links on
// the way followed. Fails when nothing is there, and when the run holds
// the copy at that path and the folder there is no longer the one it took
// (copy_lock.h, check_held_root).
DirectoryHandle open_root(platform::FileSystem& files, const std::filesystem::path& root);

// `.quillmesh` in the root: nothing when it is missing (open_quillmesh);
// made when it is missing (make_quillmesh). A link or a mount there fails.
DirectoryHandle open_quillmesh(platform::Directory& root);
DirectoryHandle make_quillmesh(platform::Directory& root);

// open_root and open_quillmesh: nothing when either is missing.
DirectoryHandle open_quillmesh(platform::FileSystem& files, const std::filesystem::path& root);
// The folder `name` of `.quillmesh` (a snapshot), reached as above and
// opened from it as open_quillmesh opens `.quillmesh`: nothing when it, or
// `.quillmesh`, is missing.
DirectoryHandle open_quillmesh_folder(platform::FileSystem& files, const std::filesystem::path& root,
                                      std::string_view name);

// A folder of another user's that a run may not change: what it was doing
// ("removing {path}: Permission denied (os error 13)"), then "; {folder}
// belongs to {owner}: " and what to do about it (`remedy` of the owner's
// name). No later run of this user can do it.
class OthersFolder : public core::Error {
 public:
  OthersFolder(const core::Error& failure, const std::filesystem::path& folder, std::uint32_t owner,
               const std::function<std::string(const std::string& owner)>& remedy);
};

// A file or folder of another user's that this user may not read or
// change by its mode (what a run of root's with umask 077 left):
// `failure` ("reading {path}: Permission denied (os error 13)"), then
// "; {path} belongs to root, mode 0600: ask root to run `chown -R qa1
// {copy}`". The `chown` gives this user the whole working copy the path
// is in, where one run of another user's leaves many files (the record,
// the snapshot, each working file it wrote), so that one fix lets every
// later command go; in a copy its group may change (mode g+w) it gives
// the group its rights too (`… && chmod -R g+rwX {copy}`), so that the
// other members keep theirs. Outside a working copy, the path itself.
class OthersFile : public core::Error {
 public:
  using core::Error::Error;
};

// Throws OthersFile when `failure` is the system's refusal of `path` (EACCES,
// EPERM) and `path`, or the nearest folder above it that stat reaches
// (one this user may not look into), is another user's; returns otherwise.
// `doing` ("reading {path}"), when given, goes before the failure's text.
void refuse_others_file(platform::FileSystem& files, const std::filesystem::path& path, const core::Error& failure,
                        std::string_view doing = {});

// A folder that this run changes files in and that this user may not
// change (platform::Directory::may_change): "{folder} is not writable (it
// belongs to qa1, mode 0555), and this run changes files in it: make it
// writable, then run this again"; of another user's, "… ask root to make
// it writable, or run this command as root".
core::Error not_writable(const std::filesystem::path& folder, const platform::FileInfo& info, std::uint32_t runner);

// Removes whatever stands at `name` in `dir`: a directory with everything
// below it, a file or a link (never what it points to); nothing there is
// fine. Directories below are entered through handles (no link followed,
// no mount entered). A folder of the run's own that its mode keeps it
// from clearing is given back its owner's rights; one of another user's
// fails with OthersFolder, saying to remove `dir/name` as that user.
void remove_entry(platform::Directory& dir, std::string_view name);

// remove_entry of the directory `name` in `dir` that `held` holds: what
// is below it removed through `held`, then `name` itself, but only while
// it still is that directory (another put there meanwhile stays).
void remove_opened_directory(platform::Directory& dir, std::string_view name, platform::Directory& held);

// The directory `dir/name` made unless it is there, and held; failures
// name it ("creating {path}: …").
DirectoryHandle named_create_directory(platform::Directory& dir, std::string_view name, bool same_file_system);

// A file that was a symbolic link while the run read it, and is none
// once it looks again: another process's doing, which no fix of the
// user's is for. "{path} was a symbolic link while this run read it, and
// is none now: another process changes it; run this again".
class LinkSwappedIn : public core::Error {
 public:
  explicit LinkSwappedIn(const std::filesystem::path& path);
};

// The file `name` of `dir` read whole (at most `limit` bytes), or nothing
// when it is missing. A symbolic link there is never followed, however
// late it was put there: it fails with platform::LinkInTheWay ("{path} is
// a symbolic link"), or LinkSwappedIn when it is gone again. Other
// failures are the reader's, left to the caller to name.
std::optional<std::string> read_own_file(platform::Directory& dir, std::string_view name, std::size_t limit);

// The folders below a held one, by their relative "/"-joined paths ("" is
// the held one itself), each opened or made once and then held. A link on
// the way fails with "{path} is a symbolic link" (the link guard's words);
// below `.quillmesh` (`same_file_system`) a mount point fails too.
class Subfolders {
 public:
  Subfolders(platform::Directory& top, bool same_file_system) : top_(top), same_file_system_(same_file_system) {}

  platform::Directory& top() { return top_; }
  // The folder at `relative`, or nothing when it (or one above it) is missing.
  platform::Directory* find(std::string_view relative);
  // The folder at `relative`, made with its missing parents ("creating {path}: …").
  platform::Directory& make(std::string_view relative);
  // Forgets the folders held: a removal may have taken some away.
  void forget() { held_.clear(); }

 private:
  platform::Directory* walk(std::string_view relative, bool create);

  platform::Directory& top_;
  bool same_file_system_;
  std::map<std::string, DirectoryHandle, std::less<>> held_;
};

// The folder part and the name of a tree path: "layers/a.toml" gives
// "layers" and "a.toml", "a.toml" gives "" and "a.toml".
std::pair<std::string_view, std::string_view> split_tree_path(std::string_view path);

}  // namespace qm::working_copy
