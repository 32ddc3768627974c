/*
 * Writes, reads and removes the rebase trace `.quillmesh/rebase.json`, which holds the base
 * revision a rebase starts from and the one it goes to. Each of record_rebase, read_rebase_record
 * and remove_rebase_record runs the link guard below the root before it touches the file.
 * unfinished_rebase reads the trace and compares its start with the working copy's base.
 */
#include "working_copy/rebase_record.h"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/error.h"
#include "core/record_reader.h"
#include "core/strict_json.h"

namespace qm::working_copy {

namespace fs = std::filesystem;

namespace {

// The record is two numbers.
constexpr std::size_t kMaxRecordBytes = 4096;

// Both fields are required, so a trace that lacks either fails to read instead of defaulting to
// r0.
constexpr std::array kRebaseRecordFields{
    core::field<&RebaseRecord::from>("from", core::Presence::Required),
    core::field<&RebaseRecord::to>("to", core::Presence::Required),
};

}  // namespace

void read_into(core::ValueReader& reader, RebaseRecord& out) {
  core::read_record(reader, "RebaseRecord", kRebaseRecordFields, out);
}

fs::path rebase_record_path(const fs::path& root) { return quillmesh_dir(root) / kRebaseRecordName; }

void record_rebase(platform::FileSystem& files, const WorkingCopy& working_copy, std::int64_t revision) {
  const fs::path path = rebase_record_path(working_copy.root);
  // The guard runs before the directories are made and the file is written, so neither goes
  // through a link.
  platform::check_no_symlinks(files, working_copy.root, path);
  files.create_directories(path.parent_path(), platform::Access::Shared);
  // The doubled braces print as single ones: for base r12 and revision 13 the text is {"from": 12,
  // "to": 13}, over four lines.
  const std::string text = fmt::format("{{\n  \"from\": {},\n  \"to\": {}\n}}\n", working_copy.base.revision, revision);
  core::with_context(fmt::format("writing {}", path.string()),
                     [&] { files.write_file(path, text, platform::Access::Shared); });
}

std::optional<RebaseRecord> read_rebase_record(platform::FileSystem& files, const fs::path& root) {
  const fs::path path = rebase_record_path(root);
  return core::with_context(fmt::format("reading {}", path.string()), [&]() -> std::optional<RebaseRecord> {
    // Never read through a link: the trace is the working copy's own.
    platform::check_no_symlinks(files, root, path);
    std::optional<std::string> text = files.read_file_if_exists(path, kMaxRecordBytes);
    // A missing trace is no error: there is no rebase to finish.
    if (!text) return std::nullopt;
    return core::read_json_text<RebaseRecord>(*text);
  });
}

std::optional<std::int64_t> unfinished_rebase(platform::FileSystem& files, const WorkingCopy& working_copy) {
  std::optional<RebaseRecord> record = read_rebase_record(files, working_copy.root);
  // A trace from 12 to 13 under base r12 gives 13; once the base is r13 it is stale and gives
  // nothing.
  if (!record || record->from != working_copy.base.revision) return std::nullopt;
  return record->to;
}

void remove_rebase_record(platform::FileSystem& files, const fs::path& root) {
  const fs::path path = rebase_record_path(root);
  platform::check_no_symlinks(files, root, path);
  files.remove_file(path);
}

}  // namespace qm::working_copy
