/*
 * Works out the changes a move makes to the working files by comparing, path by path, the text
 * found there with the text the move writes, keeping only digests of both sides. Later, on a run
 * that finishes the move, it sorts each recorded change by comparing the digest of the file as it
 * is now with those two digests. All functions read only the trees passed in and share no state.
 */
#include "working_copy/move_changes.h"

#include <optional>
#include <utility>

namespace qm::working_copy {

namespace {

const std::string* find_text(const SpecTree& tree, const std::string& path) {
  auto found = tree.find(path);
  return found == tree.end() ? nullptr : &found->second;
}

}  // namespace

std::optional<MoveChange> move_change(const SpecTree& working, const std::string& path, const std::string* after) {
  const std::string* current = find_text(working, path);
  // Parsed as (current && after) ? equal : (!current && !after): equal texts, or no file on either
  // side, need no change; a file on only one side is always a change.
  if (current && after ? *current == *after : !current && !after) return std::nullopt;
  return MoveChange{path, current ? std::optional(text_digest(*current)) : std::nullopt,
                    after ? std::optional(text_digest(*after)) : std::nullopt};
}

std::vector<MoveChange> move_changes(const SpecTree& working, const Overlay& updates) {
  std::vector<MoveChange> changes;
  for (const auto& [path, after] : updates) {
    // The pointer into the overlay's optional lives only for this call; move_change keeps digests,
    // not the pointer.
    if (std::optional<MoveChange> change = move_change(working, path, after ? &*after : nullptr)) {
      changes.push_back(std::move(*change));
    }
  }
  return changes;
}

ChangeState change_state(const SpecTree& working, const MoveChange& change) {
  const std::string* current = find_text(working, change.path);
  if (!current) {
    if (!change.after) return ChangeState::Done;
    // A recorded before means the move found a file here, and its writes never leave a file
    // missing, so only the user can have deleted it.
    return change.before ? ChangeState::DeletedByUser : ChangeState::ToDo;
  }
  const std::string digest = text_digest(*current);
  // Checking the move's digest first makes a file already holding the move's text count as done.
  if (change.after && digest == *change.after) return ChangeState::Done;
  if (change.before && digest == *change.before) return ChangeState::ToDo;
  return ChangeState::ChangedAfterStop;
}

std::vector<std::string> changed_after_stop(const SpecTree& working, const std::vector<MoveChange>& changes) {
  std::vector<std::string> changed;
  for (const MoveChange& change : changes) {
    if (change_state(working, change) == ChangeState::ChangedAfterStop) changed.push_back(change.path);
  }
  return changed;
}

std::vector<std::string> changed_paths(const std::vector<MoveChange>& changes) {
  std::vector<std::string> paths;
  paths.reserve(changes.size());
  for (const MoveChange& change : changes) paths.push_back(change.path);
  return paths;
}

}  // namespace qm::working_copy
