#pragma once
// The trace of a rebase that has begun to change the working files.
//
// A rebase stages the new base, writes the merged texts into the working
// files and only then commits the base (base_snapshot.h). Cut off in
// between (a write that fails, a full disk, a signal), the working files
// hold some of the new revision's text under the old base, where they would
// pass for the user's own edits: `status` would list them and a submit
// would send them. So before it changes the first working file a rebase
// writes `.quillmesh/rebase.json`:
//
//   {"from": 12, "to": 13}     a rebase of the base r12 to r13 has begun
//
// While the base record still names the revision the rebase started from,
// that rebase is unfinished. Once the base has moved (the rebase committed,
// or a pull replaced every working file) the trace is stale: commit_base
// removes it, and so does the next run that settles the base after a kill
// in between. The record is written whole (a temporary file renamed over
// it), behind the link guard of the base.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/files.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

inline constexpr std::string_view kRebaseRecordName = "rebase.json";

// `<root>/.quillmesh/rebase.json`.
std::filesystem::path rebase_record_path(const std::filesystem::path& root);

struct RebaseRecord {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

// Writes the trace of a rebase of the working copy's base to `revision`.
void record_rebase(platform::FileSystem& files, const WorkingCopy& working_copy, std::int64_t revision);

// The trace below `root` as written, or nothing when there is none. One
// that does not read fails with "reading {path}: {why}".
std::optional<RebaseRecord> read_rebase_record(platform::FileSystem& files, const std::filesystem::path& root);

// The revision that an unfinished rebase of the working copy was moving
// to: nothing when there is no trace, or when it is stale (it started from
// a revision other than the working copy's base).
std::optional<std::int64_t> unfinished_rebase(platform::FileSystem& files, const WorkingCopy& working_copy);

// Removes the trace (settle_base removes the temporary files of its
// interrupted writes).
void remove_rebase_record(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace qm::working_copy
