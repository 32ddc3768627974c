#include "diff/line_diff.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

namespace qm::diff {

namespace {

using Index = std::ptrdiff_t;
using LineId = std::uint32_t;

// Which lines of one side are changed, with a false entry before the first
// line and after the last, so that runs can be walked without bounds tests.
class ChangeFlags {
 public:
  explicit ChangeFlags(std::size_t lines) : flags_(lines + 2, 0), lines_(Index(lines)) {}
  char& operator[](Index i) { return flags_[std::size_t(i + 1)]; }
  Index lines() const { return lines_; }

 private:
  std::vector<char> flags_;
  Index lines_;
};

// The lines of both sides as numbers: equal lines, equal numbers.
struct NumberedLines {
  std::vector<LineId> old_ids;
  std::vector<LineId> new_ids;
  std::vector<std::size_t> old_counts;  // per number: how often the old side has it
  std::vector<std::size_t> new_counts;
};

NumberedLines number_lines(std::span<const std::string_view> old_lines, std::span<const std::string_view> new_lines) {
  NumberedLines numbered;
  std::unordered_map<std::string_view, LineId> ids;
  ids.reserve(old_lines.size() + new_lines.size());
  auto id_of = [&](std::string_view line) {
    auto [it, added] = ids.emplace(line, LineId(ids.size()));
    if (added) {
      numbered.old_counts.push_back(0);
      numbered.new_counts.push_back(0);
    }
    return it->second;
  };
  for (std::string_view line : old_lines) {
    LineId id = id_of(line);
    numbered.old_ids.push_back(id);
    ++numbered.old_counts[id];
  }
  for (std::string_view line : new_lines) {
    LineId id = id_of(line);
    numbered.new_ids.push_back(id);
    ++numbered.new_counts[id];
  }
  return numbered;
}

// Myers's search over the lines that both sides have (`a`, `b`), marking
// the changed ones in the flags of the whole sides through `a_index` and
// `b_index` (the whole-side position of each searched line).
class MyersSearch {
 public:
  MyersSearch(const std::vector<LineId>& a, const std::vector<std::size_t>& a_index, ChangeFlags& a_changed,
              const std::vector<LineId>& b, const std::vector<std::size_t>& b_index, ChangeFlags& b_changed)
      : a_(a), a_index_(a_index), a_changed_(a_changed), b_(b), b_index_(b_index), b_changed_(b_changed) {
    const Index diagonals = Index(a.size() + b.size()) + 3;
    furthest_.assign(std::size_t(2 * diagonals + 2), 0);
    forward_ = furthest_.data() + b.size() + 1;
    backward_ = forward_ + diagonals;
    // About the square root of the number of diagonals, at least 256.
    max_cost_ = 1;
    for (Index n = diagonals; n > 0; n >>= 2) max_cost_ <<= 1;
    max_cost_ = std::max<Index>(max_cost_, 256);
  }

  void run() { compare(0, Index(a_.size()), 0, Index(b_.size()), false); }

 private:
  struct Split {
    Index a, b;
    bool minimal_before, minimal_after;
  };

  bool same(Index i, Index j) const { return a_[std::size_t(i)] == b_[std::size_t(j)]; }

  void compare(Index a_start, Index a_end, Index b_start, Index b_end, bool need_minimal) {
    while (a_start < a_end && b_start < b_end && same(a_start, b_start)) {
      ++a_start;
      ++b_start;
    }
    while (a_start < a_end && b_start < b_end && same(a_end - 1, b_end - 1)) {
      --a_end;
      --b_end;
    }
    if (a_start == a_end) {
      for (Index j = b_start; j < b_end; ++j) b_changed_[Index(b_index_[std::size_t(j)])] = 1;
    } else if (b_start == b_end) {
      for (Index i = a_start; i < a_end; ++i) a_changed_[Index(a_index_[std::size_t(i)])] = 1;
    } else {
      Split split = find_split(a_start, a_end, b_start, b_end, need_minimal);
      compare(a_start, split.a, b_start, split.b, split.minimal_before);
      compare(split.a, a_end, split.b, b_end, split.minimal_after);
    }
  }

  // The middle snake of the box, searched from its top left (forward) and
  // bottom right (backward) corners at once; diagonals are numbered a - b.
  Split find_split(Index a_start, Index a_end, Index b_start, Index b_end, bool need_minimal) {
    constexpr Index kFar = std::numeric_limits<Index>::max();
    const Index lowest = a_start - b_end, highest = a_end - b_start;
    const Index forward_middle = a_start - b_start, backward_middle = a_end - b_end;
    const bool odd = ((forward_middle - backward_middle) & 1) != 0;
    Index forward_min = forward_middle, forward_max = forward_middle;
    Index backward_min = backward_middle, backward_max = backward_middle;
    forward_[forward_middle] = a_start;
    backward_[backward_middle] = a_end;

    for (Index cost = 1;; ++cost) {
      if (forward_min > lowest) {
        forward_[--forward_min - 1] = -1;
      } else {
        ++forward_min;
      }
      if (forward_max < highest) {
        forward_[++forward_max + 1] = -1;
      } else {
        --forward_max;
      }
      for (Index d = forward_max; d >= forward_min; d -= 2) {
        Index i = forward_[d - 1] >= forward_[d + 1] ? forward_[d - 1] + 1 : forward_[d + 1];
        Index j = i - d;
        while (i < a_end && j < b_end && same(i, j)) {
          ++i;
          ++j;
        }
        forward_[d] = i;
        if (odd && backward_min <= d && d <= backward_max && backward_[d] <= i) return {i, j, true, true};
      }

      if (backward_min > lowest) {
        backward_[--backward_min - 1] = kFar;
      } else {
        ++backward_min;
      }
      if (backward_max < highest) {
        backward_[++backward_max + 1] = kFar;
      } else {
        --backward_max;
      }
      for (Index d = backward_max; d >= backward_min; d -= 2) {
        Index i = backward_[d - 1] < backward_[d + 1] ? backward_[d - 1] : backward_[d + 1] - 1;
        Index j = i - d;
        while (i > a_start && j > b_start && same(i - 1, j - 1)) {
          --i;
          --j;
        }
        backward_[d] = i;
        if (!odd && forward_min <= d && d <= forward_max && i <= forward_[d]) return {i, j, true, true};
      }

      if (need_minimal || cost < max_cost_) continue;

      // Too costly: split where one of the two searches got furthest.
      Index forward_best = -1, forward_best_a = -1;
      for (Index d = forward_max; d >= forward_min; d -= 2) {
        Index i = std::min(forward_[d], a_end);
        Index j = i - d;
        if (b_end < j) {
          i = b_end + d;
          j = b_end;
        }
        if (forward_best < i + j) {
          forward_best = i + j;
          forward_best_a = i;
        }
      }
      Index backward_best = kFar, backward_best_a = kFar;
      for (Index d = backward_max; d >= backward_min; d -= 2) {
        Index i = std::max(a_start, backward_[d]);
        Index j = i - d;
        if (j < b_start) {
          i = b_start + d;
          j = b_start;
        }
        if (i + j < backward_best) {
          backward_best = i + j;
          backward_best_a = i;
        }
      }
      if ((a_end + b_end) - backward_best < forward_best - (a_start + b_start)) {
        return {forward_best_a, forward_best - forward_best_a, true, false};
      }
      return {backward_best_a, backward_best - backward_best_a, false, true};
    }
  }

  const std::vector<LineId>& a_;
  const std::vector<std::size_t>& a_index_;
  ChangeFlags& a_changed_;
  const std::vector<LineId>& b_;
  const std::vector<std::size_t>& b_index_;
  ChangeFlags& b_changed_;
  std::vector<Index> furthest_;
  Index* forward_ = nullptr;
  Index* backward_ = nullptr;
  Index max_cost_ = 256;
};

// A run of changed lines [start, end) of one side; an empty one stands
// between two equal lines where the other side has a run.
struct Group {
  Index start = 0;
  Index end = 0;
};

class Side {
 public:
  Side(const std::vector<LineId>& ids, ChangeFlags& changed) : ids_(ids), changed_(changed) {}

  Group first() {
    Group g;
    while (changed_[g.end]) ++g.end;
    return g;
  }
  // The group after `g`; false at the end of the side.
  bool next(Group& g) {
    if (g.end == changed_.lines()) return false;
    g.start = g.end + 1;
    for (g.end = g.start; changed_[g.end];) ++g.end;
    return true;
  }
  bool previous(Group& g) {
    if (g.start == 0) return false;
    g.end = g.start - 1;
    for (g.start = g.end; changed_[g.start - 1];) --g.start;
    return true;
  }
  // Moves the run one line down when the line after it equals its first
  // line, joining a run that it then touches.
  bool slide_down(Group& g) {
    if (g.end >= changed_.lines() || ids_[std::size_t(g.start)] != ids_[std::size_t(g.end)]) return false;
    changed_[g.start++] = 0;
    changed_[g.end++] = 1;
    while (changed_[g.end]) ++g.end;
    return true;
  }
  bool slide_up(Group& g) {
    if (g.start == 0 || ids_[std::size_t(g.start - 1)] != ids_[std::size_t(g.end - 1)]) return false;
    changed_[--g.start] = 1;
    changed_[--g.end] = 0;
    while (changed_[g.start - 1]) --g.start;
    return true;
  }

 private:
  const std::vector<LineId>& ids_;
  ChangeFlags& changed_;
};

// Slides every run of `side` as far up and then down as it goes, joining
// the runs it meets, and settles it level with the last run of `other`
// that it can stand beside. The groups of the two sides are walked in
// step: between two runs both sides have the same equal lines.
void compact(Side side, Side other) {
  Group g = side.first();
  Group go = other.first();
  for (;;) {
    if (g.end != g.start) {
      Index earliest_end = 0;
      Index end_matching_other = -1;
      Index size = 0;
      do {
        size = g.end - g.start;
        end_matching_other = -1;
        while (side.slide_up(g)) other.previous(go);
        earliest_end = g.end;
        if (go.end > go.start) end_matching_other = g.end;
        while (side.slide_down(g)) {
          other.next(go);
          if (go.end > go.start) end_matching_other = g.end;
        }
      } while (size != g.end - g.start);
      if (g.end != earliest_end && end_matching_other != -1) {
        while (go.end == go.start) {
          side.slide_up(g);
          other.previous(go);
        }
      }
    }
    if (!side.next(g)) break;
    other.next(go);
  }
}

std::vector<EditOp> build_script(ChangeFlags& old_changed, ChangeFlags& new_changed) {
  std::vector<EditOp> script;
  Index i = 0, j = 0;
  const Index n = old_changed.lines(), m = new_changed.lines();
  while (i < n || j < m) {
    const Index i0 = i, j0 = j;
    if (i < n && j < m && !old_changed[i] && !new_changed[j]) {
      while (i < n && j < m && !old_changed[i] && !new_changed[j]) {
        ++i;
        ++j;
      }
      script.push_back({OpKind::Equal, std::size_t(i0), std::size_t(i - i0), std::size_t(j0), std::size_t(j - j0)});
      continue;
    }
    while (i < n && old_changed[i]) ++i;
    while (j < m && new_changed[j]) ++j;
    const OpKind kind = i == i0 ? OpKind::Insert : j == j0 ? OpKind::Delete : OpKind::Replace;
    script.push_back({kind, std::size_t(i0), std::size_t(i - i0), std::size_t(j0), std::size_t(j - j0)});
  }
  return script;
}

}  // namespace

std::vector<EditOp> diff_lines(std::span<const std::string_view> old_lines,
                               std::span<const std::string_view> new_lines) {
  NumberedLines numbered = number_lines(old_lines, new_lines);
  ChangeFlags old_changed(old_lines.size());
  ChangeFlags new_changed(new_lines.size());

  // Lines that the other side lacks are changed whatever the search finds.
  std::vector<LineId> a, b;
  std::vector<std::size_t> a_index, b_index;
  for (std::size_t i = 0; i < numbered.old_ids.size(); ++i) {
    if (numbered.new_counts[numbered.old_ids[i]] == 0) {
      old_changed[Index(i)] = 1;
    } else {
      a.push_back(numbered.old_ids[i]);
      a_index.push_back(i);
    }
  }
  for (std::size_t j = 0; j < numbered.new_ids.size(); ++j) {
    if (numbered.old_counts[numbered.new_ids[j]] == 0) {
      new_changed[Index(j)] = 1;
    } else {
      b.push_back(numbered.new_ids[j]);
      b_index.push_back(j);
    }
  }
  MyersSearch(a, a_index, old_changed, b, b_index, new_changed).run();

  compact(Side(numbered.old_ids, old_changed), Side(numbered.new_ids, new_changed));
  compact(Side(numbered.new_ids, new_changed), Side(numbered.old_ids, old_changed));
  return build_script(old_changed, new_changed);
}

}  // namespace qm::diff
