#pragma once
// The trace of a rebase or a pull that has begun to change the working
// copy (move.h says how a move is carried out).
//
// A move changes the snapshot and the working files before it moves the
// base record. Cut off in between (a write that fails, a full disk, a
// signal), the working files hold some of the new revision's text under
// the old base, where they would pass for the user's own edits: `status`
// would list them and a submit would send them. So before it changes
// anything the run stages every text it writes (`.quillmesh/writes/` for
// the working files, `.quillmesh/base.writes/` for the snapshot's texts
// that no working file takes), flushes them, and records what it is about
// to do in `.quillmesh/rebase.json` or `.quillmesh/pull.json`:
//
//   {
//     "base_changes": [
//       {"after_digest": "…", "path": "layers/web.toml"},                   the snapshot's new text
//       {"after_digest": null, "path": "routes/old.toml"}                   a file the revision lacks
//     ],
//     "changes": [
//       {"after_digest": "…", "before_digest": "…", "path": "layers/web.toml"},
//       {"after_digest": null, "before_digest": "…", "path": "routes/old.toml"},   a deletion
//       {"after_digest": "…", "before_digest": null, "path": "layers/new.toml"}    a new file
//     ],
//     "conflicts": ["layers/web.toml"],                                      files left with markers
//     "from": 12,
//     "to": 13,
//     "version": 3
//   }
//
// "before_digest" is the digest of the working file the move found,
// "after_digest" that of the text it writes (names that an earlier
// release refuses rather than take a digest for a text).
// While the base record still names the revision the move started from,
// the move is unfinished, and the run that finishes it carries out what
// the record holds (move_changes.h) rather than working the move out again
// from files that are half old, half new. Once the base has moved the
// trace is stale: commit removes it with the staged texts, and so does the
// next run that settles the base after a kill in between. The record is
// written whole (a temporary file renamed over it), behind the link guard
// of the base.
//
// Records of earlier releases are read too; they changed the snapshot only
// as a whole, at their commit (a staged snapshot `base.r{to}` beside it):
// version 2 (no snapshot changes, texts staged in `writes/`), one that held
// every text itself (changes with "before" and "after", the text; no
// "version"), and one that held only "from" and "to" (no "changes").
//
// A record is checked whole when it is read, by the rules of a tree's
// files: at most kMaxRecordBytes, paths that pass the spec path rule, each
// once and in order, digests of their form, texts within a tree file's
// limit, revisions a run makes (never the one it starts from). Anything else fails
// with "reading {path}: {why}" and a line that says what the user can do.
// What the working files hold now is no part of the record: a file the
// user replaced by a symbolic link after the stop is a change of theirs,
// which the run that finishes the move refuses to overwrite.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "working_copy/spec_tree.h"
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

// `<root>/.quillmesh/writes` and `<root>/.quillmesh/base.writes`: the texts
// a move writes into the working files and into the snapshot, at their
// tree paths.
std::filesystem::path move_writes_dir(const std::filesystem::path& root);
std::filesystem::path base_writes_dir(const std::filesystem::path& root);
inline constexpr std::string_view kMoveWritesName = "writes";
inline constexpr std::string_view kBaseWritesName = "base.writes";

// The largest record that is read: the limit of a tree's files. A record
// holds a digest and a path per change, so a move of a whole spec of a
// hundred thousand files fits many times over.
inline constexpr std::size_t kMaxRecordBytes = kMaxTreeFileBytes;

// One working file as a move changes it.
struct MoveChange {
  std::string path;
  // text_digest of the working file before the move; nothing when it was absent.
  std::optional<std::string> before;
  // text_digest of the text the move writes; nothing when it deletes the file.
  std::optional<std::string> after;

  bool operator==(const MoveChange&) const = default;
};

// One file of the snapshot as a move changes it.
struct BaseChange {
  std::string path;
  // text_digest of the new revision's text; nothing when the revision lacks the file.
  std::optional<std::string> after;

  bool operator==(const BaseChange&) const = default;
};

struct MoveRecord {
  std::int64_t from = 0;
  std::int64_t to = 0;
  // Every file the move changes, in path order; nothing in a record that
  // predates them.
  std::optional<std::vector<MoveChange>> changes;
  // The files whose new text holds conflict markers, in path order.
  std::vector<std::string> conflicts;
  // The texts the move writes, held by the record itself (an earlier
  // release's); nothing when they wait in `.quillmesh/writes`.
  std::optional<SpecTree> texts;
  // The files of the snapshot the move changes, in path order; nothing in
  // a record of a release that replaced the snapshot whole.
  std::optional<std::vector<BaseChange>> base_changes;

  bool operator==(const MoveRecord&) const = default;
};

// A move of the working copy's base that has not finished.
struct UnfinishedMove {
  MoveKind kind = MoveKind::Rebase;
  MoveRecord record;
};

// A digest of a file's text (XXH3, 128 bits, as 32 hex digits): enough to
// tell whether the file still holds what a move found there.
std::string text_digest(std::string_view text);

// Writes the record of a move of the working copy's base in its held
// `.quillmesh` (record.from must be that base's revision; its texts wait
// in `.quillmesh/writes` and `.quillmesh/base.writes`).
void record_move(platform::Directory& quillmesh, MoveKind kind, const MoveRecord& record);

// The record of that kind below `root` as written and checked, or nothing
// when there is none.
std::optional<MoveRecord> read_move_record(platform::FileSystem& files, const std::filesystem::path& root,
                                           MoveKind kind);
std::optional<MoveRecord> read_move_record(platform::Directory& quillmesh, const std::filesystem::path& root,
                                           MoveKind kind);

// "reading {record}: {why}" and the line of what the user can do, for a
// record that cannot be carried out: read_move_record's failures, and
// those of the texts and revisions it names when they are used.
core::Error broken_record_error(const std::filesystem::path& root, MoveKind kind, std::string_view why);

// The move of the working copy's base that has begun and not finished:
// nothing when there is no record, or when the records are stale (they
// started from a revision other than the working copy's base).
std::optional<UnfinishedMove> unfinished_move(platform::FileSystem& files, const WorkingCopy& working_copy);

// Removes both records and the staged texts (settle_base removes the
// temporary files of their interrupted writes).
void remove_move_records(platform::Directory& quillmesh);

}  // namespace qm::working_copy
