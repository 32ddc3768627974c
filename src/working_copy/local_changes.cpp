#include "working_copy/local_changes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_folders.h"
#include "working_copy/file_cache.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

namespace {

// The directory of the snapshot that a prefix names.
fs::path snapshot_subdir(const fs::path& snapshot, const std::string& prefix) {
  return prefix.empty() ? snapshot : snapshot / std::string_view(prefix).substr(0, prefix.size() - 1);
}

// True when every directory of the cached snapshot still has its stamp: no
// file of the snapshot has been added, removed or renamed since.
bool snapshot_as_cached(platform::FileSystem& files, const fs::path& snapshot, const CachedTree& tree) {
  try {
    return std::all_of(tree.begin(), tree.end(), [&](const CachedTree::value_type& dir) {
      const platform::FileInfo info = files.stat(snapshot_subdir(snapshot, dir.first), false);
      return info.type == platform::FileType::Directory && stamp_of(info) == dir.second.stamp;
    });
  } catch (const core::Error&) {
    return false;
  }
}

// The snapshot's tree with every text, read as read_base_tree reads it;
// nothing when it is missing.
CachedTree read_snapshot(platform::FileSystem& files, platform::Directory* snapshot, SpecTree& texts) {
  CachedTree tree;
  if (!snapshot) return tree;
  for_each_tree_file(
      files, *snapshot, false, LinksInTree::Refuse,
      [&](TreeFile& file) {
        tree[file.prefix].files.push_back(CachedFile{std::string(file.name), std::nullopt});
        texts.emplace(std::move(file.path), read_tree_file(files, file));
      },
      [&](const std::string& prefix, platform::Directory& dir) {
        tree[prefix].stamp =
            stamp_of(core::with_context(fmt::format("reading {}", dir.path().string()), [&] { return dir.info(); }));
      });
  return tree;
}

// The text of the snapshot's file at a tree path, read through its held
// folders.
std::string read_snapshot_file(platform::FileSystem& files, Subfolders* snapshot, const fs::path& dir,
                               const std::string& path) {
  const std::pair<std::string_view, std::string_view> parts = split_tree_path(path);
  platform::Directory* folder = snapshot ? snapshot->find(parts.first) : nullptr;
  if (!folder) {
    throw core::Error(fmt::format("reading {}: {}", (dir / path).string(), core::os_error_text(ENOENT)));
  }
  return read_tree_file(files, *folder, parts.second);
}

}  // namespace

LocalChanges read_local_changes(platform::FileSystem& files, const WorkingCopy& working_copy) {
  const fs::path snapshot = snapshot_dir(files, working_copy);
  platform::check_no_symlinks(files, working_copy.root, snapshot);
  const DirectoryHandle held_snapshot = open_quillmesh_folder(files, working_copy.root, snapshot.filename().string());
  std::optional<Subfolders> snapshot_folders;
  if (held_snapshot) snapshot_folders.emplace(*held_snapshot, true);
  const std::string identity = base_identity(files, working_copy, snapshot);
  FileCache cache = read_file_cache(files, working_copy.root, identity);
  SeenTimes seen;
  if (cache.written) seen.see(cache.written->device, cache.written->modified_ns);

  // The snapshot's files: from the cache when it still describes them,
  // else listed and read whole now.
  SpecTree base_texts;
  const bool from_cache = cache.tree && snapshot_as_cached(files, snapshot, *cache.tree);
  CachedTree tree = from_cache ? std::move(*cache.tree) : read_snapshot(files, held_snapshot.get(), base_texts);
  auto base_text = [&](const std::string& path) -> const std::string& {
    auto known = base_texts.find(path);
    if (known != base_texts.end()) return known->second;
    const std::string text = read_snapshot_file(files, snapshot_folders ? &*snapshot_folders : nullptr, snapshot, path);
    return base_texts.emplace(path, text).first->second;
  };
  // An entry vouches for its working file when the stamps agree and the
  // cache was written later than the file was last modified.
  auto vouched = [&](const CachedFile& file, const std::optional<FileStamp>& stamp) {
    return from_cache && file.clean && stamp && *file.clean == *stamp && stamp->device == cache.written->device &&
           stamp->modified_ns < cache.written->modified_ns;
  };

  LocalChanges changes;
  // Whether the cache is to be written again: an entry changed, or a file
  // was found unchanged too soon after its last change to be stored, which
  // a later write time lets the next run store.
  bool rewrite = !from_cache;
  auto deleted = [&](const std::string& prefix, CachedFile& file) {
    std::string path = prefix + file.name;
    changes.base.emplace(path, base_text(path));
    changes.overlay.emplace(std::move(path), std::nullopt);
    if (file.clean) rewrite = true;
    file.clean.reset();
  };

  // The working files, directory by directory, against the snapshot's
  // directory of the same prefix: both are sorted by name.
  std::unordered_set<std::string> visited;
  const std::string* dir_prefix = nullptr;
  CachedDir* dir = nullptr;
  std::size_t next = 0;
  auto finish_dir = [&] {
    for (; dir && next < dir->files.size(); ++next) deleted(*dir_prefix, dir->files[next]);
  };
  auto start_dir = [&](const std::string& prefix, platform::Directory&) {
    finish_dir();
    auto found = tree.find(prefix);
    dir_prefix = found == tree.end() ? nullptr : &found->first;
    dir = found == tree.end() ? nullptr : &found->second;
    next = 0;
    visited.insert(prefix);
  };
  auto visit = [&](TreeFile& file) {
    CachedFile* in_base = nullptr;
    for (; dir && next < dir->files.size() && dir->files[next].name <= file.name; ++next) {
      if (dir->files[next].name == file.name) {
        in_base = &dir->files[next++];
        break;
      }
      deleted(*dir_prefix, dir->files[next]);
    }
    std::optional<FileStamp> stamp;
    if (file.info) {
      stamp = stamp_of(*file.info);
      seen.see(stamp->device, stamp->changed_ns);
    }
    if (in_base && vouched(*in_base, stamp)) return;
    std::string text = read_tree_file(files, file);
    if (in_base) {
      const std::string& base = base_text(file.path);
      std::optional<std::size_t> findings;
      if (same_spec_content(file.path, text, base, &findings)) {
        in_base->clean = stamp && seen.before_latest(*stamp) ? stamp : std::nullopt;
        rewrite = true;
        return;
      }
      changes.base.emplace(file.path, base);
      if (findings) changes.findings.emplace(file.path, *findings);
      if (in_base->clean) rewrite = true;
      in_base->clean.reset();
    }
    changes.overlay.emplace(std::move(file.path), std::move(text));
  };
  for_each_tree_file(files, working_copy.root, true, visit, start_dir);
  finish_dir();
  for (auto& [prefix, cached] : tree) {
    if (visited.count(prefix)) continue;
    for (CachedFile& file : cached.files) deleted(prefix, file);
  }

  if (rewrite) write_file_cache(files, working_copy.root, identity, tree);
  return changes;
}

}  // namespace qm::working_copy
