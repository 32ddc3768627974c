/*
 * TableRows keeps every escaped cell in one string, cells_. cell_ends_ and row_ends_ mark where
 * each cell and each row stop, and widths_ holds the widest character count of each column,
 * starting from the headers. lay_out turns those offsets back into string_views for
 * write_table_row, which pads and trims each line; text builds one string, while write flushes
 * whole lines once the buffer passes 64 KiB.
 */
#include "commands/output/table_rows.h"

#include <algorithm>
#include <optional>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "core/unicode.h"

namespace qm::commands {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{64} << 10;

// Removes the trailing Unicode White_Space characters of `text` after its
// first `keep` bytes: ASCII ones byte by byte, others decoded.
void trim_end(std::string& text, std::size_t keep) {
  // Trimming stops at keep, which is the current line's start, so earlier lines in out and their
  // line ends are never touched.
  while (text.size() > keep) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
      // ASCII white space here is the space and bytes 9 to 13; any other ASCII byte ends the
      // trimming.
      if (last != ' ' && (last < '\t' || last > '\r')) return;
      text.pop_back();
      continue;
    }
    std::size_t start = text.size() - 1;
    while (start > keep && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t pos = start;
    std::optional<char32_t> ch = core::decode_utf8(text, pos);
    if (!ch || pos != text.size() || !core::is_white_space(*ch)) return;
    text.resize(start);
  }
}

}  // namespace

void write_table_row(const std::vector<std::size_t>& widths, std::span<const std::string_view> cells,
                     std::string& out) {
  const std::size_t line_start = out.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += cells[i];
    if (i + 1 < cells.size()) {
      const std::size_t width = i < widths.size() ? widths[i] : 0;
      const std::size_t chars = core::char_count(cells[i]);
      // A cell at least as wide as its column still gets two spaces: with width 5, "abc" gets 4
      // spaces and "abcdefg" gets 2.
      out.append(width > chars ? width - chars + 2 : 2, ' ');
    }
  }
  trim_end(out, line_start);
  out += '\n';
}

TableRows::TableRows(std::vector<std::string> headers) : headers_(std::move(headers)) {
  widths_.reserve(headers_.size());
  for (const std::string& header : headers_) widths_.push_back(core::char_count(header));
}

void TableRows::add_cell(std::string_view cell) {
  // The column is the number of cells since the previous row's end: with row_ends_ {3} and five
  // cell ends, the new cell goes in column 2.
  const std::size_t column = cell_ends_.size() - (row_ends_.empty() ? 0 : row_ends_.back());
  std::size_t chars = cell.size();  // a plain cell (printable ASCII) has a character per byte
  if (is_plain_one_line(cell)) {
    cells_ += cell;
  } else {
    const std::string shown = one_line_text(cell);
    chars = core::char_count(shown);
    cells_ += shown;
  }
  cell_ends_.push_back(cells_.size());
  if (column < widths_.size()) widths_[column] = std::max(widths_[column], chars);
}

void TableRows::add(std::span<const std::string_view> cells) {
  for (std::string_view cell : cells) add_cell(cell);
  row_ends_.push_back(cell_ends_.size());
}

void TableRows::add(std::span<const std::string> cells) {
  for (const std::string& cell : cells) add_cell(cell);
  row_ends_.push_back(cell_ends_.size());
}

void TableRows::keep_first(std::size_t count) {
  if (count >= row_ends_.size()) return;
  row_ends_.resize(count);
  // Both are cut at the last kept row's end, so keep_first(0) leaves only the headers.
  cell_ends_.resize(row_ends_.empty() ? 0 : row_ends_.back());
  cells_.resize(cell_ends_.empty() ? 0 : cell_ends_.back());
  // The widths of the rows kept.
  for (std::size_t i = 0; i < headers_.size(); ++i) widths_[i] = core::char_count(headers_[i]);
  std::size_t cell = 0;
  std::size_t start = 0;
  for (std::size_t row_end : row_ends_) {
    for (std::size_t column = 0; cell < row_end; ++cell, ++column) {
      const std::size_t chars = core::char_count(std::string_view(cells_).substr(start, cell_ends_[cell] - start));
      if (column < widths_.size()) widths_[column] = std::max(widths_[column], chars);
      start = cell_ends_[cell];
    }
  }
}

void TableRows::lay_out(std::string& out, const std::function<void(std::string_view)>* write) const {
  std::size_t line_size = 1;
  for (std::size_t width : widths_) line_size += width + 2;
  // Enough unless cells have characters of several bytes.
  out.reserve(write ? kPieceBytes + line_size : line_size * (row_ends_.size() + 1));
  const std::vector<std::string_view> header_line(headers_.begin(), headers_.end());
  write_table_row(widths_, header_line, out);
  std::vector<std::string_view> line;
  std::size_t cell = 0;
  std::size_t start = 0;
  for (std::size_t row_end : row_ends_) {
    line.clear();
    for (; cell < row_end; ++cell) {
      line.push_back(std::string_view(cells_).substr(start, cell_ends_[cell] - start));
      start = cell_ends_[cell];
    }
    write_table_row(widths_, line, out);
    // Flushing only after a whole row keeps every piece made of complete lines; a piece can run
    // past 64 KiB by up to one line.
    if (write && out.size() >= kPieceBytes) {
      (*write)(out);
      out.clear();
    }
  }
  if (write && !out.empty()) (*write)(out);
}

void TableRows::write(const std::function<void(std::string_view)>& write) const {
  std::string out;
  lay_out(out, &write);
}

std::string TableRows::text() const {
  std::string out;
  lay_out(out, nullptr);
  return out;
}

}  // namespace qm::commands
