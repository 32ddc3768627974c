#pragma once
// Carrying out a move of a working copy to another revision (a rebase or a
// pull): the working files it changes and the snapshot of the new base,
// then the base record. Nothing the user can see changes until all the
// move writes is on disk, a file it leaves alone is never written, and a
// few flushes serve the whole move instead of one per file.
//
//   prepare_move   1. settle the base (what an interrupted run left goes)
//                     and drop the file cache, which the move will belie;
//                  2. stage, none of it synced: every text the move writes
//                     into the working files (`.quillmesh/writes/`, at its
//                     tree path), the snapshot texts that no working file
//                     holds alike (`.quillmesh/base.writes/`), and the new
//                     snapshot beside the old one (`.quillmesh/base.next/`)
//                     with the files the revision leaves alike, linked to
//                     the old snapshot's;
//                  3. one flush;
//                  4. for a move over a copy of another revision: its record
//                     (move_record.h).
//   complete_move  5. each working text renamed from `writes/` over its
//                     file (a file is never missing in between), each
//                     deletion done; where the snapshot changes that path
//                     too, the file replaced is first given the path's name
//                     in `base.next/`, so that replacing it frees nothing;
//                  6. each changed file of `base.next/` given its new text
//                     (in place where it is a file the working copy let go);
//                  7. one flush; `base.next/` named after its revision and
//                     made the base with the base record (commit_base); the
//                     record and the staged texts go; then the file cache
//                     of the new base (move_cache.h).
//
// Killed before 4, the copy keeps its old base and files, and the next run
// that settles it removes what was staged. From 4 to 7 the move is
// unfinished and the next rebase or pull finishes it from its record: the
// working files not yet written, then the new snapshot's changed files, all
// of them again (each text from `base.writes/`, else from the working file
// that holds it). The snapshot in `base/` and the base record change
// together at 7, so that a run killed anywhere leaves the old base or the
// new one. Only the run that holds the copy (copy_lock.h) moves it, with
// its files lock held from 1 to 7.
//
// Replacing a file costs what freeing its blocks costs, which on a file
// system that discards them is most of a move's time. A move that changes
// every file frees the old working files (renamed over) and the old
// snapshot (at its commit), and reuses the former for the new snapshot: it
// frees each file once, not twice.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "working_copy/base_snapshot.h"
#include "working_copy/copy_folders.h"
#include "working_copy/file_cache.h"
#include "working_copy/move_folders.h"
#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

// Texts by tree path, held elsewhere.
using TextList = std::vector<std::pair<std::string, const std::string*>>;

// A move worked out in memory, ready to be carried out.
struct PlannedMove {
  // From, to, the changes of the working files and of the snapshot, the
  // conflicts: what the record holds.
  MoveRecord record;
  // The text of each change of the working files that writes one.
  TextList texts;
  // The stamps of working files the move leaves alone holding the new
  // revision's text, as they were read (move_cache.h).
  std::map<std::string, FileStamp> left;
};

// Steps 1 to 4 of a move of the working copy `from` to the revision of
// `target` (its whole tree): recorded as `kind` when given (a move over a
// copy of another revision). With `whole`, the new snapshot is written
// whole (a directory that has no snapshot yet) instead of made from the
// old one. Nothing the user can see changes. First of all, every folder of
// the working copy that the move changes files in must be one this user
// may change: else the move refuses, naming it, before anything changes.
HeldMove prepare_move(platform::FileSystem& files, const WorkingCopy& from, std::optional<MoveKind> kind,
                      const PlannedMove& move, const SpecTree& target, bool whole);

// Steps 1 to 3 again, for the run that finishes a move cut short: settle
// (keeping what the unfinished move staged), drop the file cache, stage
// `texts` when given (an earlier release's record held them, or they were
// worked out again), the new snapshot's unchanged files (for a record of
// this release) or the whole revision `whole` (an earlier release's
// record, whose staged snapshot is gone), one flush. The folders that
// `to_apply` changes files in are checked first as prepare_move checks
// them, and those it moves staged texts out of must be this user's to
// change: else OthersMove.
HeldMove restage_move(platform::FileSystem& files, const std::filesystem::path& root, const MoveRecord& record,
                      const std::vector<MoveChange>& to_apply, const std::optional<TextList>& texts,
                      const SpecTree* whole);

// Steps 5 to 7 after prepare_move, to the base of `to`; then the file
// cache. A failure leaves the move unfinished (when recorded); one after
// the commit is returned instead (commit_base).
[[nodiscard]] std::optional<LeftBehind> complete_move(MoveFolders& folders, const WorkingCopy& to,
                                                      const PlannedMove& move, const SpecTree& target, bool whole);

// The staged texts of one change: "{root}/.quillmesh/writes/{path}" and
// "{root}/.quillmesh/base.writes/{path}".
std::filesystem::path staged_text_path(const std::filesystem::path& root, std::string_view path);
std::filesystem::path staged_base_text_path(const std::filesystem::path& root, std::string_view path);

// The new snapshot's text of a change while a move is unfinished: staged
// on its own, or in the working file that holds it (its digest checked).
// Nothing when neither holds it.
std::optional<std::string> staged_snapshot_text(platform::FileSystem& files, const std::filesystem::path& root,
                                                const BaseChange& change);

// Step 5 for `changes`: a change with a text takes its staged text, a
// deletion removes the file (if any) and prunes the directories it
// emptied. A file replaced whose path `next_changes` changes with a text
// too is given that name in `base.next/` first, unless it has other names.
// Where the staged text lies on another file system than its working
// file, it is copied over.
void apply_changes(MoveFolders& folders, const std::vector<MoveChange>& changes,
                   const std::vector<BaseChange>& next_changes);

// Step 6: each change of `changes` with a text given it in `base.next/`
// (`text_of`): in place in a file the working copy let go, else a new file
// (when `resumed`, also where that file is still a working file, as a run
// killed between naming it and renaming over it leaves it).
void write_changed_files(MoveFolders& folders, const std::vector<BaseChange>& changes,
                         const std::function<std::string_view(const BaseChange&)>& text_of, bool resumed);

// Step 7: one flush; `base.next/` (when there is one) named after the
// revision of `to`, then the base record and the snapshot switched
// (commit_base, whose failure after the commit is returned).
[[nodiscard]] std::optional<LeftBehind> commit_move(MoveFolders& folders, const WorkingCopy& to);

// The change of `path` in `changes` (in path order), or nothing.
const MoveChange* find_change(const std::vector<MoveChange>& changes, const std::string& path);
const BaseChange* find_change(const std::vector<BaseChange>& changes, const std::string& path);

// The snapshot's changes that turn `current` into `target`, in path order.
std::vector<BaseChange> snapshot_changes(const SpecTree& current, const SpecTree& target);

}  // namespace qm::working_copy
