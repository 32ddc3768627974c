#pragma once
// The changes of a move (a rebase or a pull) as its record holds them
// (move_record.h): worked out before the first working file changes, and
// carried out from the record by the run that finishes a move cut short.
//
// Finishing writes exactly what the uninterrupted run would have written:
// a file that already holds the move's text is left as it is, one that
// still holds what the move found there (or is absent) gets the move's
// text. A file that holds anything else was changed after the move
// stopped; finishing would overwrite that change, so the run stops first
// and names it (changed_after_stop).
//
//   found "a", writes "b":   "a" → write "b";  "b" → nothing to do;
//                            absent → write "b";  "c" → changed after the stop
#include <string>
#include <vector>

#include "platform/files.h"
#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"

namespace qm::working_copy {

// The changes that turn the working files `working` into `updates` (path
// to the new text, or nothing for a deletion): one per path whose state
// differs, in path order, each with the digest of what it replaces.
std::vector<MoveChange> move_changes(const SpecTree& working, const Overlay& updates);

// The paths of `changes` whose working file (`working`, the tree as it is
// now) holds neither what the move found there nor what it writes, in path
// order.
std::vector<std::string> changed_after_stop(const SpecTree& working, const std::vector<MoveChange>& changes);

// What is left to write of `changes`: the paths whose working file does
// not yet hold what the move writes.
Overlay remaining_changes(const SpecTree& working, const std::vector<MoveChange>& changes);

// The changes as an overlay, and the paths they name.
Overlay changes_overlay(const std::vector<MoveChange>& changes);
std::vector<std::string> changed_paths(const std::vector<MoveChange>& changes);

}  // namespace qm::working_copy
