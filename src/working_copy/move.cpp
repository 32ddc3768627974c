/*
 * Carries out a move of a working copy in stages over folders below `.quillmesh/`. prepare_move
 * settles the base, drops the file cache, stages the working texts in `writes/` and the snapshot's
 * own texts in `base.writes/`, and builds `base.next/` by linking the unchanged files of `base/`;
 * it then flushes and, when a kind is given, records the move. complete_move renames each staged
 * text over its working file, rewrites the changed files of `base.next/`, commits through
 * commit_move and writes the new file cache. restage_move repeats the staging for a run that
 * finishes an interrupted move. Change lists are searched by binary search, so each must stay
 * sorted by path, as snapshot_changes builds them.
 */
#include "working_copy/move.h"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"
#include "platform/user_name.h"
#include "working_copy/move_cache.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Access;
using platform::Directory;
using platform::FileType;

namespace {

// The folder in `.quillmesh/` that holds the current snapshot; link_unchanged_files reads the
// files it links from here.
constexpr std::string_view kSnapshotName = "base";

// Writes each text below the staging folder `name`, made afresh.
void stage_texts(MoveFolders& folders, std::string_view name, const TextList& texts) {
  Subfolders& staged = folders.make_staging(name);
  for (const auto& staged_text : texts) {
    const std::string* text = staged_text.second;
    // The folder part may be empty for a file at the tree's top, e.g. "a.toml" gives folder "" and
    // file "a.toml".
    const std::pair<std::string_view, std::string_view> parts = split_tree_path(staged_text.first);
    const std::string_view folder = parts.first;
    const std::string_view file = parts.second;
    Directory& dir = staged.make(folder);
    // write_new_file is wrapped so that a failure names the full path it was writing.
    core::with_context(fmt::format("writing {}", dir.path_of(file).string()),
                       [&] { dir.write_new_file(file, *text, Access::Shared); });
  }
}

// Step 1: what an interrupted run left settled, and the file cache gone:
// the base is to change, where the cache's stamps would belie it.
void settle_for_move(MoveFolders& folders) {
  Directory& quillmesh = folders.quillmesh();
  // Settling comes first, so that whatever an interrupted run left is dealt with before the cache
  // is touched and anything new is staged.
  settle_base(quillmesh, folders.root());
  // A symbolic link at the cache's name stops the move with an error naming it, before anything is
  // removed.
  if (quillmesh.stat(kFileCacheName).type == FileType::Symlink) {
    throw core::Error(fmt::format("{} is a symbolic link", quillmesh.path_of(kFileCacheName).string()));
  }
  // The move changes the base, so stamps cached against the old base would vouch for files the
  // move rewrites.
  core::with_context(fmt::format("removing {}", quillmesh.path_of(kFileCacheName).string()),
                     [&] { quillmesh.remove_file(kFileCacheName); });
}

// A rename that failed, named by both its paths; where the mode of a
// folder of another user's was in the way, that folder and its owner too.
core::Error rename_failure(const core::Error& error, Directory& from, Directory& to, std::string_view name) {
  core::Error failure = error;
  failure.add_context(fmt::format("renaming {} to {}", from.path_of(name).string(), to.path_of(name).string()));
  // Only a permission error (EACCES) from the OS gets the owner hint; any other failure returns
  // with just the rename context.
  const auto* os = dynamic_cast<const platform::OsError*>(&error);
  if (!os || os->error_number() != EACCES) return failure;
  // The source folder is checked before the target, and the first one this user may not change is
  // named. Its mode is shown as four octal digits, e.g. 0755. When both may change, the plain
  // failure is returned.
  for (Directory* dir : {&from, &to}) {
    if (dir->may_change()) continue;
    const platform::FileInfo info = dir->info();
    const std::string owner = platform::user_name(info.owner);
    return core::Error(fmt::format("{}; {} belongs to {} (mode {:04o}): make it writable, or run this as {}",
                                   failure.chain(), dir->path().string(), owner, info.mode, owner));
  }
  return failure;
}

// Puts the staged text of `path` over its working file; the file it
// replaces takes its name in `base.next/` first, when `next` is given and
// free to.
fs::path folder_path(const fs::path& top, std::string_view folder) {
  // An empty folder part means the top folder itself, so "a.toml" lands directly below `top`.
  return folder.empty() ? top : top / fs::path(std::string(folder));
}

void put_text_in_place(MoveFolders& folders, const std::string& path, Subfolders* next) {
  const std::pair<std::string_view, std::string_view> parts = split_tree_path(path);
  const std::string_view folder = parts.first;
  const std::string_view name = parts.second;
  // A missing staged folder is reported as a missing file at the path its text should have had
  // below `writes/`, e.g. `writes/layers/web.toml`.
  Subfolders* writes = folders.staging(kMoveWritesName);
  Directory* staged = writes ? writes->find(folder) : nullptr;
  if (!staged) {
    throw core::Error(fmt::format("reading {}: {}",
                                  (folder_path(move_writes_dir(folders.root()), folder) / name).string(),
                                  core::os_error_text(ENOENT)));
  }
  Directory& target = folders.working().make(folder);
  // A symbolic link at the working path is refused, so the rename never replaces a link with a
  // staged file.
  if (target.stat(name).type == FileType::Symlink) {
    throw core::Error(fmt::format("{} is a symbolic link", target.path_of(name).string()));
  }
  // `next` is given only when the snapshot changes this path to a text as well. Keeping the old
  // file as a name in `base.next/` means the rename below frees no blocks, and step 6 then
  // rewrites that file in place.
  if (next) {
    const platform::FileInfo info = target.stat(name);
    // Only a file of no other name: the snapshot never shares one with the
    // user's files.
    if (info.type == FileType::Regular && info.links == 1) {
      Directory& snapshot = next->make(folder);
      // A name already in `base.next/`, left by an earlier run, is kept rather than linked a
      // second time.
      if (snapshot.stat(name).type == FileType::Missing) {
        core::with_context(fmt::format("writing {}", snapshot.path_of(name).string()),
                           [&] { target.link_file(name, snapshot, name); });
      }
    }
  }
  // A rename replaces the working file in one step, so the file is never missing in between.
  try {
    staged->rename_file(name, target, name);
  } catch (const platform::OtherFileSystem&) {
    // A folder of the working copy that another file system is mounted on.
    core::with_context(fmt::format("writing {}", target.path_of(name).string()), [&] {
      // The fallback reads the staged text, writes it at the working path, then removes the staged
      // file. Unlike the rename it is not a single step.
      std::optional<std::string> text = staged->read_file(name, kMaxTreeFileBytes);
      if (!text) throw platform::OsError(ENOENT);
      target.write_file(name, *text, Access::Shared);
      staged->remove_file(name);
    });
  } catch (const core::Error& error) {
    // Any other failure is rethrown naming both paths, with the owner hint where permission was
    // denied.
    throw rename_failure(error, *staged, target, name);
  }
}

// The change of `path` in `changes` (in path order), if any.
template <typename Change>
const Change* find_by_path(const std::vector<Change>& changes, const std::string& path) {
  // lower_bound returns the first change whose path is not below `path`, so the equality check on
  // the next line is still needed. This works only because `changes` is in path order.
  auto found = std::lower_bound(changes.begin(), changes.end(), path,
                                [](const Change& change, const std::string& p) { return change.path < p; });
  return found != changes.end() && found->path == path ? &*found : nullptr;
}

// Step 2 for the new snapshot of a move that changes the snapshot by
// `changes`: every file of `base/` that they leave alike given a name in
// `base.next/` (a link, or a copy where the file system has none), unless
// it has one (only when `resumed`: else `base.next/` is new).
void link_unchanged_files(MoveFolders& folders, const std::vector<BaseChange>& changes, bool resumed) {
  Directory& quillmesh = folders.quillmesh();
  // A resumed run reuses its existing `base.next/`, keeping the names it already made. A fresh
  // run, or a resumed one whose staging is gone, starts a new folder.
  Subfolders& next = resumed && folders.staging(kNextSnapshotName) ? *folders.staging(kNextSnapshotName)
                                                                   : folders.make_staging(kNextSnapshotName);
  const DirectoryHandle current = quillmesh.open_directory(kSnapshotName, true);
  // With an empty handle nothing is linked, and `base.next/` stays as it was made.
  if (!current) return;
  for_each_tree_file(
      *current, LinksInTree::Refuse, [&](const std::string& path, Directory& dir, std::string_view name) {
        // Paths the snapshot changes are left out: step 6 writes those with a text, and a deleted
        // path is simply never given a name.
        if (find_by_path(changes, path)) return;
        Directory& target = next.make(split_tree_path(path).first);
        if (resumed && target.stat(name).type != FileType::Missing) return;
        const std::string shown = target.path_of(name).string();
        // link_file returns false where the file system cannot link, and the file is then copied
        // instead.
        const bool linked =
            core::with_context(fmt::format("writing {}", shown), [&] { return dir.link_file(name, target, name); });
        if (linked) return;
        const std::string text = core::with_context(fmt::format("reading {}", dir.path_of(name).string()), [&] {
          std::optional<std::string> read = dir.read_file(name, kMaxTreeFileBytes);
          if (!read) throw platform::OsError(ENOENT);
          // A copied text that is not valid UTF-8 stops the move instead of entering the new
          // snapshot.
          if (!core::is_valid_utf8(*read)) throw core::Error("stream did not contain valid UTF-8");
          return std::move(*read);
        });
        core::with_context(fmt::format("writing {}", shown),
                           [&] { target.write_new_file(name, text, Access::Shared); });
      });
}

}  // namespace

// Non-template entry points over find_by_path, one for each kind of change list.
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
  // The text staged in `base.writes/` is tried first, then the working file. The first one whose
  // digest matches `change.after` is returned.
  for (const fs::path& file : {staged_base_text_path(root, change.path), tree_file_path(root, change.path)}) {
    platform::check_no_symlinks(files, root, file);
    std::optional<std::string> text;
    try {
      text = files.read_file_if_exists(file, kMaxTreeFileBytes);
    } catch (const core::Error&) {
      continue;
    }
    // A deletion has no `after` and never matches, so it always yields nothing.
    if (text && change.after && text_digest(*text) == *change.after) return text;
  }
  return std::nullopt;
}

void apply_changes(MoveFolders& folders, const std::vector<MoveChange>& changes,
                   const std::vector<BaseChange>& next_changes) {
  for (const MoveChange& change : changes) {
    if (change.after) {
      const BaseChange* also = find_change(next_changes, change.path);
      // Only a snapshot change that also writes a text hands `base.next/` on. A snapshot deletion
      // of the same path gives nullptr, so the replaced file is simply freed.
      put_text_in_place(folders, change.path, also && also->after ? folders.staging(kNextSnapshotName) : nullptr);
    } else {
      remove_file_below(folders.working(), change.path);
    }
  }
}

void write_changed_files(MoveFolders& folders, const std::vector<BaseChange>& changes,
                         const std::function<std::string_view(const BaseChange&)>& text_of, bool resumed) {
  // `base.next/` must still be held from staging, since every change is written into it.
  Subfolders* next = folders.staging(kNextSnapshotName);
  if (!next) {
    throw core::Error(fmt::format("{} is gone", folders.quillmesh().path_of(kNextSnapshotName).string()));
  }
  for (const BaseChange& change : changes) {
    // Deletions are skipped here: the snapshot drops a path by never giving it a name in
    // `base.next/`.
    if (!change.after) continue;
    const std::pair<std::string_view, std::string_view> parts = split_tree_path(change.path);
    const std::string_view folder = parts.first;
    const std::string_view name = parts.second;
    Directory& dir = next->make(folder);
    const platform::FileInfo named = dir.stat(name);
    if (named.type == FileType::Symlink) {
      throw core::Error(fmt::format("{} is a symbolic link", dir.path_of(name).string()));
    }
    // An entry whose inode and device match the current working file means the run was killed
    // after linking and before renaming. Removing that name first keeps rewrite_file from writing
    // into the user's file.
    if (resumed && named.type != FileType::Missing) {
      Directory* working = folders.working().find(folder);
      const platform::FileInfo now = working ? working->stat(name) : platform::FileInfo{};
      // Still the working file: the rename over it never came.
      if (now.type == FileType::Regular && now.inode == named.inode && now.device == named.device) {
        core::with_context(fmt::format("removing {}", dir.path_of(name).string()), [&] { dir.remove_file(name); });
      }
    }
    // Where the name is the old working file linked in step 5, the text is written into it in
    // place.
    const std::string_view text = text_of(change);
    core::with_context(fmt::format("writing {}", dir.path_of(name).string()),
                       [&] { dir.rewrite_file(name, text, Access::Shared); });
  }
}

HeldMove prepare_move(platform::FileSystem& files, const WorkingCopy& from, std::optional<MoveKind> kind,
                      const PlannedMove& move, const SpecTree& target, bool whole) {
  auto folders = std::make_unique<MoveFolders>(files, from.root);
  // The folder check runs before settling or staging, so a refusal leaves everything unchanged.
  check_working_folders(*folders, *move.record.changes);
  settle_for_move(*folders);
  stage_texts(*folders, kMoveWritesName, move.texts);
  if (whole) {
    write_next_snapshot(folders->quillmesh(), target);
  } else {
    // The snapshot's texts that no working file will hold, for a run that
    // finishes this one.
    TextList own;
    // For example, a snapshot change to digest D whose working change also writes D needs no
    // staged copy. If the working change writes something else, or the path has no working change,
    // the target text is staged in `base.writes/`.
    for (const BaseChange& change : *move.record.base_changes) {
      if (!change.after) continue;
      const MoveChange* writes = find_change(*move.record.changes, change.path);
      if (!writes || writes->after != change.after) own.emplace_back(change.path, &target.at(change.path));
    }
    stage_texts(*folders, kBaseWritesName, own);
    link_unchanged_files(*folders, *move.record.base_changes, false);
  }
  // Everything staged is on disk before it may count for anything. A whole
  // snapshot is named at once: the trace by which a later pull knows the
  // files this one writes for its own.
  flush_working_copy(folders->quillmesh(), from.root);
  // Naming comes after the flush, so a named snapshot is always complete on disk.
  if (whole) name_next_snapshot(folders->quillmesh(), move.record.to);
  // Without a kind there is no record, and a run killed before the commit leaves nothing to
  // finish.
  if (kind) record_move(folders->quillmesh(), *kind, move.record);
  return folders;
}

HeldMove restage_move(platform::FileSystem& files, const fs::path& root, const MoveRecord& record,
                      const std::vector<MoveChange>& to_apply, const std::optional<TextList>& texts,
                      const SpecTree* whole) {
  auto folders = std::make_unique<MoveFolders>(files, root);
  check_working_folders(*folders, to_apply);
  // With no texts given, the texts staged by the earlier run must still be in place for
  // `to_apply`.
  if (!texts) check_staged_folders(*folders, to_apply);
  settle_for_move(*folders);
  if (texts) stage_texts(*folders, kMoveWritesName, *texts);
  // A record that lists snapshot changes has a staged `base.next/` to complete. Otherwise the
  // whole revision, when given, is written afresh.
  if (record.base_changes) {
    link_unchanged_files(*folders, *record.base_changes, true);
  } else if (whole) {
    write_next_snapshot(folders->quillmesh(), *whole);
  }
  flush_working_copy(folders->quillmesh(), root);
  if (!record.base_changes && whole) name_next_snapshot(folders->quillmesh(), record.to);
  return folders;
}

std::optional<LeftBehind> complete_move(MoveFolders& folders, const WorkingCopy& to, const PlannedMove& move,
                                        const SpecTree& target, bool whole) {
  // A whole snapshot was written during staging, so no replaced file goes into `base.next/` and
  // nothing there is rewritten.
  const std::vector<BaseChange> none;
  const std::vector<BaseChange>& base_changes = whole ? none : *move.record.base_changes;
  apply_changes(folders, *move.record.changes, base_changes);
  if (!whole) {
    write_changed_files(
        folders, base_changes, [&](const BaseChange& change) { return std::string_view(target.at(change.path)); },
        false);
  }
  std::optional<LeftBehind> left = commit_move(folders, to);
  std::vector<std::string> written;
  for (const MoveChange& change : *move.record.changes) {
    auto text = target.find(change.path);
    // A path counts as written only when its text's digest equals the target's. Where the move
    // wrote other text, such as a merge with the user's edit, it is left out.
    if (change.after && text != target.end() && text_digest(text->second) == *change.after) {
      written.push_back(change.path);
    }
  }
  cache_after_move(folders.files(), to, target, move.left, written);
  return left;
}

std::optional<LeftBehind> commit_move(MoveFolders& folders, const WorkingCopy& to) {
  Directory& quillmesh = folders.quillmesh();
  // Everything the move wrote is on disk before the record says so.
  flush_working_copy(quillmesh, to.root);
  // Only a directory at `base.next/` is named; otherwise the base is committed as it stands.
  const platform::FileInfo next = quillmesh.stat(kNextSnapshotName);
  if (next.type == FileType::Directory) {
    // Only the snapshot this run wrote becomes the base, not a folder put
    // at its name meanwhile.
    if (Subfolders* written = folders.staging(kNextSnapshotName)) {
      const platform::FileInfo held = written->top().info();
      if (held.inode != next.inode || held.device != next.device) {
        throw core::Error(
            fmt::format("{} is no longer the snapshot this run wrote: another process put a folder in "
                        "its place",
                        quillmesh.path_of(kNextSnapshotName).string()));
      }
    }
    name_next_snapshot(quillmesh, to.base.revision);
  }
  return commit_base(quillmesh, to);
}

// A merge over both trees in path order. For example, current {a:"1", b:"2"} and target {b:"3",
// c:"4"} give: a deleted, b with digest("3"), c with digest("4"). Paths whose text is unchanged
// add nothing.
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
