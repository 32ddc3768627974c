#pragma once
// The rows of a table as they are shown, gathered before the table is laid
// out: every cell with its control characters escaped (one_line_text), the
// width of each column kept up to date as rows come. The cells of all rows
// share one text, so that a listing of many thousands of rows holds little
// more than the table it prints.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::commands {

class TableRows {
 public:
  explicit TableRows(std::vector<std::string> headers);

  // One row; a row has at most as many cells as the table has headers (a
  // cell beyond them widens nothing).
  void add(std::span<const std::string_view> cells);
  void add(std::span<const std::string> cells);
  std::size_t size() const { return row_ends_.size(); }
  // Keeps the first `count` rows, dropping the others.
  void keep_first(std::size_t count);

  // Every cell but the last of a line padded to its column's widest
  // character count plus two spaces, line ends trimmed; the header line
  // first. `write` gets the text in pieces of whole lines of about 64 KiB.
  void write(const std::function<void(std::string_view)>& write) const;
  // The whole text of the table.
  std::string text() const;

 private:
  void add_cell(std::string_view cell);
  void lay_out(std::string& out, const std::function<void(std::string_view)>* write) const;

  std::vector<std::string> headers_;
  std::vector<std::size_t> widths_;
  std::string cells_;                   // the shown text of every cell, one after the other
  std::vector<std::size_t> cell_ends_;  // where each cell ends in cells_
  std::vector<std::size_t> row_ends_;   // how many cells there are up to each row's end
};

}  // namespace qm::commands
