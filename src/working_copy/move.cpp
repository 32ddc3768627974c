#include "working_copy/move.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/error.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/move_cache.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Access;
using platform::FileType;

namespace {

// The directories of one batch of writes below a root: each one checked by
// the link guard and made once, not once a file.
class Directories {
 public:
  Directories(platform::FileSystem& files, fs::path root) : files_(files), root_(std::move(root)) {}

  // The link guard for `target`, its directories checked once a batch.
  void guard(const fs::path& target) {
    const fs::path dir = target.parent_path();
    if (!checked_.count(dir)) {
      platform::check_no_symlinks(files_, root_, dir);
      checked_.insert(dir);
    }
    if (files_.stat(target, false).type == FileType::Symlink) {
      throw core::Error(fmt::format("{} is a symbolic link", target.string()));
    }
  }
  void make_parent(const fs::path& target) {
    const fs::path dir = target.parent_path();
    if (made_.insert(dir).second) named_create_directories(files_, dir);
  }
  // A removal may take directories away.
  void forget() { made_.clear(); }

 private:
  platform::FileSystem& files_;
  fs::path root_;
  std::set<fs::path> checked_;
  std::set<fs::path> made_;
};

// Writes each text below `dir`, made afresh.
void stage_texts(platform::FileSystem& files, const fs::path& root, const fs::path& dir, const TextList& texts) {
  platform::check_no_symlinks(files, root, dir);
  remove_entry(files, dir);
  named_create_directories(files, dir);
  Directories dirs(files, dir);
  for (const auto& staged : texts) {
    const fs::path target = tree_file_path(dir, staged.first);
    dirs.make_parent(target);
    core::with_context(fmt::format("writing {}", target.string()),
                       [&] { files.write_new_file(target, *staged.second, Access::Shared); });
  }
}

// Step 1: what an interrupted run left settled, and the file cache gone:
// the base is to change, where the cache's stamps would belie it.
void settle_for_move(platform::FileSystem& files, const fs::path& root) {
  settle_base(files, root);
  platform::check_no_symlinks(files, root, file_cache_path(root));
  named_remove_file(files, file_cache_path(root));
}

fs::path next_snapshot_dir(const fs::path& root) { return quillmesh_dir(root) / kNextSnapshotName; }

// Puts the staged text of `path` over its working file; the file it
// replaces takes `next` first, when given and free to.
void put_text_in_place(platform::FileSystem& files, const fs::path& root, Directories& dirs, const std::string& path,
                       const std::optional<fs::path>& next) {
  const fs::path staged = staged_text_path(root, path);
  const fs::path target = tree_file_path(root, path);
  dirs.guard(target);
  dirs.make_parent(target);
  if (next) {
    const platform::FileInfo info = files.stat(target, false);
    // Only a file of no other name: the snapshot never shares one with the
    // user's files.
    if (info.type == FileType::Regular && info.links == 1 && files.stat(*next, false).type == FileType::Missing) {
      named_create_directories(files, next->parent_path());
      core::with_context(fmt::format("writing {}", next->string()), [&] { files.link_file(target, *next); });
    }
  }
  core::with_context(fmt::format("writing {}", target.string()), [&] {
    try {
      files.rename_file(staged, target);
    } catch (const platform::OtherFileSystem&) {
      // A folder of the working copy that another file system is mounted on.
      files.write_file(target, read_tree_file(files, staged), Access::Shared);
      files.remove_file(staged);
    }
  });
}

// The change of `path` in `changes` (in path order), if any.
template <typename Change>
const Change* find_by_path(const std::vector<Change>& changes, const std::string& path) {
  auto found = std::lower_bound(changes.begin(), changes.end(), path,
                                [](const Change& change, const std::string& p) { return change.path < p; });
  return found != changes.end() && found->path == path ? &*found : nullptr;
}

}  // namespace

const MoveChange* find_change(const std::vector<MoveChange>& changes, const std::string& path) {
  return find_by_path(changes, path);
}

const BaseChange* find_change(const std::vector<BaseChange>& changes, const std::string& path) {
  return find_by_path(changes, path);
}

fs::path staged_text_path(const fs::path& root, std::string_view path) {
  return tree_file_path(move_writes_dir(root), path);
}

fs::path staged_base_text_path(const fs::path& root, std::string_view path) {
  return tree_file_path(base_writes_dir(root), path);
}

std::optional<std::string> staged_snapshot_text(platform::FileSystem& files, const fs::path& root,
                                                const BaseChange& change) {
  for (const fs::path& file : {staged_base_text_path(root, change.path), tree_file_path(root, change.path)}) {
    platform::check_no_symlinks(files, root, file);
    std::optional<std::string> text;
    try {
      text = files.read_file_if_exists(file, kMaxTreeFileBytes);
    } catch (const core::Error&) {
      continue;
    }
    if (text && change.after && text_digest(*text) == *change.after) return text;
  }
  return std::nullopt;
}

void guard_changes(platform::FileSystem& files, const fs::path& root, const std::vector<MoveChange>& changes) {
  Directories dirs(files, root);
  for (const MoveChange& change : changes) dirs.guard(tree_file_path(root, change.path));
}

std::vector<std::string> linked_changes(platform::FileSystem& files, const fs::path& root,
                                        const std::vector<MoveChange>& changes) {
  // Each directory of the tree looked at once: whether it is a link.
  std::map<fs::path, bool> is_link;
  auto linked_at = [&](const fs::path& path) {
    auto [known, added] = is_link.emplace(path, false);
    if (added) known->second = files.stat(path, false).type == FileType::Symlink;
    return known->second;
  };
  std::vector<std::string> linked;
  for (const MoveChange& change : changes) {
    fs::path at = root;
    bool through_link = false;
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
  for (const fs::path& dir : {move_writes_dir(root), base_writes_dir(root), next_snapshot_dir(root)}) {
    platform::check_no_symlinks(files, root, dir);
  }
}

void link_unchanged_files(platform::FileSystem& files, const fs::path& root, const std::vector<BaseChange>& changes,
                          bool resumed) {
  const fs::path current = base_snapshot_dir(root);
  const fs::path next = next_snapshot_dir(root);
  platform::check_no_symlinks(files, root, current);
  platform::check_no_symlinks(files, root, next);
  named_create_directories(files, next);
  Directories dirs(files, next);
  for_each_tree_file(files, current, false, [&](TreeFile& file) {
    if (find_change(changes, file.path)) return;
    const fs::path target = next / file.path;
    dirs.make_parent(target);
    if (resumed && files.stat(target, false).type != FileType::Missing) return;
    const bool linked = core::with_context(fmt::format("writing {}", target.string()),
                                           [&] { return files.link_file(file.file(), target); });
    if (!linked) {
      core::with_context(fmt::format("writing {}", target.string()),
                         [&] { files.write_new_file(target, read_tree_file(files, file.file()), Access::Shared); });
    }
  });
}

void apply_changes(platform::FileSystem& files, const fs::path& root, const std::vector<MoveChange>& changes,
                   const std::vector<BaseChange>& next_changes) {
  Directories dirs(files, root);
  const fs::path next = next_snapshot_dir(root);
  for (const MoveChange& change : changes) {
    if (change.after) {
      const BaseChange* also = find_change(next_changes, change.path);
      put_text_in_place(files, root, dirs, change.path,
                        also && also->after ? std::optional(tree_file_path(next, change.path)) : std::nullopt);
    } else {
      remove_tree_file(files, root, change.path);
      dirs.forget();
    }
  }
}

void write_changed_files(platform::FileSystem& files, const fs::path& root, const std::vector<BaseChange>& changes,
                         const std::function<std::string_view(const BaseChange&)>& text_of, bool resumed) {
  const fs::path next = next_snapshot_dir(root);
  platform::check_no_symlinks(files, root, next);
  if (files.stat(next, false).type != FileType::Directory) {
    throw core::Error(fmt::format("{} is gone", next.string()));
  }
  Directories dirs(files, next);
  for (const BaseChange& change : changes) {
    if (!change.after) continue;
    const fs::path target = tree_file_path(next, change.path);
    dirs.guard(target);
    dirs.make_parent(target);
    const platform::FileInfo named = resumed ? files.stat(target, false) : platform::FileInfo{};
    if (named.type != FileType::Missing) {
      const platform::FileInfo working = files.stat(tree_file_path(root, change.path), false);
      // Still the working file: the rename over it never came.
      if (working.type == FileType::Regular && working.inode == named.inode && working.device == named.device) {
        named_remove_file(files, target);
      }
    }
    const std::string_view text = text_of(change);
    core::with_context(fmt::format("writing {}", target.string()),
                       [&] { files.rewrite_file(target, text, Access::Shared); });
  }
}

void prepare_move(platform::FileSystem& files, const WorkingCopy& from, std::optional<MoveKind> kind,
                  const PlannedMove& move, const SpecTree& target, bool whole) {
  const fs::path& root = from.root;
  settle_for_move(files, root);
  stage_texts(files, root, move_writes_dir(root), move.texts);
  if (whole) {
    write_next_snapshot(files, root, target);
  } else {
    // The snapshot's texts that no working file will hold, for a run that
    // finishes this one.
    TextList own;
    for (const BaseChange& change : *move.record.base_changes) {
      if (!change.after) continue;
      const MoveChange* writes = find_change(*move.record.changes, change.path);
      if (!writes || writes->after != change.after) own.emplace_back(change.path, &target.at(change.path));
    }
    stage_texts(files, root, base_writes_dir(root), own);
    remove_entry(files, next_snapshot_dir(root));
    link_unchanged_files(files, root, *move.record.base_changes, false);
  }
  // Everything staged is on disk before it may count for anything. A whole
  // snapshot is named at once: the trace by which a later pull knows the
  // files this one writes for its own.
  flush_working_copy(files, root);
  if (whole) name_next_snapshot(files, root, move.record.to);
  if (kind) record_move(files, from, *kind, move.record);
}

void restage_move(platform::FileSystem& files, const fs::path& root, const MoveRecord& record,
                  const std::optional<TextList>& texts, const SpecTree* whole) {
  settle_for_move(files, root);
  if (texts) stage_texts(files, root, move_writes_dir(root), *texts);
  if (record.base_changes) {
    link_unchanged_files(files, root, *record.base_changes, true);
  } else if (whole) {
    write_next_snapshot(files, root, *whole);
  }
  flush_working_copy(files, root);
  if (!record.base_changes && whole) name_next_snapshot(files, root, record.to);
}

std::optional<core::Error> complete_move(platform::FileSystem& files, const WorkingCopy& to, const PlannedMove& move,
                                         const SpecTree& target, bool whole) {
  const std::vector<BaseChange> none;
  const std::vector<BaseChange>& base_changes = whole ? none : *move.record.base_changes;
  apply_changes(files, to.root, *move.record.changes, base_changes);
  if (!whole) {
    write_changed_files(
        files, to.root, base_changes,
        [&](const BaseChange& change) { return std::string_view(target.at(change.path)); }, false);
  }
  std::optional<core::Error> left = commit_move(files, to);
  std::vector<std::string> written;
  for (const MoveChange& change : *move.record.changes) {
    auto text = target.find(change.path);
    if (change.after && text != target.end() && text_digest(text->second) == *change.after) {
      written.push_back(change.path);
    }
  }
  cache_after_move(files, to, target, move.left, written);
  return left;
}

std::optional<core::Error> commit_move(platform::FileSystem& files, const WorkingCopy& to) {
  // Everything the move wrote is on disk before the record says so.
  flush_working_copy(files, to.root);
  if (files.stat(next_snapshot_dir(to.root), false).type == FileType::Directory) {
    name_next_snapshot(files, to.root, to.base.revision);
  }
  return commit_base(files, to);
}

std::vector<BaseChange> snapshot_changes(const SpecTree& current, const SpecTree& target) {
  std::vector<BaseChange> changes;
  auto old = current.begin();
  auto now = target.begin();
  while (old != current.end() || now != target.end()) {
    if (now == target.end() || (old != current.end() && old->first < now->first)) {
      changes.push_back(BaseChange{old->first, std::nullopt});
      ++old;
    } else if (old == current.end() || now->first < old->first) {
      changes.push_back(BaseChange{now->first, text_digest(now->second)});
      ++now;
    } else {
      if (old->second != now->second) changes.push_back(BaseChange{now->first, text_digest(now->second)});
      ++old;
      ++now;
    }
  }
  return changes;
}

}  // namespace qm::working_copy
