#include "working_copy/working_copy.h"

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"
#include "working_copy/copy_folders.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordName = "base.json";
constexpr std::string_view kSnapshotName = "base";

// The components of a path as std::filesystem iterates them, without the
// empty one that a trailing "/" adds.
std::vector<fs::path> components(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The components of `path` after those of `root`, or nothing when `root`
// is not a prefix of `path`.
std::optional<std::vector<fs::path>> strip_root(const fs::path& root, const fs::path& path) {
  std::vector<fs::path> root_parts = components(root);
  std::vector<fs::path> parts = components(path);
  if (root_parts.size() > parts.size()) return std::nullopt;
  for (std::size_t i = 0; i < root_parts.size(); ++i) {
    if (root_parts[i] != parts[i]) return std::nullopt;
  }
  return std::vector<fs::path>(parts.begin() + std::ptrdiff_t(root_parts.size()), parts.end());
}

std::string join_with_slashes(const std::vector<fs::path>& parts) {
  std::string text;
  for (const fs::path& part : parts) {
    if (!text.empty()) text += '/';
    text += core::utf8_lossy(part.string());
  }
  return text;
}

// The record of the copy found at `root`, read through its folders held
// open: the root (the path to it is the caller's), `.quillmesh` in it and
// the record there, so that a link or a mount swapped in for `.quillmesh`
// after the walk looked can only make the run refuse. Its snapshot is
// never read through a link either, and a command fails here before it
// sends anything. A record that is a link (the user's, or one swapped in
// as it is read) is read through it and marks the copy `record_linked`:
// never written, nor sent from.
WorkingCopy read_base_record(platform::FileSystem& files, const fs::path& root) {
  const fs::path record = base_record_path(root);
  WorkingCopy found{root, {}};
  std::optional<std::string> text;
  try {
    const DirectoryHandle quillmesh = open_quillmesh(files, root);
    if (!quillmesh) throw platform::OsError(ENOENT);
    if (quillmesh->stat(kSnapshotName).type == platform::FileType::Symlink) {
      throw platform::LinkInTheWay(base_snapshot_dir(root));
    }
    found.record_linked = quillmesh->stat(kRecordName).type == platform::FileType::Symlink;
    if (!found.record_linked) {
      try {
        text = read_own_file(*quillmesh, kRecordName, kMaxBaseRecordBytes);
      } catch (const platform::LinkInTheWay&) {
        found.record_linked = true;
      } catch (const LinkSwappedIn&) {
        found.record_linked = true;
      }
    }
    if (found.record_linked) text = files.read_file(record, kMaxBaseRecordBytes);
    if (!text) throw platform::OsError(ENOENT);
  } catch (const platform::LinkInTheWay&) {
    throw;
  } catch (const platform::MountPoint&) {
    throw;
  } catch (core::Error& error) {
    error.add_context(fmt::format("reading {}", record.string()));
    // One that another user's run left, and that this user may not read,
    // is named with its owner and the fix.
    refuse_others_file(files, record, error);
    throw;
  }
  found.base =
      core::with_context(fmt::format("reading {}", record.string()), [&] { return core::read_base_info(*text); });
  return found;
}

}  // namespace

fs::path quillmesh_dir(const fs::path& root) { return root / ".quillmesh"; }

void refuse_linked_record(const WorkingCopy& working_copy) {
  if (working_copy.record_linked) throw platform::LinkInTheWay(base_record_path(working_copy.root));
}
fs::path base_record_path(const fs::path& root) { return quillmesh_dir(root) / kRecordName; }
fs::path base_snapshot_dir(const fs::path& root) { return quillmesh_dir(root) / kSnapshotName; }

void named_create_directories(platform::FileSystem& files, const fs::path& dir) {
  core::with_context(fmt::format("creating {}", dir.string()),
                     [&] { files.create_directories(dir, platform::Access::Shared); });
}

void flush_working_copy(platform::Directory& quillmesh, const fs::path& root) {
  core::with_context(fmt::format("flushing the working copy {} to disk", root.string()),
                     [&] { quillmesh.sync_file_system(); });
}

std::optional<WorkingCopy> find_working_copy(platform::FileSystem& files, const fs::path& start) {
  fs::path candidate = start;
  for (;;) {
    if (files.stat(base_record_path(candidate), true).type == platform::FileType::Regular) {
      WorkingCopy found = read_base_record(files, candidate);
      // A change set recorded without an id names nothing on the server.
      if (found.base.change_set && found.base.change_set->id.empty()) found.base.change_set.reset();
      return found;
    }
    fs::path parent = candidate.parent_path();
    if (parent.empty() || parent == candidate) return std::nullopt;
    candidate = std::move(parent);
  }
}

std::optional<std::string> passed_over_base_record(platform::FileSystem& files, const fs::path& start) {
  for (fs::path candidate = start;; candidate = candidate.parent_path()) {
    const fs::path record = base_record_path(candidate);
    const platform::FileType type = files.stat(record, true).type;
    if (type == platform::FileType::Directory || type == platform::FileType::Other) {
      return fmt::format("{} is not a base record: it is {}", record.string(),
                         type == platform::FileType::Directory ? "a directory" : "not a regular file");
    }
    if (!candidate.has_parent_path() || candidate.parent_path() == candidate) return std::nullopt;
  }
}

std::string working_copy_path(const WorkingCopy& working_copy, const fs::path& current_dir, std::string_view typed) {
  const fs::path typed_path{std::string(typed)};
  const fs::path joined = typed_path.is_absolute() ? typed_path : current_dir / typed_path;
  std::optional<std::vector<fs::path>> rest = strip_root(normalize_path(working_copy.root), normalize_path(joined));
  if (!rest) {
    throw core::Error(fmt::format("{} is outside the working copy {}", typed, working_copy.root.string()));
  }
  return join_with_slashes(*rest);
}

fs::path normalize_path(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  fs::path result = path.root_path();
  for (const fs::path& part : parts) result /= part;
  return result;
}

std::string relative_slash_path(const fs::path& root, const fs::path& file) {
  std::optional<std::vector<fs::path>> rest = strip_root(root, file);
  return join_with_slashes(rest ? *rest : components(file));
}

}  // namespace qm::working_copy
