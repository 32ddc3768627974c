#pragma once
// The line diff engine: the edit script that turns one list of lines into
// another, lines compared as whole byte strings.
//
// Design. Lines are first replaced by small numbers (equal lines, equal
// numbers). Lines that occur only on one side can be in no common
// subsequence, so they are marked changed at once and left out of the
// search, which keeps the search small when most changed lines are new
// text. The rest goes to Myers's O(ND) algorithm in linear space: find the
// middle snake of the shortest edit path by searching from both ends,
// split there, recurse. When the search of one split grows past a cost of
// about the square root of the input's size, the furthest-reaching path
// found so far is taken as the split instead: the script stays correct but
// may be a little longer than the shortest, and no input can make the
// search quadratic.
//
// Then every run of changed lines is slid up and down over equal lines (a
// run "b" after "a b" can stand before or after the "b") so that runs that
// can touch are joined into one, and a run that can be aligned with a run
// of the other side ends up beside it. The script reports each run of
// changes between two equal lines as one operation: a deletion followed by
// an insertion is one replacement, its old lines first.
//
//   old: a b c d      new: a x c d e
//   script: Equal(0,1 | 0,1) Replace(1,1 | 1,1) Equal(2,2 | 2,2) Insert(4,0 | 4,1)
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace qm::diff {

enum class OpKind { Equal, Delete, Insert, Replace };

// One operation over old lines [old_index, old_index + old_length) and new
// lines [new_index, new_index + new_length). Equal has equal lengths;
// Delete has no new lines, Insert no old lines.
struct EditOp {
  OpKind kind = OpKind::Equal;
  std::size_t old_index = 0;
  std::size_t old_length = 0;
  std::size_t new_index = 0;
  std::size_t new_length = 0;

  bool operator==(const EditOp&) const = default;
};

// The script covers both lists from start to end, in order, without gaps:
// each operation starts where the one before it ended on both sides, and no
// two Equal operations and no two changes follow each other.
std::vector<EditOp> diff_lines(std::span<const std::string_view> old_lines,
                               std::span<const std::string_view> new_lines);

}  // namespace qm::diff
