#pragma once
// The changes of a move (a rebase or a pull) as its record holds them
// (move_record.h): worked out before the first working file changes, and
// carried out from the record by the run that finishes a move cut short.
//
// Finishing writes exactly what the uninterrupted run would have written,
// followed by what the user did since: a file that already holds the
// move's text is left as it is, one that still holds what the move found
// there gets the move's text. The move's writes replace a file at once
// (a rename over it) and never leave it missing, so a missing file that
// the move found and writes was deleted by the user after the stop: it
// stays deleted, as the uninterrupted move followed by that deletion
// would have left it. A file that holds anything else was changed after
// the move stopped; finishing would overwrite that change, so the run
// stops first and names it (changed_after_stop).
//
//   found "a", writes "b":  "a" → write "b";  "b" → done;  missing → the
//                           user's deletion, kept;  "c" → changed after the stop
//   found none, writes "b": missing → write "b";  "b" → done;  "c" → changed
//   found "a", deletes it:  "a" → delete;  missing → done;  "c" → changed
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "working_copy/move_record.h"
#include "working_copy/spec_tree.h"

namespace qm::working_copy {

// The change that turns the working file at `path` (as `working` holds it)
// into `after` (nothing: no file), with the digests of what it replaces and
// of what it writes; nothing when the file is in that state already.
std::optional<MoveChange> move_change(const SpecTree& working, const std::string& path, const std::string* after);

// The changes that turn the working files `working` into `updates` (path
// to the new text, or nothing for a deletion): one per path whose state
// differs, in path order.
std::vector<MoveChange> move_changes(const SpecTree& working, const Overlay& updates);

// What finishing does with one change, by the state of its file now.
enum class ChangeState : std::uint8_t { ToDo, Done, DeletedByUser, ChangedAfterStop };
ChangeState change_state(const SpecTree& working, const MoveChange& change);

// The paths of `changes` whose working file (`working`, the tree as it is
// now) was changed after the move stopped, in path order.
std::vector<std::string> changed_after_stop(const SpecTree& working, const std::vector<MoveChange>& changes);

// The paths the changes name.
std::vector<std::string> changed_paths(const std::vector<MoveChange>& changes);

}  // namespace qm::working_copy
