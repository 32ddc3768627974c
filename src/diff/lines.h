#pragma once
// Texts cut into lines for the line diff. A line keeps its terminator, so
// that two texts that differ only in their final line feed differ in their
// last line; an empty text has no lines, and text after the last
// terminator is one more line without one.
#include <string_view>
#include <vector>

namespace qm::diff {

// Cut after every line feed, every carriage return and line feed pair, and
// every carriage return not followed by a line feed.
std::vector<std::string_view> split_lines(std::string_view text);

// Cut after every line feed only; a carriage return is an ordinary byte.
std::vector<std::string_view> split_lines_at_line_feeds(std::string_view text);

}  // namespace qm::diff
