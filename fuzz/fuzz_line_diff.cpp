// Two texts from arbitrary bytes (split at the first NUL, else halved): the
// line diff's edit script covers both line lists in order, with no gap and
// no two Equal or two change operations in a row, and turns the old lines
// into the new ones; the unified diff is empty exactly when the lines are
// equal, and applied to the old text, checking every context line and hunk
// range, it gives the new text byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "diff/line_diff.h"
#include "diff/lines.h"
#include "diff/unified.h"

namespace {

using qm::diff::EditOp;
using qm::diff::OpKind;
using Lines = std::vector<std::string_view>;

void check_script(const Lines& old_lines, const Lines& new_lines) {
  const std::vector<EditOp> script = qm::diff::diff_lines(old_lines, new_lines);
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  Lines rebuilt;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const EditOp& op = script[i];
    if (op.old_index != old_at || op.new_index != new_at) std::abort();
    if (op.old_length > old_lines.size() - old_at || op.new_length > new_lines.size() - new_at) std::abort();
    if (i > 0 && (op.kind == OpKind::Equal) == (script[i - 1].kind == OpKind::Equal)) std::abort();
    switch (op.kind) {
      case OpKind::Equal:
        if (op.old_length != op.new_length || op.old_length == 0) std::abort();
        for (std::size_t k = 0; k < op.old_length; ++k) {
          if (old_lines[op.old_index + k] != new_lines[op.new_index + k]) std::abort();
        }
        break;
      case OpKind::Delete:
        if (op.old_length == 0 || op.new_length != 0) std::abort();
        break;
      case OpKind::Insert:
        if (op.old_length != 0 || op.new_length == 0) std::abort();
        break;
      case OpKind::Replace:
        if (op.old_length == 0 || op.new_length == 0) std::abort();
        break;
    }
    for (std::size_t k = 0; k < op.new_length; ++k) rebuilt.push_back(new_lines[op.new_index + k]);
    old_at += op.old_length;
    new_at += op.new_length;
  }
  if (old_at != old_lines.size() || new_at != new_lines.size() || rebuilt != new_lines) std::abort();
}

// Reads "{start}" or "{start},{count}" at `pos`; the 0-based first line.
bool read_range(std::string_view text, std::size_t& pos, std::size_t& first, std::size_t& count) {
  auto number = [&](std::size_t& value) {
    const std::size_t begin = pos;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - begin < 12) {
      value = value * 10 + static_cast<std::size_t>(text[pos++] - '0');
    }
    return pos > begin;
  };
  std::size_t start = 0;
  if (!number(start)) return false;
  count = 1;
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    if (!number(count)) return false;
  }
  if (count == 0) {
    first = start;  // the line before an empty range
    return true;
  }
  if (start == 0) return false;
  first = start - 1;
  return true;
}

// The unified diff applied to the old lines: the new text, or an abort on
// any header, range or context line that does not fit.
std::string apply_unified(std::string_view diff, const Lines& old_lines) {
  const Lines lines = qm::diff::split_lines(diff);
  if (lines.size() < 3 || lines[0] != "--- old\n" || lines[1] != "+++ new\n") std::abort();
  std::string out;
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  std::size_t i = 2;
  while (i < lines.size()) {
    std::string_view header = lines[i++];
    if (!header.starts_with("@@ -") || !header.ends_with(" @@\n")) std::abort();
    std::size_t pos = 4;
    std::size_t old_first = 0, old_count = 0, new_first = 0, new_count = 0;
    if (!read_range(header, pos, old_first, old_count) || header.substr(pos, 2) != " +") std::abort();
    pos += 2;
    if (!read_range(header, pos, new_first, new_count) || header.substr(pos) != " @@\n") std::abort();
    if (old_first < old_at || old_first > old_lines.size()) std::abort();
    for (; old_at < old_first; ++old_at, ++new_at) out += old_lines[old_at];
    if (new_first != new_at) std::abort();
    std::size_t old_seen = 0, new_seen = 0;
    while (i < lines.size() && !lines[i].starts_with("@@ ")) {
      const char marker = lines[i][0];
      if (marker != ' ' && marker != '-' && marker != '+') std::abort();
      std::string line(lines[i++].substr(1));
      if (i < lines.size() && lines[i] == "\\ No newline at end of file\n") {
        if (line.empty() || line.back() != '\n') std::abort();
        line.pop_back();
        ++i;
      }
      if (marker == ' ' || marker == '-') {
        if (old_at >= old_lines.size() || old_lines[old_at] != line) std::abort();
        ++old_at;
        ++old_seen;
      }
      if (marker == ' ' || marker == '+') {
        out += line;
        ++new_at;
        ++new_seen;
      }
    }
    if (old_seen != old_count || new_seen != new_count) std::abort();
  }
  for (; old_at < old_lines.size(); ++old_at) out += old_lines[old_at];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view old_text = nul == std::string_view::npos ? input.substr(0, size / 2) : input.substr(0, nul);
  const std::string_view new_text = nul == std::string_view::npos ? input.substr(size / 2) : input.substr(nul + 1);

  const Lines old_lines = qm::diff::split_lines(old_text);
  const Lines new_lines = qm::diff::split_lines(new_text);
  check_script(old_lines, new_lines);
  check_script(qm::diff::split_lines_at_line_feeds(old_text), qm::diff::split_lines_at_line_feeds(new_text));
  const std::vector<EditOp> same = qm::diff::diff_lines(old_lines, old_lines);
  if (same.size() > 1 || (same.size() == 1 && same[0].kind != OpKind::Equal)) std::abort();

  const std::string unified = qm::diff::unified_diff("old", "new", old_text, new_text);
  const bool same_lines = old_lines == new_lines;
  if (unified.empty() != same_lines) std::abort();
  if (qm::diff::change_regions(old_text, new_text).empty() != same_lines) std::abort();
  if (!same_lines && apply_unified(unified, old_lines) != new_text) std::abort();
  return 0;
}
