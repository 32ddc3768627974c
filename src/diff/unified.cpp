/*
 * Produces line diffs of two texts split with split_lines. change_regions lists each changed run's
 * removed and added lines. unified_diff joins changes whose gap is at most twice kContext into one
 * hunk. It derives each hunk's old and new ranges from its first and last change, and writes
 * context, removed and added lines through append_line.
 */
#include "diff/unified.h"

#include <algorithm>

#include "diff/line_diff.h"
#include "diff/lines.h"

namespace qm::diff {

namespace {

// Lines of context around each hunk; twice this (6 equal lines) is also the largest gap that still
// joins two changes.
constexpr std::size_t kContext = 3;

// A hunk's range: "{line}" for one line, "{first},{count}" otherwise, the
// line before the range for an empty one.
std::string range_text(std::size_t start, std::size_t count) {
  // Ranges are 1-based: start 0 with count 1 gives "1", start 0 with count 2 gives "1,2", and an
  // empty range at start 0 gives "0,0", naming the line before it.
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

void append_line(std::string& out, char marker, std::string_view line) {
  out += marker;
  out += line;
  // Only an empty view or a line ending in neither byte gets the line feed and the marker; a line
  // ending in a lone carriage return counts as terminated.
  if (line.empty() || (line.back() != '\n' && line.back() != '\r')) out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::vector<ChangeRegion> change_regions(std::string_view old_text, std::string_view new_text) {
  const std::vector<std::string_view> old_lines = split_lines(old_text);
  const std::vector<std::string_view> new_lines = split_lines(new_text);
  std::vector<ChangeRegion> regions;
  // One region per non-Equal op of diff_lines; Equal ops are skipped.
  for (const EditOp& op : diff_lines(old_lines, new_lines)) {
    if (op.kind == OpKind::Equal) continue;
    ChangeRegion region;
    region.removed.assign(old_lines.begin() + std::ptrdiff_t(op.old_index),
                          old_lines.begin() + std::ptrdiff_t(op.old_index + op.old_length));
    region.added.assign(new_lines.begin() + std::ptrdiff_t(op.new_index),
                        new_lines.begin() + std::ptrdiff_t(op.new_index + op.new_length));
    regions.push_back(std::move(region));
  }
  return regions;
}

std::string unified_diff(std::string_view old_name, std::string_view new_name, std::string_view old_text,
                         std::string_view new_text) {
  const std::vector<std::string_view> old_lines = split_lines(old_text);
  const std::vector<std::string_view> new_lines = split_lines(new_text);
  std::vector<EditOp> changes;
  for (const EditOp& op : diff_lines(old_lines, new_lines)) {
    if (op.kind != OpKind::Equal) changes.push_back(op);
  }
  // Equal texts produce no headers at all, only an empty string.
  if (changes.empty()) return {};

  std::string out;
  out += "--- ";
  out += old_name;
  out += "\n+++ ";
  out += new_name;
  out += '\n';
  for (std::size_t first = 0; first < changes.size();) {
    // The changes of this hunk: those no more than twice the context apart.
    std::size_t last = first;
    // The gap counts the equal old lines between one change's end and the next change's start:
    // changes at old indices 1 and 8 give 8 - 2 = 6 and share a hunk, while 1 and 9 give 7 and
    // split.
    while (last + 1 < changes.size() &&
           changes[last + 1].old_index - (changes[last].old_index + changes[last].old_length) <= 2 * kContext) {
      ++last;
    }
    // Backs off by up to kContext lines, fewer near the top: a change at index 1 starts its hunk
    // at 0.
    const std::size_t old_start = changes[first].old_index - std::min(kContext, changes[first].old_index);
    // Leading context lines are equal on both sides, so the new range starts the same number of
    // lines before the first change's new index.
    const std::size_t new_start = changes[first].new_index - (changes[first].old_index - old_start);
    const std::size_t old_end_of_changes = changes[last].old_index + changes[last].old_length;
    const std::size_t old_end = std::min(old_lines.size(), old_end_of_changes + kContext);
    // Trailing context is clipped at the old text's end and mirrored on the new side. An insertion
    // at the top of a 5-line file gives old 0..3 and new 0..4, so the header is "-1,3 +1,4".
    const std::size_t new_end = changes[last].new_index + changes[last].new_length + (old_end - old_end_of_changes);

    out += "@@ -" + range_text(old_start, old_end - old_start) + " +" + range_text(new_start, new_end - new_start) +
           " @@\n";
    // Context lines are printed from the old text, since they are equal in the new one.
    std::size_t cursor = old_start;
    for (std::size_t k = first; k <= last; ++k) {
      const EditOp& op = changes[k];
      for (; cursor < op.old_index; ++cursor) append_line(out, ' ', old_lines[cursor]);
      for (std::size_t i = 0; i < op.old_length; ++i) append_line(out, '-', old_lines[op.old_index + i]);
      for (std::size_t j = 0; j < op.new_length; ++j) append_line(out, '+', new_lines[op.new_index + j]);
      cursor = op.old_index + op.old_length;
    }
    // Trailing context after the hunk's last change, up to old_end.
    for (; cursor < old_end; ++cursor) append_line(out, ' ', old_lines[cursor]);
    first = last + 1;
  }
  return out;
}

}  // namespace qm::diff
