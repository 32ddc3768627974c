/*
 * Reads spec trees (the ".toml" files whose tree paths pass the spec path rule) from a directory
 * into ordered maps, compares two trees, and writes or removes single files of a working copy.
 * role_of classifies each listed entry and is shared by two walks: the recursive walk_held and the
 * stack-based for_each_tree_file, which keeps only the directories on the path down open. The
 * readers build a SpecTree by visiting files and reading each one through its held directory with
 * read_tree_file. The writers validate the tree path first and then go through Subfolders opened
 * from the root, and diff_trees turns a base and a working tree into the Overlay that
 * files_to_json serialises.
 */
#include "working_copy/spec_tree.h"

#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"
#include "spec/loader.h"
#include "spec/spec_text.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_folders.h"
#include "working_copy/copy_lock.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Access;
using platform::FileType;

namespace {

constexpr std::string_view kTomlSuffix = ".toml";

bool is_tree_file_name(std::string_view name) {
  // The literal 5 is the length of ".toml", and the size check keeps substr from being asked for a
  // start before the name. The test is case-sensitive, so "a.TOML" is not a tree file.
  return name.size() >= 5 && name.substr(name.size() - kTomlSuffix.size()) == kTomlSuffix;
}

// What an entry of a listed directory is to the tree below it.
enum class EntryRole : std::uint8_t { None, Folder, File, Link, Special };

// The checks run in order: a hidden or non-UTF-8 name is None before its type is looked at, so a
// hidden link or FIFO is never refused even under LinksInTree::Refuse. A regular ".toml" file is a
// File only when its whole tree path (prefix plus name) passes the spec path rule; an over-long
// path, for example, is left out silently.
EntryRole role_of(const platform::DirEntry& entry, const std::string& prefix) {
  // Hidden names (.quillmesh, .git, editor files) and names that are not
  // text are never part of a tree: a tree path must name its file.
  if (entry.name.empty() || entry.name.front() == '.' || !core::is_valid_utf8(entry.name)) return EntryRole::None;
  if (entry.type == FileType::Directory) return EntryRole::Folder;
  // Links are skipped wherever they point, and so is anything that is not
  // a regular file (a FIFO named x.toml would block the read forever); a
  // snapshot refuses both (LinksInTree).
  if (entry.type == FileType::Symlink) return EntryRole::Link;
  if (entry.type != FileType::Regular) return EntryRole::Special;
  if (!is_tree_file_name(entry.name)) return EntryRole::None;
  return spec::is_valid_spec_path(prefix + entry.name) ? EntryRole::File : EntryRole::None;
}

// A name of a snapshot that is no regular file nor folder: a link, or a
// FIFO, socket or device, which would leave a file out of the base.
[[noreturn]] void refuse_in_snapshot(EntryRole role, const fs::path& path) {
  if (role == EntryRole::Link) throw platform::LinkInTheWay(path);
  throw core::Error(fmt::format("{} is not a regular file", path.string()));
}

// Depth-first in listing order: each folder is walked as it is met, and recursion goes as deep as
// the tree does. A folder that open_directory reports as gone (a null handle) is passed over.
void walk_held(platform::Directory& dir, const std::string& prefix, LinksInTree links,
               const HeldTreeFileVisitor& visit) {
  const std::vector<platform::DirEntry> entries =
      core::with_context(fmt::format("reading {}", dir.path().string()), [&] { return dir.list(); });
  for (const platform::DirEntry& entry : entries) {
    const EntryRole role = role_of(entry, prefix);
    if (role == EntryRole::File) {
      visit(prefix + entry.name, dir, entry.name);
    } else if (links == LinksInTree::Refuse && (role == EntryRole::Link || role == EntryRole::Special)) {
      refuse_in_snapshot(role, dir.path_of(entry.name));
    } else if (role == EntryRole::Folder) {
      std::unique_ptr<platform::Directory> below =
          core::with_context(fmt::format("reading {}", dir.path_of(entry.name).string()),
                             [&] { return dir.open_directory(entry.name, true); });
      if (below) walk_held(*below, prefix + entry.name + "/", links, visit);
    }
  }
}

}  // namespace

fs::path tree_file_path(const fs::path& root, std::string_view tree_path) {
  // The path is validated before it is joined, so a path such as "../x.toml" or "/etc/x.toml"
  // never becomes a file path below the root.
  if (!spec::is_valid_spec_path(tree_path)) {
    throw core::Error(fmt::format("{} is not a valid spec path", core::quoted_form(tree_path)));
  }
  return root / fs::path(std::string(tree_path));
}

void for_each_tree_file(platform::FileSystem& files, const fs::path& dir, bool with_info, const TreeFileVisitor& visit,
                        const TreeDirVisitor& visit_dir) {
  // A missing root, or one that is not a directory, yields no visits at all, which is why
  // read_spec_tree gives the empty tree there.
  if (files.stat(dir, true).type != FileType::Directory) return;
  const DirectoryHandle top =
      core::with_context(fmt::format("reading {}", dir.string()), [&] { return files.open_directory(dir); });
  if (!top) return;
  check_held_root(files, dir, *top);
  // Working files are walked with PassOver: a link among them is skipped, so the file behind it
  // reads as deleted.
  for_each_tree_file(files, *top, with_info, LinksInTree::PassOver, visit, visit_dir);
}

void for_each_tree_file(platform::FileSystem& files, platform::Directory& top_dir, bool with_info, LinksInTree links,
                        const TreeFileVisitor& visit, const TreeDirVisitor& visit_dir) {
  // The caller holds the top: shared here without being owned.
  const std::shared_ptr<platform::Directory> top(std::shared_ptr<platform::Directory>(), &top_dir);
  // Directories still to visit: the held directory above each (which
  // stays open while any of its own wait), its name there and the tree
  // path prefix of its files. Only the directories on the way down to the
  // one visited are open at a time.
  struct Pending {
    std::shared_ptr<platform::Directory> above;
    std::string name;
    std::string prefix;
  };
  // The seed entry has no directory above it, which stands for the top itself, with the empty
  // prefix.
  std::vector<Pending> stack{{nullptr, "", ""}};
  std::vector<platform::DirEntryInfo> entries;
  while (!stack.empty()) {
    // The stack is LIFO: a directory's files are visited before any of its subfolders, and sibling
    // folders are walked in the reverse of listing order. Result order does not matter to the
    // readers, since SpecTree is sorted.
    Pending next = std::move(stack.back());
    stack.pop_back();
    std::shared_ptr<platform::Directory> current = top;
    if (next.above) {
      try {
        current = next.above->open_directory(next.name, false);
      } catch (const core::Error& error) {
        // refuse_others_file gets the chance to throw its own error for a directory of another
        // user's; when it returns, the original error is rethrown unchanged.
        refuse_others_file(files, next.above->path_of(next.name), error);
        throw;
      }
      // Gone since its directory was listed: nothing of it to read.
      if (!current) continue;
    }
    // Dropping the reference to the parent here lets it close as soon as its last pending child
    // has been opened.
    next.above.reset();
    const std::string& prefix = next.prefix;
    if (visit_dir) visit_dir(prefix, *current);
    try {
      core::with_context(fmt::format("reading {}", current->path().string()), [&] {
        if (with_info) {
          entries = current->list_info();
        } else {
          // `entries` is reused across directories: list_info replaces it whole, but the plain
          // listing appends, so the old entries must be cleared first.
          entries.clear();
          for (platform::DirEntry& entry : current->list()) entries.push_back({std::move(entry), {}});
        }
      });
    } catch (const core::Error& error) {
      refuse_others_file(files, current->path(), error);
      throw;
    }
    for (platform::DirEntryInfo& item : entries) {
      const platform::DirEntry& entry = item.entry;
      const EntryRole role = role_of(entry, prefix);
      if (role == EntryRole::Folder) {
        // Pushing `current` keeps this directory open until the subfolder is opened from it. The
        // subfolder is opened without following a link, so a folder swapped for a link fails the
        // walk.
        stack.push_back({current, entry.name, prefix + entry.name + "/"});
        continue;
      }
      if (links == LinksInTree::Refuse && (role == EntryRole::Link || role == EntryRole::Special)) {
        refuse_in_snapshot(role, current->path_of(entry.name));
      }
      if (role != EntryRole::File) continue;
      // The TreeFile refers to `next.prefix`, `*current` and a name inside `entries`, all of which
      // change on the next iteration. A visitor must therefore use the file during the call and
      // keep nothing but copies.
      TreeFile file{prefix + entry.name, prefix, *current, entry.name, std::nullopt};
      // Metadata that does not describe a regular file is not this file's.
      if (item.info && item.info->type == FileType::Regular) file.info = item.info;
      visit(file);
    }
  }
}

void for_each_tree_file(platform::Directory& dir, LinksInTree links, const HeldTreeFileVisitor& visit) {
  walk_held(dir, "", links, visit);
}

// A read that finds nothing (the file went away after the listing) becomes ENOENT. Both that and
// the UTF-8 failure carry the "reading {file}" context, as in "reading /w/layers/bad.toml: stream
// did not contain valid UTF-8".
std::string read_tree_file(platform::FileSystem& files, platform::Directory& dir, std::string_view name) {
  const fs::path file = dir.path_of(name);
  try {
    return core::with_context(fmt::format("reading {}", file.string()), [&] {
      // At most kMaxTreeFileBytes are read.
      std::optional<std::string> text = dir.read_file(name, kMaxTreeFileBytes);
      if (!text) throw platform::OsError(ENOENT);
      if (!core::is_valid_utf8(*text)) throw core::Error("stream did not contain valid UTF-8");
      return std::move(*text);
    });
  } catch (const core::Error& error) {
    refuse_others_file(files, file, error);
    throw;
  }
}

std::string read_tree_file(platform::FileSystem& files, const TreeFile& file) {
  return read_tree_file(files, file.dir, file.name);
}

SpecTree read_spec_tree(platform::FileSystem& files, const fs::path& dir) {
  SpecTree tree;
  for_each_tree_file(files, dir, false,
                     [&](TreeFile& file) { tree.emplace(std::move(file.path), read_tree_file(files, file)); });
  return tree;
}

SpecTree read_snapshot_tree(platform::FileSystem& files, platform::Directory& top) {
  SpecTree tree;
  // A snapshot is walked with Refuse: a link or special file in it throws rather than leave a file
  // out of the base.
  for_each_tree_file(files, top, false, LinksInTree::Refuse,
                     [&](TreeFile& file) { tree.emplace(std::move(file.path), read_tree_file(files, file)); });
  return tree;
}

SpecTree read_working_tree(platform::FileSystem& files, const fs::path& root) { return read_spec_tree(files, root); }

SpecTree read_base_tree(platform::FileSystem& files, const WorkingCopy& working_copy) {
  const fs::path dir = snapshot_dir(files, working_copy);
  // Every component between the root and the snapshot directory is checked, and the snapshot is
  // then opened without following links. When it cannot be opened (open_quillmesh_folder gives
  // null), the base is the empty tree, so every working file counts as added.
  platform::check_no_symlinks(files, working_copy.root, dir);
  const DirectoryHandle snapshot = open_quillmesh_folder(files, working_copy.root, dir.filename().string());
  return snapshot ? read_snapshot_tree(files, *snapshot) : SpecTree();
}

void write_file_below(Subfolders& folders, std::string_view path, std::string_view text) {
  const std::pair<std::string_view, std::string_view> parts = split_tree_path(path);
  const std::string_view name = parts.second;
  // Subfolders::make creates the missing folders on the way and holds them open; a link on the way
  // fails there.
  platform::Directory& dir = folders.make(parts.first);
  const fs::path target = dir.path_of(name);
  // Without this check, a link at the file's own name could be written through to a file outside
  // the tree.
  if (dir.stat(name).type == FileType::Symlink)
    throw core::Error(fmt::format("{} is a symbolic link", target.string()));
  core::with_context(fmt::format("writing {}", target.string()), [&] { dir.write_file(name, text, Access::Shared); });
}

void remove_file_below(Subfolders& folders, std::string_view path) {
  const std::pair<std::string_view, std::string_view> parts = split_tree_path(path);
  std::string_view folder = parts.first;
  const std::string_view name = parts.second;
  // A folder that is not there means there is no file to remove, but pruning still runs, so
  // parents left empty by an interrupted removal still go.
  if (platform::Directory* dir = folders.find(folder)) {
    const platform::FileInfo info = dir->stat(name);
    if (info.type == FileType::Symlink) {
      throw core::Error(fmt::format("{} is a symbolic link", dir->path_of(name).string()));
    }
    if (info.type != FileType::Missing) {
      core::with_context(fmt::format("removing {}", dir->path_of(name).string()), [&] { dir->remove_file(name); });
    }
  }
  // Prune the directories that became empty, never the top nor above it.
  // One already gone (an interrupted removal pruned it) is passed over.
  while (!folder.empty()) {
    const std::pair<std::string_view, std::string_view> above = split_tree_path(folder);
    try {
      platform::Directory* here = folders.find(folder);
      if (here && !here->list().empty()) break;
      if (platform::Directory* up = folders.find(above.first); here && up) up->remove_empty_directory(above.second);
    } catch (const core::Error&) {
      break;
    }
    // One of the folders held is gone.
    folders.forget();
    folder = above.first;
  }
}

void write_file_in(platform::FileSystem& files, const fs::path& root, std::string_view path, std::string_view text) {
  // The root is created only when it is missing; an existing non-directory is left to open_root to
  // fail on.
  if (files.stat(root, true).type == FileType::Missing) named_create_directories(files, root);
  const DirectoryHandle top = open_root(files, root);
  Subfolders folders(*top, false);
  write_file_below(folders, path, text);
}

void write_tree_file(platform::FileSystem& files, const fs::path& root, std::string_view tree_path,
                     std::string_view text) {
  // Called only for its validation (the joined path is discarded), so an invalid path throws
  // before anything is created.
  tree_file_path(root, tree_path);
  write_file_in(files, root, tree_path, text);
}

void remove_tree_file(platform::FileSystem& files, const fs::path& root, std::string_view tree_path) {
  // Validation comes first here too, before the root is opened.
  tree_file_path(root, tree_path);
  const DirectoryHandle top = open_root(files, root);
  Subfolders folders(*top, false);
  remove_file_below(folders, tree_path);
}

void apply_file_change(platform::FileSystem& files, const fs::path& root, std::string_view tree_path,
                       const std::optional<std::string>& text) {
  if (text) {
    write_tree_file(files, root, tree_path, *text);
  } else {
    remove_tree_file(files, root, tree_path);
  }
}

void remove_write_temporaries(platform::FileSystem& files, const fs::path& root, const SpecTree& tree) {
  // The names of the tree's files, by directory: each directory is listed once.
  std::map<std::string_view, std::set<std::string_view>> names;
  for (const auto& file : tree) {
    // An invalid path in the tree throws before any directory is opened.
    tree_file_path(root, file.first);
    const std::pair<std::string_view, std::string_view> parts = split_tree_path(file.first);
    names[parts.first].insert(parts.second);
  }
  const DirectoryHandle top = open_root(files, root);
  Subfolders folders(*top, false);
  for (const auto& [folder, file_names] : names) {
    platform::Directory* dir = folders.find(folder);
    // A folder of the tree that does not exist holds no temporaries to remove.
    if (!dir) continue;
    for (const platform::DirEntry& entry : dir->list()) {
      // Only regular files are candidates, so a directory with a temporary's name stays.
      if (entry.type != FileType::Regular) continue;
      // ".{name}.tmp-{8 hex digits}": the name is what lies between.
      constexpr std::size_t kAround = 1 + std::string_view(".tmp-").size() + 8;
      // A name of exactly 14 characters would leave an empty file name, so it is passed over.
      if (entry.name.size() <= kAround) continue;
      const std::string name = entry.name.substr(1, entry.name.size() - kAround);
      // The candidate name must be a file of the tree in this same directory, and
      // is_write_temporary has the final word on the exact form.
      if (!file_names.count(name) || !platform::is_write_temporary(entry.name, name)) continue;
      core::with_context(fmt::format("removing {}", dir->path_of(entry.name).string()),
                         [&] { dir->remove_file(entry.name); });
    }
  }
}

// Each deletion is walked component by component from the root without following links, stopping
// at the first thing that is not a directory. A link found there (the file itself or a folder on
// its way) is recorded by its tree path: deleting "layers/a.toml" with "layers" a link records
// "layers". The set removes duplicates and keeps the result sorted.
std::vector<std::string> linked_deletions(platform::FileSystem& files, const fs::path& root, const Overlay& overlay) {
  std::set<std::string> links;
  for (const auto& [path, text] : overlay) {
    if (text) continue;
    fs::path current = root;
    std::string tree_path;
    for (const fs::path& part : fs::path(path)) {
      current /= part;
      tree_path += (tree_path.empty() ? "" : "/") + part.string();
      const FileType type = files.stat(current, false).type;
      if (type == FileType::Symlink) links.insert(tree_path);
      if (type != FileType::Directory) break;
    }
  }
  return {links.begin(), links.end()};
}

Overlay compute_overlay(platform::FileSystem& files, const WorkingCopy& working_copy) {
  SpecTree base = read_base_tree(files, working_copy);
  SpecTree working = read_working_tree(files, working_copy.root);
  return diff_trees(base, working);
}

Overlay diff_trees(const SpecTree& base, const SpecTree& working) {
  Overlay overlay;
  for (const auto& [path, text] : working) {
    auto found = base.find(path);
    // A working file that is new, or whose content differs from the base by same_spec_content,
    // goes into the overlay with its text.
    if (found == base.end() || !same_spec_content(path, text, found->second)) overlay.emplace(path, text);
  }
  for (const auto& [path, text] : base) {
    // Files of the base that are missing from the working tree are deletions, with no text.
    if (!working.count(path)) overlay.emplace(path, std::nullopt);
  }
  return overlay;
}

bool same_spec_content(std::string_view path, std::string_view working, std::string_view base,
                       std::optional<std::size_t>* findings) {
  // Equal bytes return early, without loading the file, and leave `findings` untouched.
  if (working == base) return true;
  spec::SpecResult<std::string> canonical = spec::canonicalize_spec_file(path, working);
  if (findings) *findings = canonical.ok() ? 0 : canonical.diagnostics().size();
  // Only the working text is canonicalised. A working file that does not load always counts as
  // changed unless its bytes equalled the base, which was already handled above.
  return canonical.ok() && canonical.value() == base;
}

std::vector<core::Json> files_to_json(const Overlay& overlay) {
  std::vector<core::Json> changes;
  // One change per overlay entry, in the overlay's path order.
  changes.reserve(overlay.size());
  for (const auto& [path, text] : overlay) {
    core::Json change = core::Json::object();
    change["path"] = path;
    // A deletion is sent as JSON null, not as an empty string.
    change["content"] = text ? core::Json(*text) : core::Json(nullptr);
    changes.push_back(std::move(change));
  }
  return changes;
}

}  // namespace qm::working_copy
