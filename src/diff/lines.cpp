/*
 * Cuts a text into views over the caller's text, each line keeping its terminator, so the views
 * are only valid while that text lives.
 */
#include "diff/lines.h"

namespace qm::diff {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // For a CR LF pair, step onto the LF so the cut falls after both bytes: "a\r\nb" gives "a\r\n"
    // and "b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  // Text after the last terminator becomes one more line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string_view> split_lines_at_line_feeds(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // Each search resumes just after the previous cut.
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace qm::diff
