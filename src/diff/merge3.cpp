/*
 * Merges two edited texts against their common base, line by line, and returns the merged text
 * with a count of conflict blocks. change_hunks diffs each side against the base. merge3 then
 * walks both hunk lists in base order through two SideCursor values. It grows each region from the
 * earliest remaining hunk until no hunk of either side starts at or before the region's end. For
 * each region, region_lines rebuilds what each side made of those base lines, and the region is
 * written as one side's lines or as a conflict block, with unchanged base lines copied between
 * regions.
 */
#include "diff/merge3.h"

#include <algorithm>

#include "diff/line_diff.h"
#include "diff/lines.h"

namespace qm::diff {

namespace {

// Copies lines [start, end) as they are; each view keeps its own line feed, so nothing is inserted
// between them.
void append_lines(std::string& out, const std::vector<std::string_view>& lines, std::size_t start, std::size_t end) {
  for (std::size_t i = start; i < end; ++i) out += lines[i];
}

void append_lines(std::string& out, const std::vector<std::string_view>& lines) {
  append_lines(out, lines, 0, lines.size());
}

// Every piece written ends with a line feed, whatever the inputs' last line.
void repair_line_end(std::string& out) {
  // For base "a", ours "b", theirs "c", ours' only line "b" has no line feed, and this adds one
  // before the "=======" line so the two do not fuse.
  if (!out.empty() && out.back() != '\n') out += '\n';
}

bool ends_with_line_feed(std::string_view text) { return !text.empty() && text.back() == '\n'; }

// The hunks of one side taken into the region, and where the next one starts.
struct SideCursor {
  // The side's hunks in base order, as change_hunks built them; the cursor only reads them.
  const std::vector<Hunk>& hunks;
  // Index of the first hunk not yet placed in a region; it only grows, so each hunk joins exactly
  // one region.
  std::size_t next = 0;
  // Pointers into hunks, valid while that vector lives; merge3 clears them at the start of each
  // region.
  std::vector<const Hunk*> taken;

  bool has_next() const { return next < hunks.size(); }
  const Hunk& peek() const { return hunks[next]; }
  // Takes the hunks that start at or before the region's end, raising it.
  bool take_up_to(std::size_t& region_end) {
    bool took = false;
    while (has_next() && peek().base_start <= region_end) {
      region_end = std::max(region_end, peek().base_end);
      taken.push_back(&hunks[next++]);
      took = true;
    }
    // Reports whether anything was taken, so merge3 repeats until neither side takes more.
    return took;
  }
};

}  // namespace

// One hunk per non-Equal op of diff_lines, except that an op starting exactly where the previous
// hunk ends in the base is folded into it, so a deletion directly followed by an insertion becomes
// one replacement.
std::vector<Hunk> change_hunks(const std::vector<std::string_view>& base, const std::vector<std::string_view>& side) {
  std::vector<Hunk> hunks;
  for (const EditOp& op : diff_lines(base, side)) {
    if (op.kind == OpKind::Equal) continue;
    // The op's lines on the side; these views point into the side's text, which must outlive the
    // hunks.
    const auto first = side.begin() + std::ptrdiff_t(op.new_index);
    const auto last = first + std::ptrdiff_t(op.new_length);
    // Ops with at least one equal base line between them stay apart: base a b c d against X c d Y
    // gives [0,2) to X and the pure insertion [4,4) to Y.
    if (!hunks.empty() && hunks.back().base_end == op.old_index) {
      hunks.back().base_end = op.old_index + op.old_length;
      hunks.back().lines.insert(hunks.back().lines.end(), first, last);
    } else {
      hunks.push_back(Hunk{std::vector<std::string_view>(first, last), op.old_index, op.old_index + op.old_length});
    }
  }
  return hunks;
}

// position marks the next base line not yet covered: base lines up to each hunk's start, then the
// hunk's lines, then a jump to its end. Hunks must be in base order and lie inside [start, end).
std::vector<std::string_view> region_lines(const std::vector<std::string_view>& base, std::size_t start,
                                           std::size_t end, const std::vector<const Hunk*>& hunks) {
  std::vector<std::string_view> lines;
  std::size_t position = start;
  for (const Hunk* hunk : hunks) {
    lines.insert(lines.end(), base.begin() + std::ptrdiff_t(position), base.begin() + std::ptrdiff_t(hunk->base_start));
    lines.insert(lines.end(), hunk->lines.begin(), hunk->lines.end());
    position = hunk->base_end;
  }
  lines.insert(lines.end(), base.begin() + std::ptrdiff_t(position), base.begin() + std::ptrdiff_t(end));
  return lines;
}

MergeResult merge3(std::string_view base, std::string_view ours, std::string_view theirs, std::string_view ours_label,
                   std::string_view theirs_label) {
  // These shortcuts return a side without splitting it, so its final line feed, present or
  // missing, stays exactly as given.
  if (ours == theirs || theirs == base) return {std::string(ours), 0};
  if (ours == base) return {std::string(theirs), 0};

  const std::vector<std::string_view> base_lines = split_lines_at_line_feeds(base);
  const std::vector<Hunk> our_hunks = change_hunks(base_lines, split_lines_at_line_feeds(ours));
  const std::vector<Hunk> their_hunks = change_hunks(base_lines, split_lines_at_line_feeds(theirs));

  MergeResult result;
  std::string& out = result.text;
  SideCursor our_side{our_hunks, 0, {}};
  SideCursor their_side{their_hunks, 0, {}};
  std::size_t previous_end = 0;
  for (;;) {
    // The seed: the next hunk that starts first, ours on a tie.
    const Hunk* seed = nullptr;
    // The `>=` picks ours on a tie; it only sets the starting region_end, and take_up_to then
    // pulls in the hunks of both sides.
    if (our_side.has_next() && (!their_side.has_next() || their_side.peek().base_start >= our_side.peek().base_start)) {
      seed = &our_side.peek();
    } else if (their_side.has_next()) {
      seed = &their_side.peek();
    } else {
      // Both lists are exhausted; only the base lines after the last region remain.
      break;
    }
    const std::size_t region_start = seed->base_start;
    std::size_t region_end = seed->base_end;
    our_side.taken.clear();
    their_side.taken.clear();
    // A hunk taken on one side can raise region_end past the start of the other side's next hunk,
    // so passes repeat until one takes nothing. Ours inserting X at 1 ([1,1)) and theirs changing
    // b ([1,2)) give region [1,2): ours X b against theirs B.
    for (bool took = true; took;) {
      took = our_side.take_up_to(region_end);
      // `|| took` sits after the call so theirs is always tried, even when ours took something.
      took = their_side.take_up_to(region_end) || took;
    }

    append_lines(out, base_lines, previous_end, region_start);
    repair_line_end(out);
    const std::vector<std::string_view> our_lines = region_lines(base_lines, region_start, region_end, our_side.taken);
    const std::vector<std::string_view> their_lines =
        region_lines(base_lines, region_start, region_end, their_side.taken);
    // When theirs took nothing here, or both sides made the same lines, ours' lines are written
    // once with no conflict.
    if (their_side.taken.empty() || our_lines == their_lines) {
      append_lines(out, our_lines);
      repair_line_end(out);
    } else if (our_side.taken.empty()) {
      append_lines(out, their_lines);
      repair_line_end(out);
    } else {
      out += "<<<<<<< ";
      out += ours_label;
      out += '\n';
      append_lines(out, our_lines);
      repair_line_end(out);
      out += "=======\n";
      append_lines(out, their_lines);
      repair_line_end(out);
      out += ">>>>>>> ";
      out += theirs_label;
      out += '\n';
      ++result.conflicts;
    }
    // The next gap of base lines starts after this region.
    previous_end = region_end;
  }
  append_lines(out, base_lines, previous_end, base_lines.size());
  repair_line_end(out);

  // The final line feed is dropped only for a clean merge where no input ended with one: base
  // "a\nb\nc", ours "A\nb\nc" and theirs "a\nb\nC" give "A\nb\nC".
  if (!ends_with_line_feed(base) && !ends_with_line_feed(ours) && !ends_with_line_feed(theirs) && !out.empty() &&
      out.back() == '\n' && result.conflicts == 0) {
    out.pop_back();
  }
  return result;
}

}  // namespace qm::diff
