/*
 * Compares a working copy's overlay (path to new text, or no text for a deletion) with the base
 * tree. From the comparison it builds status and diff entries as JSON, a filtered overlay for
 * display, unified diffs, and a diff stat. status_entries_json and diff_entries_json walk the same
 * overlay in the same order, so the diff of each path lands on that path's entry. The diff stat
 * also groups identical replacements, compared after trimming trailing whitespace, that appear in
 * two or more files.
 */
#include "commands/workcopy/diff_report.h"

#include <fmt/format.h>

#include "commands/workcopy/spec_views.h"
#include "core/unicode.h"
#include "diff/unified.h"
#include "spec/loader.h"

namespace qm::commands {

using working_copy::Overlay;
using working_copy::SpecTree;

namespace {

// The old text of an entry (the base's, or "") and its new text ("" for a deletion).
std::string_view old_text_of(const SpecTree& base, const std::string& path) {
  // A path missing from the base gives empty text, so an added file is diffed against "".
  auto found = base.find(path);
  return found == base.end() ? std::string_view() : std::string_view(found->second);
}

// Trailing whitespace is trimmed, so replacements that differ only there fall under one key.
std::vector<std::string> trimmed(const std::vector<std::string_view>& lines) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::string_view line : lines) out.emplace_back(core::trim_end_white_space(line));
  return out;
}

}  // namespace

ChangeKind change_kind(const SpecTree& base, const std::string& path, const std::optional<std::string>& content) {
  // Base membership decides first: a path not in the base is Added, whatever its content. A path
  // in the base is Modified with content and Deleted without.
  if (!base.count(path)) return ChangeKind::Added;
  return content ? ChangeKind::Modified : ChangeKind::Deleted;
}

std::string_view change_kind_name(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added: return "added";
    case ChangeKind::Deleted: return "deleted";
    // Modified breaks out of the switch to the final return, so every path through the function
    // returns.
    case ChangeKind::Modified: break;
  }
  return "modified";
}

char change_kind_letter(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Added: return 'A';
    case ChangeKind::Deleted: return 'D';
    case ChangeKind::Modified: break;
  }
  return 'M';
}

std::vector<core::Json> status_entries_json(const Overlay& overlay, const SpecTree& base) {
  std::vector<core::Json> entries;
  for (const auto& [path, content] : overlay) {
    core::Json entry = core::Json::object();
    entry["path"] = path;
    entry["change"] = change_kind_name(change_kind(base, path, content));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<core::Json> diff_entries_json(const Overlay& overlay, const SpecTree& base) {
  // Index i follows the same overlay order as the entries, so each "unified" joins its own path. A
  // deletion is diffed against "".
  std::vector<core::Json> entries = status_entries_json(overlay, base);
  std::size_t i = 0;
  for (const auto& [path, content] : overlay) {
    entries[i++]["unified"] = unified_diff(path, old_text_of(base, path), content ? *content : std::string());
  }
  return entries;
}

Overlay filter_diff_overlay(const Overlay& overlay, const std::set<std::string>& filters) {
  // The set is copied to a vector because path_matches_filters takes a list.
  const std::vector<std::string> filter_list(filters.begin(), filters.end());
  Overlay filtered;
  for (const auto& [path, content] : overlay) {
    if (!path_matches_filters(path, filter_list)) continue;
    std::optional<std::string> shown = content;
    // Content is shown in canonical form when canonicalizing succeeds and as written when it
    // fails. Deletions stay without content.
    if (content) {
      spec::SpecResult<std::string> canonical = spec::canonicalize_spec_file(path, *content);
      if (canonical.ok()) shown = std::move(canonical.value());
    }
    filtered.emplace(path, std::move(shown));
  }
  return filtered;
}

std::string unified_diff(std::string_view path, std::string_view old_text, std::string_view new_text) {
  // The old and new sides are labelled "a/{path}" and "b/{path}".
  return diff::unified_diff(fmt::format("a/{}", path), fmt::format("b/{}", path), old_text, new_text);
}

std::vector<std::pair<ReplacementKey, std::set<std::string>>> repeated_replacement_groups(
    const ReplacementTable& table) {
  std::vector<std::pair<ReplacementKey, std::set<std::string>>> groups;
  for (const auto& [key, paths] : table) {
    // Only replacements seen in two or more paths are kept; a replacement made in one file is not
    // repeated.
    if (paths.size() >= 2) groups.emplace_back(key, paths);
  }
  return groups;
}

std::string diff_stat(const SpecTree& base, const Overlay& overlay) {
  std::string text;
  ReplacementTable table;
  for (const auto& [path, content] : overlay) {
    const std::string_view old_text = old_text_of(base, path);
    const std::string_view new_text = content ? std::string_view(*content) : std::string_view();
    std::size_t inserted = 0, deleted = 0;
    // Lines are summed over the change regions; for example, one region that removes 2 lines and
    // adds 1 gives "+1 -2".
    for (const diff::ChangeRegion& region : diff::change_regions(old_text, new_text)) {
      deleted += region.removed.size();
      inserted += region.added.size();
      // Each region keys the table by its trimmed removed and added lines and adds the path, so
      // the same edit in several files collects under one key.
      table[{trimmed(region.removed), trimmed(region.added)}].insert(path);
    }
    // No content marks a deletion, and content for a path not in the base marks an addition; a
    // modification has no label.
    const char* label = !content ? " (deleted)" : base.count(path) ? "" : " (added)";
    text += fmt::format(" {} | +{} -{}{}\n", path, inserted, deleted, label);
  }
  // The count is the overlay's size, deletions included.
  text += fmt::format(" {} file(s) changed\n", overlay.size());
  const auto groups = repeated_replacement_groups(table);
  if (!groups.empty()) {
    text += "repeated replacements:\n";
    for (const auto& [key, paths] : groups) {
      text += fmt::format(" {} files:\n", paths.size());
      for (const std::string& line : key.first) text += fmt::format("   -{}\n", line);
      for (const std::string& line : key.second) text += fmt::format("   +{}\n", line);
    }
  }
  return text;
}

}  // namespace qm::commands
