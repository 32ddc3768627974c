#include "working_copy/move_cache.h"

#include <exception>
#include <set>

#include "core/error.h"
#include "working_copy/base_snapshot.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

StampedTree read_stamped_tree(platform::FileSystem& files, const fs::path& root) {
  StampedTree tree;
  SeenTimes seen;
  // The cache's own write time, as status takes it: a time of the file
  // system past before this read began.
  try {
    const platform::FileInfo cache = files.stat(file_cache_path(root), false);
    if (cache.type == platform::FileType::Regular) seen.see(cache.device, cache.modified_ns);
  } catch (const core::Error&) {
    // No cache to tell the time by.
  }
  for_each_tree_file(files, root, true, [&](TreeFile& file) {
    std::optional<FileStamp> stamp;
    if (file.info) {
      stamp = stamp_of(*file.info);
      seen.see(stamp->device, stamp->changed_ns);
    }
    std::string text = read_tree_file(files, file);
    if (stamp && seen.before_latest(*stamp)) tree.stamps.emplace(file.path, *stamp);
    tree.texts.emplace(std::move(file.path), std::move(text));
  });
  return tree;
}

void cache_after_move(platform::FileSystem& files, const WorkingCopy& working_copy, const SpecTree& snapshot,
                      const std::map<std::string, FileStamp>& left, const std::vector<std::string>& written) {
  try {
    const fs::path dir = snapshot_dir(files, working_copy);
    platform::check_no_symlinks(files, working_copy.root, dir);
    std::map<std::string, FileStamp> clean = left;
    for (const std::string& path : written) {
      const platform::FileInfo info = files.stat(working_copy.root / path, false);
      // Written before it was renamed into place: an edit since has moved
      // its modification time.
      if (info.type == platform::FileType::Regular && info.modified_ns < info.changed_ns) {
        clean.emplace(path, stamp_of(info));
      }
    }
    CachedTree tree;
    // Every directory of the snapshot, its own included, with its stamp.
    std::set<std::string> prefixes{""};
    for (const auto& [path, text] : snapshot) {
      for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        prefixes.insert(path.substr(0, slash + 1));
      }
      const std::size_t name = path.rfind('/') + 1;
      auto stamp = clean.find(path);
      tree[path.substr(0, name)].files.push_back(
          CachedFile{path.substr(name), stamp == clean.end() ? std::nullopt : std::optional(stamp->second)});
    }
    for (const std::string& prefix : prefixes) {
      const fs::path at = prefix.empty() ? dir : dir / prefix.substr(0, prefix.size() - 1);
      const platform::FileInfo info = files.stat(at, false);
      if (info.type != platform::FileType::Directory) return;
      tree[prefix].stamp = stamp_of(info);
    }
    write_file_cache(files, working_copy.root, base_identity(files, working_copy, dir), tree);
  } catch (const std::exception&) {
    // The cache is only a shortcut: the next status reads the files.
  }
}

}  // namespace qm::working_copy
