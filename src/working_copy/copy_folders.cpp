#include "working_copy/copy_folders.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/user_name.h"
#include "working_copy/copy_lock.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Directory;
using platform::FileType;

namespace {

// Folders held by one Subfolders at most: a tree of more folders than
// that is walked again from the top, never past the descriptors a
// process may hold.
constexpr std::size_t kMostHeld = 256;

bool mode_in_the_way(const core::Error& error) {
  const auto* os = dynamic_cast<const platform::OsError*>(&error);
  return os && os->error_number() == EACCES;
}

// Runs `step` in `dir`; where the mode of `dir` keeps this user from it,
// a folder of its own is given its owner's rights and `step` runs again,
// and one of another user's fails with OthersFolder (`top` to be removed
// as that user).
template <typename Step>
decltype(auto) in_own_folder(Directory& dir, const fs::path& top, Step&& step) {
  try {
    return step();
  } catch (const core::Error& error) {
    if (!mode_in_the_way(error)) throw;
    try {
      dir.allow_owner();
    } catch (const core::Error&) {
      throw OthersFolder(error, dir.path(), dir.info().owner, [&](const std::string& owner) {
        return fmt::format("remove {} as {}, or run this command as {}", top.string(), owner, owner);
      });
    }
  }
  return step();
}

// Empties the held directory `dir` (below the entry `top` being removed).
void clear_directory(Directory& dir, const fs::path& top) {
  const std::vector<platform::DirEntry> entries = in_own_folder(dir, top, [&] { return dir.list(); });
  std::vector<std::string> files;
  for (const platform::DirEntry& entry : entries) {
    if (entry.type != FileType::Directory) {
      files.push_back(entry.name);
      continue;
    }
    DirectoryHandle below;
    try {
      below = dir.open_directory(entry.name, true);
    } catch (const core::Error& error) {
      if (!mode_in_the_way(error)) throw;
      // A folder of the run's own that it may not even open.
      in_own_folder(dir, top, [&] { dir.allow_owner_of(entry.name); });
      below = dir.open_directory(entry.name, true);
    }
    if (!below) continue;
    clear_directory(*below, top);
    in_own_folder(dir, top, [&] {
      core::with_context(fmt::format("removing {}", dir.path_of(entry.name).string()),
                         [&] { dir.remove_empty_directory(entry.name); });
    });
  }
  if (!files.empty()) in_own_folder(dir, top, [&] { dir.remove_files(files); });
}

}  // namespace

OthersFolder::OthersFolder(const core::Error& failure, const fs::path& folder, std::uint32_t owner,
                           const std::function<std::string(const std::string& owner)>& remedy)
    : core::Error(fmt::format("{}; {} belongs to {}: {}", failure.chain(), folder.string(), platform::user_name(owner),
                              remedy(platform::user_name(owner)))) {}

void refuse_others_file(platform::FileSystem& files, const fs::path& path, const core::Error& failure,
                        std::string_view doing) {
  const auto* os = dynamic_cast<const platform::OsError*>(&failure);
  if (!os || (os->error_number() != EACCES && os->error_number() != EPERM)) return;
  // The first one stat reaches is the one in the way: the folders above it
  // let this user look in.
  fs::path at = path;
  platform::FileInfo info;
  for (;; at = at.parent_path()) {
    try {
      info = files.stat(at, false);
      break;
    } catch (const core::Error&) {
      if (!at.has_relative_path()) return;
    }
  }
  const std::uint32_t runner = files.user_id();
  if (info.type == FileType::Missing || info.owner == runner) return;
  // The working copy it is in: the nearest folder above with a `.quillmesh`.
  std::optional<fs::path> copy;
  platform::FileInfo copy_info;
  for (fs::path above = at.parent_path();; above = above.parent_path()) {
    try {
      if (files.stat(above / ".quillmesh", false).type == FileType::Directory) {
        copy = above;
        copy_info = files.stat(above, false);
        break;
      }
    } catch (const core::Error&) {
      // Not a folder this user may look into: not the copy's root.
    }
    if (!above.has_relative_path()) break;
  }
  const std::string me = platform::user_name(runner);
  std::string fix;
  if (copy) {
    fix = fmt::format("chown -R {} {}", me, copy->string());
    if (copy_info.mode & 020) fix += fmt::format(" && chmod -R g+rwX {}", copy->string());
  } else {
    fix = fmt::format("chown {}{} {}", info.type == FileType::Directory ? "-R " : "", me, at.string());
  }
  throw OthersFile(fmt::format("{}{}{}; {} belongs to {}, mode {:04o}: ask root to run `{}`", doing,
                               doing.empty() ? "" : ": ", failure.chain(), at.string(), platform::user_name(info.owner),
                               info.mode, fix));
}

// So that no run stops half-way on a folder made read-only, it refuses
// first and says what would make it go. Only its owner (or root) may make
// a folder writable: one of another user's (what a run as root left) is
// theirs to change, or the command theirs to run.
core::Error not_writable(const fs::path& folder, const platform::FileInfo& info, std::uint32_t runner) {
  const std::string owner = platform::user_name(info.owner);
  std::string fix = "make it writable, then run this again";
  if (info.owner != runner) {
    fix = fmt::format("ask {} to make it writable, or run this command as {}",
                      info.owner == 0 ? owner : owner + " or root", owner);
  }
  return core::Error(
      fmt::format("{} is not writable (it belongs to {}, mode {:04o}), and this run changes files in it: {}",
                  folder.string(), owner, info.mode, fix));
}

DirectoryHandle open_root(platform::FileSystem& files, const fs::path& root) {
  DirectoryHandle held =
      core::with_context(fmt::format("reading {}", root.string()), [&] { return files.open_directory(root); });
  if (!held) throw core::Error(fmt::format("reading {}: {}", root.string(), core::os_error_text(ENOENT)));
  check_held_root(files, root, *held);
  return held;
}

DirectoryHandle open_quillmesh(Directory& root) { return root.open_directory(".quillmesh", true); }

DirectoryHandle make_quillmesh(Directory& root) { return named_create_directory(root, ".quillmesh", true); }

DirectoryHandle open_quillmesh(platform::FileSystem& files, const fs::path& root) {
  DirectoryHandle held = files.open_directory(root);
  if (!held) return nullptr;
  check_held_root(files, root, *held);
  return open_quillmesh(*held);
}

DirectoryHandle open_quillmesh_folder(platform::FileSystem& files, const fs::path& root, std::string_view name) {
  DirectoryHandle quillmesh = open_quillmesh(files, root);
  if (!quillmesh) return nullptr;
  return quillmesh->open_directory(name, true);
}

void remove_entry(Directory& dir, std::string_view name) {
  const fs::path top = dir.path_of(name);
  const platform::FileInfo info = dir.stat(name);
  if (info.type == FileType::Missing) return;
  if (info.type != FileType::Directory) {
    in_own_folder(dir, top, [&] {
      core::with_context(fmt::format("removing {}", top.string()), [&] { dir.remove_file(name); });
    });
    return;
  }
  DirectoryHandle held;
  try {
    held = dir.open_directory(name, true);
  } catch (const core::Error& error) {
    if (!mode_in_the_way(error)) throw;
    in_own_folder(dir, top, [&] { dir.allow_owner_of(name); });
    held = dir.open_directory(name, true);
  }
  if (held) remove_opened_directory(dir, name, *held);
}

void remove_opened_directory(Directory& dir, std::string_view name, Directory& held) {
  const fs::path top = dir.path_of(name);
  clear_directory(held, top);
  // Only the directory emptied here: another put at its name meanwhile
  // is left where it is.
  const platform::FileInfo now = dir.stat(name);
  const platform::FileInfo emptied = held.info();
  if (now.type != FileType::Directory || now.inode != emptied.inode || now.device != emptied.device) return;
  in_own_folder(dir, top, [&] {
    core::with_context(fmt::format("removing {}", top.string()), [&] {
      if (!dir.remove_empty_directory(name) && dir.stat(name).type != FileType::Missing) {
        throw core::Error(fmt::format("{} could not be removed", top.string()));
      }
    });
  });
}

DirectoryHandle named_create_directory(Directory& dir, std::string_view name, bool same_file_system) {
  const fs::path path = dir.path_of(name);
  // A link in the way is refused in the link guard's words.
  if (dir.stat(name).type == FileType::Symlink) throw core::Error(fmt::format("{} is a symbolic link", path.string()));
  return core::with_context(fmt::format("creating {}", path.string()),
                            [&] { return dir.create_directory(name, platform::Access::Shared, same_file_system); });
}

LinkSwappedIn::LinkSwappedIn(const fs::path& path)
    : core::Error(fmt::format("{} was a symbolic link while this run read it, and is none now: another process "
                              "changes it; run this again",
                              path.string())) {}

std::optional<std::string> read_own_file(Directory& dir, std::string_view name, std::size_t limit) {
  try {
    return dir.read_file(name, limit);
  } catch (const platform::OsError& error) {
    // The read opens the name without following a link: one there fails it so.
    if (error.error_number() != ELOOP) throw;
    if (dir.stat(name).type == FileType::Symlink) throw platform::LinkInTheWay(dir.path_of(name));
    throw LinkSwappedIn(dir.path_of(name));
  }
}

Directory* Subfolders::find(std::string_view relative) { return walk(relative, false); }

Directory& Subfolders::make(std::string_view relative) { return *walk(relative, true); }

Directory* Subfolders::walk(std::string_view relative, bool create) {
  if (relative.empty()) return &top_;
  if (auto known = held_.find(relative); known != held_.end()) return known->second.get();
  if (held_.size() >= kMostHeld) held_.clear();
  Directory* current = &top_;
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string_view prefix = relative.substr(0, slash);
    const std::string_view name = relative.substr(start, slash - start);
    auto known = held_.find(prefix);
    if (known == held_.end()) {
      DirectoryHandle opened = create ? named_create_directory(*current, name, same_file_system_)
                                      : current->open_directory(name, same_file_system_);
      if (!opened) return nullptr;
      known = held_.emplace(std::string(prefix), std::move(opened)).first;
    }
    current = known->second.get();
    start = slash + 1;
  }
  return current;
}

std::pair<std::string_view, std::string_view> split_tree_path(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace qm::working_copy
