#include "working_copy/base_snapshot.h"

#include <algorithm>
#include <cerrno>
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
constexpr std::string_view kSnapshotName = "base";
constexpr std::string_view kRecordName = "base.json";

std::string staged_snapshot_name(std::int64_t revision) { return fmt::format("{}{}", kStagedPrefix, revision); }

fs::path staged_snapshot_dir(const fs::path& root, std::int64_t revision) {
  return quillmesh_dir(root) / staged_snapshot_name(revision);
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

// The revision that the record on disk names, or nothing without a record.
std::optional<std::int64_t> recorded_revision(platform::Directory& quillmesh) {
  const fs::path record = quillmesh.path_of(kRecordName);
  std::optional<std::string> text = core::with_context(fmt::format("reading {}", record.string()), [&] {
    return quillmesh.read_file(kRecordName, kMaxBaseRecordBytes);
  });
  if (!text) return std::nullopt;
  return core::with_context(fmt::format("reading {}", record.string()),
                            [&] { return core::read_base_info(*text).revision; });
}

void remove_named(platform::Directory& dir, std::string_view name) {
  core::with_context(fmt::format("removing {}", dir.path_of(name).string()), [&] { dir.remove_file(name); });
}

void rename_named(platform::Directory& dir, std::string_view from, std::string_view to) {
  core::with_context(fmt::format("renaming {} to {}", dir.path_of(from).string(), dir.path_of(to).string()),
                     [&] { dir.rename_directory(from, dir, to); });
}

// The staged snapshot becomes base/; the old one is moved aside first and
// removed last, so that a snapshot stands at one of the two names at every
// moment. The old one is removed through the handle that held it as it
// was moved: whatever is put at `base.old` meanwhile is left alone.
void put_in_place(platform::Directory& quillmesh, std::string_view staged) {
  remove_entry(quillmesh, kOldName);
  DirectoryHandle old;
  const FileType current = quillmesh.stat(kSnapshotName).type;
  if (current == FileType::Directory) {
    old = quillmesh.open_directory(kSnapshotName, true);
    rename_named(quillmesh, kSnapshotName, kOldName);
    old->moved_to(quillmesh.path_of(kOldName));
  } else if (current != FileType::Missing) {
    remove_named(quillmesh, kSnapshotName);
  }
  rename_named(quillmesh, staged, kSnapshotName);
  if (old) remove_opened_directory(quillmesh, kOldName, *old);
}

// `.quillmesh` of the copy at `root`, made when missing and held, for a
// writer of the base: refused first where a component of the base is a
// link (check_base_writable).
DirectoryHandle base_folder(platform::FileSystem& files, const fs::path& root) {
  check_base_writable(files, root);
  const DirectoryHandle top = open_root(files, root);
  return make_quillmesh(*top);
}

std::optional<LeftBehind> left_behind(const core::Error& error) {
  // A folder of another user's, a link or a mount (a busy rename: one is
  // mounted there) stays in the way of the next run too.
  const auto* os = dynamic_cast<const platform::OsError*>(&error);
  const bool cleared = !dynamic_cast<const OthersFolder*>(&error) &&
                       !dynamic_cast<const platform::MountPoint*>(&error) &&
                       !dynamic_cast<const platform::LinkInTheWay*>(&error) && !(os && os->error_number() == EBUSY);
  return LeftBehind{error, cleared};
}

}  // namespace

fs::path snapshot_dir(platform::FileSystem& files, const WorkingCopy& working_copy) {
  fs::path staged = staged_snapshot_dir(working_copy.root, working_copy.base.revision);
  if (files.stat(staged, false).type == FileType::Directory) return staged;
  return base_snapshot_dir(working_copy.root);
}

void check_base_links(platform::FileSystem& files, const fs::path& root) {
  platform::check_no_symlinks(files, root, base_record_path(root));
  platform::check_no_symlinks(files, root, base_snapshot_dir(root));
}

void check_base_writable(platform::FileSystem& files, const fs::path& root) {
  check_base_links(files, root);
  if (files.stat(quillmesh_dir(root), false).type != FileType::Directory) return;
  const DirectoryHandle quillmesh = open_quillmesh(files, root);
  if (quillmesh && !quillmesh->may_change()) throw not_writable(quillmesh->path(), quillmesh->info(), files.user_id());
}

void settle_base(platform::FileSystem& files, const fs::path& root) {
  check_base_writable(files, root);
  if (files.stat(quillmesh_dir(root), false).type != FileType::Directory) return;
  DirectoryHandle quillmesh = open_quillmesh(files, root);
  if (quillmesh) settle_base(*quillmesh, root);
}

void settle_base(platform::Directory& quillmesh, const fs::path& root) {
  for (std::string_view name : {kRecordName, kSnapshotName}) {
    if (quillmesh.stat(name).type == FileType::Symlink) throw platform::LinkInTheWay(quillmesh.path_of(name));
  }
  const std::vector<platform::DirEntry> entries = quillmesh.list();
  // The record is read only when a staged snapshot or a move's trace asks for it.
  std::optional<std::optional<std::int64_t>> recorded;
  auto recorded_base = [&] {
    if (!recorded) recorded = recorded_revision(quillmesh);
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
    std::optional<MoveRecord> move = read_move_record(quillmesh, root, kind);
    if (!move) continue;
    if (move->from == recorded_base()) {
      unfinished_target = move->to;
      unfinished_next = move->base_changes.has_value();
    } else {
      remove_named(quillmesh, name);
    }
  }
  for (const platform::DirEntry& entry : entries) {
    if (entry.name == kOldName || (entry.name == kNextName && !unfinished_next)) {
      remove_entry(quillmesh, entry.name);
    } else if (entry.name == kMoveWritesName || entry.name == kBaseWritesName) {
      if (!unfinished_target) remove_entry(quillmesh, entry.name);
    } else if (std::optional<std::int64_t> revision = staged_revision(entry.name)) {
      if (revision == recorded_base() && entry.type == FileType::Directory) {
        put_in_place(quillmesh, entry.name);
      } else if (revision != unfinished_target || entry.type != FileType::Directory) {
        remove_entry(quillmesh, entry.name);
      }
    } else if (entry.type == FileType::Regular && (platform::is_write_temporary(entry.name, kRecordName) ||
                                                   platform::is_write_temporary(entry.name, kFileCacheName) ||
                                                   platform::is_write_temporary(entry.name, kRebaseRecordName) ||
                                                   platform::is_write_temporary(entry.name, kPullRecordName) ||
                                                   platform::is_write_temporary(entry.name, kKeptRequestName))) {
      remove_named(quillmesh, entry.name);
    }
  }
}

void write_next_snapshot(platform::Directory& quillmesh, const SpecTree& tree) {
  remove_entry(quillmesh, kNextName);
  DirectoryHandle next = named_create_directory(quillmesh, kNextName, true);
  Subfolders folders(*next, true);
  for (const auto& file : tree) {
    const std::string& text = file.second;
    const std::pair<std::string_view, std::string_view> parts = split_tree_path(file.first);
    const std::string_view folder = parts.first;
    const std::string_view name = parts.second;
    platform::Directory& dir = folders.make(folder);
    core::with_context(fmt::format("writing {}", dir.path_of(name).string()),
                       [&] { dir.write_new_file(name, text, Access::Shared); });
  }
}

void name_next_snapshot(platform::Directory& quillmesh, std::int64_t revision) {
  const std::string staged = staged_snapshot_name(revision);
  remove_entry(quillmesh, staged);
  rename_named(quillmesh, kNextName, staged);
}

void stage_base_tree(platform::FileSystem& files, const fs::path& root, std::int64_t revision, const SpecTree& tree) {
  const DirectoryHandle quillmesh = base_folder(files, root);
  settle_base(*quillmesh, root);
  write_next_snapshot(*quillmesh, tree);
  // Complete and on disk: from here on it may stand for its revision.
  flush_working_copy(*quillmesh, root);
  name_next_snapshot(*quillmesh, revision);
}

void write_base_record(platform::Directory& quillmesh, const WorkingCopy& working_copy) {
  const fs::path record = quillmesh.path_of(kRecordName);
  // A linked record would carry the write (or a crafted one the record)
  // out of the tree.
  if (quillmesh.stat(kRecordName).type == FileType::Symlink) {
    throw core::Error(fmt::format("{} is a symbolic link", record.string()));
  }
  std::string text = core::write_base_info(working_copy.base);
  text += '\n';
  core::with_context(fmt::format("writing {}", record.string()),
                     [&] { quillmesh.write_file(kRecordName, text, Access::Shared); });
}

std::optional<LeftBehind> commit_base(platform::Directory& quillmesh, const WorkingCopy& working_copy) {
  const std::string staged = staged_snapshot_name(working_copy.base.revision);
  if (quillmesh.stat(staged).type != FileType::Directory) {
    throw core::Error(
        fmt::format("no snapshot of r{} is staged in {}", working_copy.base.revision, quillmesh.path().string()));
  }
  write_base_record(quillmesh, working_copy);
  // Committed: the rest only tidies. Whatever of it fails, readers take the
  // staged snapshot that the record names, stale traces count for nothing,
  // and the next run that settles the copy does what is left.
  std::optional<LeftBehind> left;
  auto tidy = [&](const auto& step) {
    try {
      step();
    } catch (const core::Error& error) {
      if (!left) left = left_behind(error);
    }
  };
  tidy([&] { put_in_place(quillmesh, staged); });
  // The working files and the base agree again: no move is left unfinished.
  tidy([&] { remove_move_records(quillmesh); });
  return left;
}

std::optional<LeftBehind> commit_base(platform::FileSystem& files, const WorkingCopy& working_copy) {
  const DirectoryHandle quillmesh = base_folder(files, working_copy.root);
  return commit_base(*quillmesh, working_copy);
}

std::optional<LeftBehind> replace_base(platform::FileSystem& files, const WorkingCopy& working_copy,
                                       const SpecTree& tree) {
  stage_base_tree(files, working_copy.root, working_copy.base.revision, tree);
  return commit_base(files, working_copy);
}

void prepare_base_save(platform::FileSystem& files, const fs::path& root) {
  const DirectoryHandle quillmesh = base_folder(files, root);
  settle_base(*quillmesh, root);
  const fs::path record = quillmesh->path_of(kRecordName);
  // The name of a temporary file of the record's write, which settling
  // removes if this run is killed before it does.
  const std::string probe = platform::write_temporary_path(fs::path(kRecordName), 0).string();
  core::with_context(fmt::format("writing {}", record.string()), [&] {
    quillmesh->remove_file(probe);
    quillmesh->write_new_file(probe, "", Access::Shared);
    quillmesh->remove_file(probe);
  });
}

void save_base_info(platform::FileSystem& files, const WorkingCopy& working_copy) {
  refuse_linked_record(working_copy);
  // A replacement that a killed run committed is finished first, so that
  // the record never names a revision whose snapshot is still staged.
  const DirectoryHandle quillmesh = base_folder(files, working_copy.root);
  settle_base(*quillmesh, working_copy.root);
  write_base_record(*quillmesh, working_copy);
}

std::optional<SpecTree> read_staged_tree(platform::FileSystem& files, const fs::path& root, std::int64_t revision) {
  const fs::path staged = staged_snapshot_dir(root, revision);
  platform::check_no_symlinks(files, root, staged);
  if (files.stat(staged, false).type != FileType::Directory) return std::nullopt;
  const DirectoryHandle held = open_quillmesh_folder(files, root, staged_snapshot_name(revision));
  if (!held) return std::nullopt;
  return read_snapshot_tree(files, *held);
}

std::vector<SpecTree> unfinished_snapshots(platform::FileSystem& files, const fs::path& root,
                                           std::optional<std::int64_t> recorded) {
  std::vector<SpecTree> trees;
  if (files.stat(quillmesh_dir(root), false).type != FileType::Directory) return trees;
  const DirectoryHandle quillmesh = open_quillmesh(files, root);
  if (!quillmesh) return trees;
  for (const platform::DirEntry& entry : quillmesh->list()) {
    std::optional<std::int64_t> revision = staged_revision(entry.name);
    if (revision && revision != recorded && entry.type == FileType::Directory) {
      const DirectoryHandle staged = quillmesh->open_directory(entry.name, true);
      if (staged) trees.push_back(read_snapshot_tree(files, *staged));
    }
  }
  return trees;
}

}  // namespace qm::working_copy
