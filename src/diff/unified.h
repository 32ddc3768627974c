#pragma once
// Line diffs of two texts as people and tools read them: the change
// regions, and the unified diff with three lines of context. Texts are cut
// into lines after a line feed, a carriage return and line feed pair, or a
// lone carriage return (lines.h).
#include <string>
#include <string_view>
#include <vector>

namespace qm::diff {

// A maximal run of changes between two equal lines (or the start or end of
// the text): the old lines it removes and the new lines it adds, in order,
// each with its terminator.
struct ChangeRegion {
  std::vector<std::string_view> removed;
  std::vector<std::string_view> added;

  bool operator==(const ChangeRegion&) const = default;
};

std::vector<ChangeRegion> change_regions(std::string_view old_text, std::string_view new_text);

// The unified diff of one file, or "" when the texts have the same lines:
//
//   --- {old_name}
//   +++ {new_name}
//   @@ -3,4 +3,5 @@
//    context line
//   -old line
//   +new line
//
// Hunks carry 3 lines of context; changes 6 or fewer equal lines apart share
// a hunk. A range of one line is its number alone, an empty range the
// number of the line before it and ",0". A line without a terminator is
// followed by "\n\\ No newline at end of file\n". No dates, no section
// headings.
std::string unified_diff(std::string_view old_name, std::string_view new_name, std::string_view old_text,
                         std::string_view new_text);

}  // namespace qm::diff
