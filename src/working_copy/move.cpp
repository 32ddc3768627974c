#include "working_copy/move.h"

#include <set>

#include <fmt/format.h>

#include "core/error.h"
#include "core/unicode.h"
#include "spec/spec_text.h"
#include "working_copy/base_snapshot.h"

namespace qm::working_copy {

namespace fs = std::filesystem;
using platform::Access;

namespace {

// Stages each text under `writes/`, made afresh.
void stage_texts(platform::FileSystem& files, const fs::path& root,
                 const std::vector<std::pair<std::string, const std::string*>>& texts) {
  const fs::path dir = move_writes_dir(root);
  platform::check_no_symlinks(files, root, dir);
  remove_entry(files, dir);
  files.create_directories(dir, Access::Shared);
  std::set<fs::path> made{dir};
  for (const auto& [path, text] : texts) {
    const fs::path target = staged_text_path(root, path);
    if (made.insert(target.parent_path()).second) files.create_directories(target.parent_path(), Access::Shared);
    core::with_context(fmt::format("writing {}", target.string()),
                       [&] { files.write_new_file(target, *text, Access::Shared); });
  }
}

// Puts the staged text of `path` over its working file.
void put_text_in_place(platform::FileSystem& files, const fs::path& root, const std::string& path) {
  const fs::path staged = staged_text_path(root, path);
  const fs::path target = root / path;
  platform::check_no_symlinks(files, root, target);
  files.create_directories(target.parent_path(), Access::Shared);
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

}  // namespace

fs::path staged_text_path(const fs::path& root, std::string_view path) {
  if (!spec::is_valid_spec_path(path)) {
    throw core::Error(fmt::format("{} is not a valid spec path", core::quoted_form(path)));
  }
  return move_writes_dir(root) / fs::path(std::string(path));
}

void stage_move(platform::FileSystem& files, const fs::path& root, const MoveStaging& staging) {
  settle_base(files, root);
  if (staging.snapshot) write_next_snapshot(files, root, *staging.snapshot, staging.current);
  if (!staging.texts.empty()) stage_texts(files, root, staging.texts);
  // Everything staged is on disk before it may count for anything.
  files.sync_file_system(quillmesh_dir(root));
  if (staging.snapshot) name_next_snapshot(files, root, staging.revision);
}

void apply_changes(platform::FileSystem& files, const fs::path& root, const std::vector<MoveChange>& changes) {
  for (const MoveChange& change : changes) {
    if (change.after) {
      put_text_in_place(files, root, change.path);
    } else {
      remove_tree_file(files, root, change.path);
    }
  }
}

void commit_move(platform::FileSystem& files, const WorkingCopy& working_copy) {
  // The working files the move changed are on disk before the record says so.
  files.sync_file_system(working_copy.root);
  commit_base(files, working_copy);
}

}  // namespace qm::working_copy
