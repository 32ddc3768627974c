#pragma once
// The base of a working copy changes as one: its record
// (`.quillmesh/base.json`) and its snapshot (`.quillmesh/base/`) move from
// one revision to the next together, so that a run killed at any moment
// leaves the old base or the new one, never the record of one beside half
// the snapshot of the other.
//
// The record decides. A new snapshot is written beside the current one
// under a name of its own and, once complete, renamed after its revision
// (it is then staged). Writing the record (write_file replaces it at once)
// makes the staged snapshot the base: that is the commit. Then the old
// snapshot is moved aside, the staged one renamed into its place and the
// old one removed.
//
//   .quillmesh/base.json     the record: revision N and the change set
//   .quillmesh/base/         the snapshot; at rest the only one
//   .quillmesh/base.next/    a snapshot being written: never read (an
//                            unfinished move of this release makes its
//                            new snapshot there, which settling keeps)
//   .quillmesh/base.r{N}/    a complete snapshot of revision N, staged
//   .quillmesh/base.old/     a snapshot moved aside, being removed
//   .quillmesh/file-cache    the stamps of unchanged working files
//                            (file_cache.h): written for one base, and
//                            ignored once the base has changed
//   .quillmesh/rebase.json   the trace of a rebase, or of a pull, that has
//   .quillmesh/pull.json     begun to write the working files
//                            (move_record.h); commit removes it
//   .quillmesh/writes/       the texts a move writes into the working
//   .quillmesh/base.writes/  files and into the snapshot (move.h); commit
//                            removes them
//   .quillmesh/submit.json   the request that makes a change set, kept
//                            until the record names the change set
//                            (kept_request.h): left alone
//   .quillmesh/lock          the locks of the runs (copy_lock.h): left
//   .quillmesh/files.lock    alone
//
// Readers take `base.r{N}/` for the snapshot when the record names revision
// N and that directory exists (a run killed after its commit), else
// `base/`: between any two changes the record and the snapshot read agree.
// At rest only base.json and base/ exist (and the file cache, which no
// reader needs, and the locks), in the form that older working copies have
// and that other tools read. A move of this release builds its new
// snapshot in base.next from the old one (move.h); a move into a fresh
// directory, and those of earlier releases, stage a whole snapshot. Either
// replaces base/ at the commit. The next run that writes the base settles
// what an interrupted one left: a staged snapshot that the record names is
// put in place; base.next (but the one an unfinished move of this release
// is building), base.old, other staged snapshots (but the one that an
// unfinished move is moving to), the trace of a move that started from
// another base, the texts staged for a move that is not unfinished, and
// temporary files of the record, the file cache, the traces and the kept
// request are removed. Nothing outside `.quillmesh` is touched, and no
// link is followed. Only the run that holds the copy (copy_lock.h) settles
// it, so nothing a live run is writing is ever removed.
//
// A staged snapshot that the record does not name is also the trace of a
// check-out into a directory that was no working copy yet (which has no
// base to record a move against): `spec pull` stages the revision before
// it writes the working files, so a later pull can tell the files it had
// written (unfinished_snapshots) from the user's own.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/error.h"
#include "platform/files.h"
#include "working_copy/copy_folders.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

// The directory that holds the snapshot of the working copy's base, by the
// rule above (not checked for links; read_base_tree is).
std::filesystem::path snapshot_dir(platform::FileSystem& files, const WorkingCopy& working_copy);

// Fails with "{component} is a symbolic link" when `.quillmesh`, base.json
// or base/ below `root` is a link (check_base_links), and with
// not_writable (copy_folders.h) when this user may not change `.quillmesh`
// (check_base_writable): what the writers of the base would refuse,
// checked by the commands that write it before they change or send
// anything.
void check_base_links(platform::FileSystem& files, const std::filesystem::path& root);
void check_base_writable(platform::FileSystem& files, const std::filesystem::path& root);

// Settles what an interrupted replacement left (see above), then writes the
// tree as the staged snapshot of `revision` (one flush for all of it). The
// base that readers see does not change.
void stage_base_tree(platform::FileSystem& files, const std::filesystem::path& root, std::int64_t revision,
                     const SpecTree& tree);

// The name of the snapshot being written, in `.quillmesh`.
inline constexpr std::string_view kNextSnapshotName = "base.next";

// The two halves of staging, for a writer that flushes more than the
// snapshot at once (move.h), in the held `.quillmesh` (copy_folders.h).
// write_next_snapshot writes the tree as `.quillmesh/base.next` without
// syncing it; name_next_snapshot, once the caller has flushed it, makes it
// the staged snapshot of `revision`.
void write_next_snapshot(platform::Directory& quillmesh, const SpecTree& tree);
void name_next_snapshot(platform::Directory& quillmesh, std::int64_t revision);

// What a replacement could not tidy away after its commit: what failed,
// and whether the next run of this user that settles the copy clears it
// (not so for a folder of another user's, whose error says what to do).
struct LeftBehind {
  core::Error error;
  bool cleared_by_next_run = true;
};

// Makes the staged snapshot of the working copy's revision its base: writes
// the record (the commit), then puts the snapshot in place and removes the
// traces of moves. Fails before writing anything when no snapshot of that
// revision is staged, and when the record cannot be written. A failure
// after the commit fails nothing (the base has moved, readers take the
// staged snapshot the record names, and the next run that settles the
// copy does the rest): it is returned, for the caller to warn of.
[[nodiscard]] std::optional<LeftBehind> commit_base(platform::Directory& quillmesh, const WorkingCopy& working_copy);
[[nodiscard]] std::optional<LeftBehind> commit_base(platform::FileSystem& files, const WorkingCopy& working_copy);

// stage_base_tree and commit_base: the base becomes the working copy's
// record with the tree as its snapshot.
std::optional<LeftBehind> replace_base(platform::FileSystem& files, const WorkingCopy& working_copy,
                                       const SpecTree& tree);

// Puts the staged snapshot that the record names in place and removes the
// rest of an interrupted replacement (see above). A record that does not
// read fails with its error under "reading {path}", changing nothing.
void settle_base(platform::FileSystem& files, const std::filesystem::path& root);
void settle_base(platform::Directory& quillmesh, const std::filesystem::path& root);

// Writes the base record in the held `.quillmesh` (save_base_info without
// the settling).
void write_base_record(platform::Directory& quillmesh, const WorkingCopy& working_copy);

// The complete staged snapshot of `revision` below `root`, or nothing when
// none is staged.
std::optional<SpecTree> read_staged_tree(platform::FileSystem& files, const std::filesystem::path& root,
                                         std::int64_t revision);

// The staged snapshots below `root` of a revision other than `recorded`
// (every one when there is no record): what interrupted check-outs were
// writing into the working files.
std::vector<SpecTree> unfinished_snapshots(platform::FileSystem& files, const std::filesystem::path& root,
                                           std::optional<std::int64_t> recorded);

}  // namespace qm::working_copy
