#include "working_copy/move_changes.h"

#include <optional>

namespace qm::working_copy {

namespace {

const std::string* find_text(const SpecTree& tree, const std::string& path) {
  auto found = tree.find(path);
  return found == tree.end() ? nullptr : &found->second;
}

bool holds(const std::string* current, const std::optional<std::string>& state) {
  return current && state ? *current == *state : !current && !state;
}

}  // namespace

std::vector<MoveChange> move_changes(const SpecTree& working, const Overlay& updates) {
  std::vector<MoveChange> changes;
  for (const auto& [path, after] : updates) {
    const std::string* current = find_text(working, path);
    if (holds(current, after)) continue;
    changes.push_back(MoveChange{path, current ? std::optional(text_digest(*current)) : std::nullopt, after});
  }
  return changes;
}

std::vector<std::string> changed_after_stop(const SpecTree& working, const std::vector<MoveChange>& changes) {
  std::vector<std::string> changed;
  for (const MoveChange& change : changes) {
    const std::string* current = find_text(working, change.path);
    // Absent: not written yet, or moved out of the way by the user.
    if (!current || holds(current, change.after)) continue;
    if (change.before && text_digest(*current) == *change.before) continue;
    changed.push_back(change.path);
  }
  return changed;
}

Overlay remaining_changes(const SpecTree& working, const std::vector<MoveChange>& changes) {
  Overlay remaining;
  for (const MoveChange& change : changes) {
    if (!holds(find_text(working, change.path), change.after)) remaining.emplace(change.path, change.after);
  }
  return remaining;
}

Overlay changes_overlay(const std::vector<MoveChange>& changes) {
  Overlay overlay;
  for (const MoveChange& change : changes) overlay.emplace(change.path, change.after);
  return overlay;
}

std::vector<std::string> changed_paths(const std::vector<MoveChange>& changes) {
  std::vector<std::string> paths;
  paths.reserve(changes.size());
  for (const MoveChange& change : changes) paths.push_back(change.path);
  return paths;
}

}  // namespace qm::working_copy
