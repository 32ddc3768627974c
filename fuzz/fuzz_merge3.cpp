// The three-way merge on three texts from arbitrary bytes (base, ours and
// theirs, NUL-separated; missing ones are empty). Identical sides, or a side
// equal to the base, give the other side byte for byte; swapping the sides
// gives as many conflicts and, when there is none, the same text; a merge
// that had to look at the lines ends every line with a line feed unless it
// is clean and no input ends with one; and every line of the result is a
// line of one of the inputs or a conflict marker.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "diff/lines.h"
#include "diff/merge3.h"

namespace {

using qm::diff::merge3;
using qm::diff::MergeResult;

bool same(const MergeResult& result, std::string_view text) { return result.text == text && result.conflicts == 0; }

bool ends_with_line_feed(std::string_view text) { return !text.empty() && text.back() == '\n'; }

std::string_view without_line_feed(std::string_view line) {
  return ends_with_line_feed(line) ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view texts[3];
  std::size_t start = 0;
  for (std::string_view& text : texts) {
    if (start > input.size()) break;
    const std::size_t end = std::min(input.find('\0', start), input.size());
    text = input.substr(start, end - start);
    start = end + 1;
  }
  const std::string_view base = texts[0];
  const std::string_view ours = texts[1];
  const std::string_view theirs = texts[2];

  if (!same(merge3(base, ours, ours, "ours", "theirs"), ours)) std::abort();
  if (!same(merge3(base, base, theirs, "ours", "theirs"), theirs)) std::abort();
  if (!same(merge3(base, ours, base, "ours", "theirs"), ours)) std::abort();

  const MergeResult merged = merge3(base, ours, theirs, "ours", "theirs");
  const MergeResult swapped = merge3(base, theirs, ours, "theirs", "ours");
  if (merged.conflicts != swapped.conflicts) std::abort();
  if (merged.conflicts == 0 && merged.text != swapped.text) std::abort();
  if (ours == theirs || ours == base || theirs == base) return 0;

  const bool some_line_feed = ends_with_line_feed(base) || ends_with_line_feed(ours) || ends_with_line_feed(theirs);
  if (!merged.text.empty() && !ends_with_line_feed(merged.text) && (merged.conflicts > 0 || some_line_feed)) {
    std::abort();
  }

  std::set<std::string_view> known = {"<<<<<<< ours", "=======", ">>>>>>> theirs"};
  for (std::string_view text : texts) {
    for (std::string_view line : qm::diff::split_lines_at_line_feeds(text)) known.insert(without_line_feed(line));
  }
  std::size_t openings = 0;
  for (std::string_view line : qm::diff::split_lines_at_line_feeds(merged.text)) {
    if (!known.contains(without_line_feed(line))) std::abort();
    openings += line == "<<<<<<< ours\n";
  }
  if (openings < merged.conflicts) std::abort();
  return 0;
}
