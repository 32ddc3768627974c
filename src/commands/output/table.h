#pragma once
// Aligned tables, field blocks and single cells made from JSON values.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/framework/context.h"
#include "core/agent_kind.h"
#include "core/json.h"

namespace qm::commands {

// One column of a list view: the header and the key of the cell's value
// ("/a/b" is a JSON Pointer; a key ending in "_at" is a timestamp).
struct Column {
  std::string_view header;
  std::string_view key;
};

using TableRow = std::vector<std::string>;
// A row whose cells view texts kept elsewhere (a large listing need not copy them).
using TableRowView = std::vector<std::string_view>;
using FieldList = std::vector<std::pair<std::string, std::string>>;

// Every cell but the last padded to its column's widest character count plus
// two spaces, line ends trimmed. Control characters in the cells are shown
// escaped (one_line_text).
std::string render_table(const std::vector<std::string>& headers, const std::vector<TableRow>& rows);
std::string render_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows);
// render_table's text, handed to `write` in pieces of about 64 KiB rather
// than built whole: a listing of thousands of rows need not be held twice.
void write_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows,
                 const std::function<void(std::string_view)>& write);
// One line: every cell but the last padded to its column's width plus two
// spaces, the line end trimmed, then "\n".
void write_table_row(const std::vector<std::size_t>& widths, std::span<const std::string_view> cells, std::string& out);
std::string render_list(const core::Json& list, const std::vector<Column>& columns);
// The cells of one element for the columns (cell, or cell_time for a key
// ending in "_at").
TableRow column_cells(const core::Json& element, const std::vector<Column>& columns);

// The text of a value as a cell or a line of output shows it: control
// characters in the value's strings (and in its member names) escaped
// (one_line_text), so the text may go into any line as it is.
std::string cell(const core::Json& element, std::string_view key);
std::string cell_time(const core::Json& element, std::string_view key);
std::string cell_text(const core::Json& value);
// cell_text's text with the value's strings as sent: for a text that is not
// printed as it is (a JSON member, a comparison).
std::string raw_cell_text(const core::Json& value);

// "label: value" lines, values aligned; control characters in the labels and
// values are shown escaped (one_line_text).
std::string render_fields(const FieldList& fields);
// JSON mode: the value as JSON; otherwise its members as a field block.
void print_object_fields(CommandContext& ctx, const core::Json& value);

std::vector<std::string> item_kinds(const std::vector<core::Json>& items);
std::vector<const core::Json*> select_by_kind(const std::vector<core::Json>& items, std::string_view name);
std::vector<std::string> agent_kind_names(const std::vector<core::AgentKind>& kinds);

}  // namespace qm::commands
