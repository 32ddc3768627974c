#pragma once
// Carrying out a move of a working copy to another revision (a rebase or a
// pull): the working files it changes and the base they end on, written
// so that nothing the user can see changes until all of it is on disk,
// with one flush for the lot instead of one per file.
//
//   stage_move     1. settle the base (what an interrupted run left goes);
//                  2. write the new snapshot beside the current one (its
//                     files that the current one holds alike are linked)
//                     and every text the move writes (`.quillmesh/writes/`
//                     at its tree path), none of them synced;
//                  3. one flush of the file system;
//                  4. name the staged snapshot after its revision.
//   record_move    5. for a move over a working copy of another revision:
//                     its record (move_record.h).
//   apply_changes  6. each text renamed from `writes/` over its working
//                     file (a file is never missing in between), each
//                     deletion done.
//   commit_move    7. one flush, then the commit (commit_base): the record
//                     names the new base, `writes/` and the record go.
//
// Killed before 5, the working copy keeps its old base and files, and the
// next run that settles it removes what was staged; between 5 and 7 the
// move is unfinished and the next rebase or pull finishes it from its
// record; after 7 the new base stands. Only the run that holds the copy
// (copy_lock.h) moves it, with its files lock held from 1 to 7.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"
#include "working_copy/working_copy.h"

namespace qm::working_copy {

// What stage_move stages.
struct MoveStaging {
  // The snapshot of `revision` to stage; nothing when it is staged already.
  std::int64_t revision = 0;
  const SpecTree* snapshot = nullptr;
  // The texts of the snapshot in `base/`, whose files the new one links
  // where they are alike; nothing for none.
  const SpecTree* current = nullptr;
  // The texts the move writes, by tree path (`writes/` is made afresh);
  // none when they are staged already.
  std::vector<std::pair<std::string, const std::string*>> texts;
};

// Steps 1 to 4.
void stage_move(platform::FileSystem& files, const std::filesystem::path& root, const MoveStaging& staging);

// The staged text of one change: "{root}/.quillmesh/writes/{path}".
std::filesystem::path staged_text_path(const std::filesystem::path& root, std::string_view path);

// Step 6 for `changes`: a change with a text takes its staged text, a
// deletion removes the file (if any) and prunes the directories it
// emptied. Every path passes the link guard first. Where the staged text
// lies on another file system than its working file, it is copied over.
void apply_changes(platform::FileSystem& files, const std::filesystem::path& root,
                   const std::vector<MoveChange>& changes);

// Step 7: the working copy's base becomes its record (revision and change
// set) with the snapshot staged for that revision.
void commit_move(platform::FileSystem& files, const WorkingCopy& working_copy);

}  // namespace qm::working_copy
