#include "working_copy/base_snapshot.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/error.h"
#include "working_copy/file_cache.h"
#include "working_copy/kept_request.h"
#include "working_copy/move_record.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Access;
using platform::FileType;

namespace {

constexpr std::string_view kStagedPrefix = "base.r";
constexpr std::string_view kNextName = kNextSnapshotName;
constexpr std::string_view kOldName = "base.old";
constexpr std::string_view kRecordName = "base.json";

fs::path staged_snapshot_dir(const fs::path& root, std::int64_t revision) {
  return quillmesh_dir(root) / fmt::format("{}{}", kStagedPrefix, revision);
}

// The revision of a staged snapshot's name, written as the name is made
// ("base.r7", "base.r-3"; never "base.r07").
std::optional<std::int64_t> staged_revision(std::string_view name) {
  if (name.substr(0, kStagedPrefix.size()) != kStagedPrefix) return std::nullopt;
  const std::string_view digits = name.substr(kStagedPrefix.size());
  std::int64_t revision = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), revision);
  if (error != std::errc() || end != digits.data() + digits.size() || std::to_string(revision) != digits) {
    return std::nullopt;
  }
  return revision;
}

// Removes `dir` with everything below it. Links are removed as links; no
// link is ever followed. The files go as one batch (remove_files), then
// the directories, each once everything below it has gone.
void remove_directory_tree(platform::FileSystem& files, const fs::path& dir) {
  std::vector<fs::path> dirs{dir};
  std::vector<fs::path> leaves;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    for (const platform::DirEntry& entry : files.list_directory(dirs[i])) {
      if (entry.type == FileType::Directory) {
        dirs.push_back(dirs[i] / entry.name);
      } else {
        leaves.push_back(dirs[i] / entry.name);
      }
    }
  }
  files.remove_files(leaves);
  for (auto current = dirs.rbegin(); current != dirs.rend(); ++current) {
    const bool removed = core::with_context(fmt::format("removing {}", current->string()),
                                            [&] { return files.remove_empty_directory(*current); });
    if (!removed && files.stat(*current, false).type != FileType::Missing) {
      throw core::Error(fmt::format("{} could not be removed", current->string()));
    }
  }
}

// The revision that the record on disk names, or nothing without a record.
std::optional<std::int64_t> recorded_revision(platform::FileSystem& files, const fs::path& root) {
  const fs::path record = base_record_path(root);
  std::optional<std::string> text = files.read_file_if_exists(record, kMaxBaseRecordBytes);
  if (!text) return std::nullopt;
  return core::with_context(fmt::format("reading {}", record.string()),
                            [&] { return core::read_base_info(*text).revision; });
}

// The record written whole at once: the commit of a replacement, and every
// later change of the change set.
void write_record(platform::FileSystem& files, const WorkingCopy& working_copy) {
  const fs::path record = base_record_path(working_copy.root);
  // A linked .quillmesh would carry the record (and a crafted one the
  // write) out of the tree.
  platform::check_no_symlinks(files, working_copy.root, record);
  named_create_directories(files, quillmesh_dir(working_copy.root));
  std::string text = core::write_base_info(working_copy.base);
  text += '\n';
  core::with_context(fmt::format("writing {}", record.string()),
                     [&] { files.write_file(record, text, Access::Shared); });
}

// The staged snapshot becomes base/; the old one is moved aside first and
// removed last, so that a snapshot stands at one of the two names at every
// moment.
void put_in_place(platform::FileSystem& files, const fs::path& root, const fs::path& staged) {
  const fs::path snapshot = base_snapshot_dir(root);
  const fs::path old = quillmesh_dir(root) / kOldName;
  remove_entry(files, old);
  const FileType current = files.stat(snapshot, false).type;
  if (current == FileType::Directory) {
    named_rename_directory(files, snapshot, old);
  } else if (current != FileType::Missing) {
    named_remove_file(files, snapshot);
  }
  named_rename_directory(files, staged, snapshot);
  remove_entry(files, old);
}

}  // namespace

void remove_entry(platform::FileSystem& files, const fs::path& path) {
  const FileType type = files.stat(path, false).type;
  if (type == FileType::Directory) {
    remove_directory_tree(files, path);
  } else if (type != FileType::Missing) {
    named_remove_file(files, path);
  }
}

fs::path snapshot_dir(platform::FileSystem& files, const WorkingCopy& working_copy) {
  fs::path staged = staged_snapshot_dir(working_copy.root, working_copy.base.revision);
  if (files.stat(staged, false).type == FileType::Directory) return staged;
  return base_snapshot_dir(working_copy.root);
}

void check_base_writable(platform::FileSystem& files, const fs::path& root) {
  platform::check_no_symlinks(files, root, base_record_path(root));
  platform::check_no_symlinks(files, root, base_snapshot_dir(root));
}

void settle_base(platform::FileSystem& files, const fs::path& root) {
  check_base_writable(files, root);
  const fs::path dir = quillmesh_dir(root);
  if (files.stat(dir, false).type != FileType::Directory) return;
  const std::vector<platform::DirEntry> entries = files.list_directory(dir);
  // The record is read only when a staged snapshot or a move's trace asks for it.
  std::optional<std::optional<std::int64_t>> recorded;
  auto recorded_base = [&] {
    if (!recorded) recorded = recorded_revision(files, root);
    return *recorded;
  };
  // The traces of moves: one from the recorded base marks an unfinished
  // move, which keeps the snapshot it staged; one from another base is
  // stale and goes.
  std::optional<std::int64_t> unfinished_target;
  // An unfinished move of this release makes its new snapshot in base.next.
  bool unfinished_next = false;
  for (MoveKind kind : {MoveKind::Rebase, MoveKind::Pull}) {
    const std::string_view name = kind == MoveKind::Rebase ? kRebaseRecordName : kPullRecordName;
    const bool present = std::any_of(entries.begin(), entries.end(),
                                     [&](const platform::DirEntry& entry) { return entry.name == name; });
    if (!present) continue;
    std::optional<MoveRecord> move = read_move_record(files, root, kind);
    if (!move) continue;
    if (move->from == recorded_base()) {
      unfinished_target = move->to;
      unfinished_next = move->base_changes.has_value();
    } else {
      named_remove_file(files, move_record_path(root, kind));
    }
  }
  for (const platform::DirEntry& entry : entries) {
    const fs::path path = dir / entry.name;
    if (entry.name == kOldName || (entry.name == kNextName && !unfinished_next)) {
      remove_entry(files, path);
    } else if (entry.name == kMoveWritesName || entry.name == kBaseWritesName) {
      if (!unfinished_target) remove_entry(files, path);
    } else if (std::optional<std::int64_t> revision = staged_revision(entry.name)) {
      if (revision == recorded_base() && entry.type == FileType::Directory) {
        put_in_place(files, root, path);
      } else if (revision != unfinished_target || entry.type != FileType::Directory) {
        remove_entry(files, path);
      }
    } else if (entry.type == FileType::Regular && (platform::is_write_temporary(entry.name, kRecordName) ||
                                                   platform::is_write_temporary(entry.name, kFileCacheName) ||
                                                   platform::is_write_temporary(entry.name, kRebaseRecordName) ||
                                                   platform::is_write_temporary(entry.name, kPullRecordName) ||
                                                   platform::is_write_temporary(entry.name, kKeptRequestName))) {
      named_remove_file(files, path);
    }
  }
}

void write_next_snapshot(platform::FileSystem& files, const fs::path& root, const SpecTree& tree) {
  const fs::path next = quillmesh_dir(root) / kNextName;
  remove_entry(files, next);
  named_create_directories(files, next);
  // The directories made so far: each once.
  std::set<fs::path> made{next};
  for (const auto& file : tree) {
    const fs::path target = tree_file_path(next, file.first);
    if (made.insert(target.parent_path()).second) named_create_directories(files, target.parent_path());
    core::with_context(fmt::format("writing {}", target.string()),
                       [&] { files.write_new_file(target, file.second, Access::Shared); });
  }
}

void name_next_snapshot(platform::FileSystem& files, const fs::path& root, std::int64_t revision) {
  const fs::path staged = staged_snapshot_dir(root, revision);
  remove_entry(files, staged);
  named_rename_directory(files, quillmesh_dir(root) / kNextName, staged);
}

void stage_base_tree(platform::FileSystem& files, const fs::path& root, std::int64_t revision, const SpecTree& tree) {
  settle_base(files, root);
  write_next_snapshot(files, root, tree);
  // Complete and on disk: from here on it may stand for its revision.
  flush_working_copy(files, root);
  name_next_snapshot(files, root, revision);
}

std::optional<core::Error> commit_base(platform::FileSystem& files, const WorkingCopy& working_copy) {
  const fs::path staged = staged_snapshot_dir(working_copy.root, working_copy.base.revision);
  if (files.stat(staged, false).type != FileType::Directory) {
    throw core::Error(fmt::format("no snapshot of r{} is staged in {}", working_copy.base.revision,
                                  quillmesh_dir(working_copy.root).string()));
  }
  write_record(files, working_copy);
  // Committed: the rest only tidies. Whatever of it fails, readers take the
  // staged snapshot that the record names, stale traces count for nothing,
  // and the next run that settles the copy does what is left.
  std::optional<core::Error> left;
  auto tidy = [&](const auto& step) {
    try {
      step();
    } catch (const core::Error& error) {
      if (!left) left = error;
    }
  };
  tidy([&] { put_in_place(files, working_copy.root, staged); });
  // The working files and the base agree again: no move is left unfinished.
  tidy([&] { remove_move_records(files, working_copy.root); });
  return left;
}

std::optional<core::Error> replace_base(platform::FileSystem& files, const WorkingCopy& working_copy,
                                        const SpecTree& tree) {
  stage_base_tree(files, working_copy.root, working_copy.base.revision, tree);
  return commit_base(files, working_copy);
}

void prepare_base_save(platform::FileSystem& files, const fs::path& root) {
  settle_base(files, root);
  const fs::path record = base_record_path(root);
  // The name of a temporary file of the record's write, which settling
  // removes if this run is killed before it does.
  const fs::path probe = platform::write_temporary_path(record, 0);
  core::with_context(fmt::format("writing {}", record.string()), [&] {
    files.remove_file(probe);
    files.write_new_file(probe, "", Access::Shared);
    files.remove_file(probe);
  });
}

void save_base_info(platform::FileSystem& files, const WorkingCopy& working_copy) {
  // A replacement that a killed run committed is finished first, so that
  // the record never names a revision whose snapshot is still staged.
  settle_base(files, working_copy.root);
  write_record(files, working_copy);
}

std::optional<SpecTree> read_staged_tree(platform::FileSystem& files, const fs::path& root, std::int64_t revision) {
  const fs::path staged = staged_snapshot_dir(root, revision);
  platform::check_no_symlinks(files, root, staged);
  if (files.stat(staged, false).type != FileType::Directory) return std::nullopt;
  return read_spec_tree(files, staged);
}

std::vector<SpecTree> unfinished_snapshots(platform::FileSystem& files, const fs::path& root,
                                           std::optional<std::int64_t> recorded) {
  std::vector<SpecTree> trees;
  const fs::path dir = quillmesh_dir(root);
  if (files.stat(dir, false).type != FileType::Directory) return trees;
  for (const platform::DirEntry& entry : files.list_directory(dir)) {
    std::optional<std::int64_t> revision = staged_revision(entry.name);
    if (revision && revision != recorded && entry.type == FileType::Directory) {
      trees.push_back(read_spec_tree(files, dir / entry.name));
    }
  }
  return trees;
}

}  // namespace qm::working_copy
