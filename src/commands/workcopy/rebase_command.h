#pragma once
// `quillctl rebase`: moves the working copy to the latest revision, keeping
// the local edits.
//
// For each file: where the working copy left it alone it takes the new
// text; where the server left it alone it keeps the local one; where both
// changed it, the two are merged line by line (labels "working copy" and
// "r{new}"); where one side deleted what the other changed, the file holds
// a block spanning the whole file with "# (deleted)\n" for the deleted side.
// Then the base snapshot and the base record move to the new revision
// together: a run killed at any moment leaves the old base or the new one.
// Before the working files begin to change, the rebase records every text
// it writes (working_copy/move_record.h); until the base has moved the
// rebase is unfinished: a failure then ends with the line "a rebase to
// r{new} is unfinished: `quillctl rebase` finishes it" under its error.
// The next rebase finishes it, or a pull cut short, first
// (finish_move.h): to the revision it was moving to, printing what that
// run would have printed, and stops there when it leaves conflicts;
// otherwise it moves on to the latest revision as a rebase of its own.
// Prints "rebased: r{old} → r{new}" and "files updated: {n}", then
// "conflict: {path}" per conflicting file; exit status 3 when there is one.
// In JSON mode one result for the whole run: "changed" (every file it
// changed), "conflicts" (of its last step), "from" (the base it started
// at) and "revision".
#include <cstdint>
#include <string>
#include <vector>

#include "working_copy/spec_tree.h"

namespace qm::commands {

struct RebaseOutcome {
  working_copy::Overlay updates;       // only paths whose working state changes
  std::vector<std::string> conflicts;  // paths whose new text holds conflict markers, in path order
};

// Pure: reads nothing and sends nothing.
RebaseOutcome rebase_tree(const working_copy::SpecTree& base, const working_copy::SpecTree& working,
                          const working_copy::SpecTree& incoming, std::int64_t revision);

}  // namespace qm::commands
