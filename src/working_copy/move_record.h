#pragma once
// The trace of a rebase or a pull that has begun to change the working
// files.
//
// Both commands stage the new base, write the working files and only then
// commit the base (base_snapshot.h). Cut off in between (a write that
// fails, a full disk, a signal), the working files hold some of the new
// revision's text under the old base, where they would pass for the
// user's own edits: `status` would list them and a submit would send
// them. So before it changes the first working file the run records what
// it is about to write, in `.quillmesh/rebase.json` or `.quillmesh/pull.json`:
//
//   {
//     "changes": [
//       {"after": "text it writes", "before": "<digest of the text it replaces>", "path": "layers/web.toml"},
//       {"after": null, "before": "…", "path": "routes/old.toml"},      a deletion
//       {"after": "…", "before": null, "path": "layers/new.toml"}       a new file
//     ],
//     "conflicts": ["layers/web.toml"],                                  files left with markers
//     "from": 12,
//     "to": 13
//   }
//
// While the base record still names the revision the move started from,
// the move is unfinished, and the run that finishes it writes what the
// record holds (move_changes.h) rather than working the move out again
// from files that are half old, half new. Once the base has moved the
// trace is stale: commit_base removes it, and so does the next run that
// settles the base after a kill in between. A rebase record of an earlier
// release holds only "from" and "to" (no changes). The record is written
// whole (a temporary file renamed over it), behind the link guard of the
// base.
//
// A record that cannot be read (not a regular file, not a record) or whose
// revisions make no sense (negative, or the same on both sides) fails with
// "reading {path}: {why}" and a line that says what the user can do.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

enum class MoveKind : std::uint8_t { Rebase, Pull };

// "rebase", "pull".
std::string_view move_name(MoveKind kind);

// `<root>/.quillmesh/rebase.json`, `<root>/.quillmesh/pull.json`.
std::filesystem::path move_record_path(const std::filesystem::path& root, MoveKind kind);
// The names of both, in `.quillmesh`.
inline constexpr std::string_view kRebaseRecordName = "rebase.json";
inline constexpr std::string_view kPullRecordName = "pull.json";

// One working file as a move changes it.
struct MoveChange {
  std::string path;
  // text_digest of the working file before the move; nothing when it was absent.
  std::optional<std::string> before;
  // The text the move writes; nothing when it deletes the file.
  std::optional<std::string> after;

  bool operator==(const MoveChange&) const = default;
};

struct MoveRecord {
  std::int64_t from = 0;
  std::int64_t to = 0;
  // Every file the move changes, in path order; nothing in a record that
  // predates them.
  std::optional<std::vector<MoveChange>> changes;
  // The files whose new text holds conflict markers, in path order.
  std::vector<std::string> conflicts;

  bool operator==(const MoveRecord&) const = default;
};

// A move of the working copy's base that has not finished.
struct UnfinishedMove {
  MoveKind kind = MoveKind::Rebase;
  MoveRecord record;
};

// A digest of a working file's text (XXH3, 128 bits, as 32 hex digits):
// enough to tell whether the file still holds what a move found there.
std::string text_digest(std::string_view text);

// Writes the record of a move of the working copy's base (record.from must
// be that base's revision).
void record_move(platform::FileSystem& files, const WorkingCopy& working_copy, MoveKind kind, const MoveRecord& record);

// The record of that kind below `root` as written, or nothing when there is none.
std::optional<MoveRecord> read_move_record(platform::FileSystem& files, const std::filesystem::path& root,
                                           MoveKind kind);

// The move of the working copy's base that has begun and not finished:
// nothing when there is no record, or when the records are stale (they
// started from a revision other than the working copy's base).
std::optional<UnfinishedMove> unfinished_move(platform::FileSystem& files, const WorkingCopy& working_copy);

// Removes both records (settle_base removes the temporary files of their
// interrupted writes).
void remove_move_records(platform::FileSystem& files, const std::filesystem::path& root);

}  // namespace qm::working_copy
