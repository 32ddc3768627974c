#include "commands/output/table.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>

#include "commands/output/streams.h"
#include "commands/output/terminal_text.h"
#include "core/float_text.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// Removes the trailing Unicode White_Space characters of `text` after its
// first `keep` bytes: ASCII ones byte by byte, others decoded.
void trim_end(std::string& text, std::size_t keep) {
  while (text.size() > keep) {
    const auto last = static_cast<unsigned char>(text.back());
    if (last < 0x80) {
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

const Json* lookup_pointer(const Json& element, std::string_view key) {
  try {
    Json::json_pointer pointer{std::string(key)};
    if (!element.contains(pointer)) return nullptr;
    return &element.at(pointer);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

namespace {

// write_table_row with the character count of each cell given.
void append_row(const std::vector<std::size_t>& widths, std::span<const std::string_view> cells,
                const std::size_t* chars, std::string& out) {
  const std::size_t line_start = out.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += cells[i];
    if (i + 1 < cells.size()) {
      const std::size_t width = i < widths.size() ? widths[i] : 0;
      out.append(width > chars[i] ? width - chars[i] + 2 : 2, ' ');
    }
  }
  trim_end(out, line_start);
  out += '\n';
}

}  // namespace

void write_table_row(const std::vector<std::size_t>& widths, std::span<const std::string_view> cells,
                     std::string& out) {
  std::vector<std::size_t> chars;
  chars.reserve(cells.size());
  for (std::string_view cell : cells) chars.push_back(core::char_count(cell));
  append_row(widths, cells, chars.data(), out);
}

std::string render_table(const std::vector<std::string>& headers, const std::vector<TableRow>& rows) {
  std::vector<TableRowView> views;
  views.reserve(rows.size());
  for (const TableRow& row : rows) views.emplace_back(row.begin(), row.end());
  return render_table(headers, views);
}

namespace {

// Lays the table out into `out`; with `write`, hands the text over whenever
// it passes `piece` bytes, and the rest at the end.
void lay_out_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows, std::string& out,
                   const std::function<void(std::string_view)>* write, std::size_t piece) {
  // Cells come from replies and files: their control characters are shown
  // escaped, and the columns are as wide as what is shown. Rows with nothing
  // to escape are laid out as they are. A plain cell (printable ASCII) has
  // as many characters as bytes.
  std::deque<std::string> escaped_cells;
  std::deque<TableRowView> escaped_rows;
  std::vector<const TableRowView*> shown(rows.size());
  std::vector<std::size_t> chars;  // of every shown cell, row after row
  for (std::size_t r = 0; r < rows.size(); ++r) {
    shown[r] = &rows[r];
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      const std::string_view cell = rows[r][i];
      if (is_plain_one_line(cell)) {
        chars.push_back(cell.size());
        continue;
      }
      if (shown[r] == &rows[r]) shown[r] = &escaped_rows.emplace_back(rows[r]);
      escaped_rows.back()[i] = escaped_cells.emplace_back(one_line_text(cell));
      chars.push_back(core::char_count(escaped_cells.back()));
    }
  }
  const TableRowView header_row(headers.begin(), headers.end());
  std::vector<std::size_t> widths;
  widths.reserve(headers.size());
  for (const std::string& header : headers) widths.push_back(core::char_count(header));
  std::size_t at = 0;
  for (const TableRowView* row : shown) {
    for (std::size_t i = 0; i < row->size(); ++i, ++at) {
      if (i < widths.size()) widths[i] = std::max(widths[i], chars[at]);
    }
  }
  std::size_t line_size = 1;
  for (std::size_t width : widths) line_size += width + 2;
  // Enough unless cells have characters of several bytes.
  out.reserve(write ? piece + line_size : line_size * (rows.size() + 1));
  write_table_row(widths, header_row, out);
  at = 0;
  for (const TableRowView* row : shown) {
    append_row(widths, *row, chars.data() + at, out);
    at += row->size();
    if (write && out.size() >= piece) {
      (*write)(out);
      out.clear();
    }
  }
  if (write && !out.empty()) (*write)(out);
}

}  // namespace

std::string render_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows) {
  std::string out;
  lay_out_table(headers, rows, out, nullptr, 0);
  return out;
}

void write_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows,
                 const std::function<void(std::string_view)>& write) {
  std::string out;
  lay_out_table(headers, rows, out, &write, std::size_t{64} << 10);
}

std::string render_list(const Json& list, const std::vector<Column>& columns) {
  std::vector<std::string> headers;
  headers.reserve(columns.size());
  for (const Column& column : columns) headers.emplace_back(column.header);
  std::vector<TableRow> rows;
  if (list.is_array()) {
    for (const Json& element : list) {
      TableRow row;
      for (const Column& column : columns) {
        bool timestamp = column.key.size() >= 3 && column.key.substr(column.key.size() - 3) == "_at";
        row.push_back(timestamp ? cell_time(element, column.key) : cell(element, column.key));
      }
      rows.push_back(std::move(row));
    }
  }
  return render_table(headers, rows);
}

std::string cell(const Json& element, std::string_view key) {
  const Json* found = nullptr;
  if (!key.empty() && key.front() == '/') {
    found = lookup_pointer(element, key);
  } else if (element.is_object()) {
    auto it = element.find(std::string(key));
    if (it != element.end()) found = &*it;
  }
  return found ? cell_text(*found) : "-";
}

std::string cell_time(const Json& element, std::string_view key) {
  std::string text = cell(element, key);
  if (text.size() >= 20 && text[10] == 'T') {
    // Cut before a character that would be split (left to us: keep whole
    // characters, so a multi-byte one at the cut is dropped).
    std::size_t end = 19;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "Z";
  }
  return text;
}

std::string cell_text(const Json& value) {
  std::string text = raw_cell_text(value);
  return is_plain_one_line(text) ? text : one_line_text(text);
}

std::string raw_cell_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "-";
    case Json::value_t::boolean: return value.get<bool>() ? "yes" : "no";
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_float: return core::format_double(value.get<double>());
    case Json::value_t::string: {
      const auto& text = value.get_ref<const std::string&>();
      return text.empty() ? "-" : text;
    }
    case Json::value_t::array: {
      if (value.empty()) return "-";
      std::string out;
      bool first = true;
      for (const Json& element : value) {
        if (!first) out += ',';
        first = false;
        out += raw_cell_text(element);
      }
      return out;
    }
    case Json::value_t::object: {
      if (auto it = value.find("display_name"); it != value.end() && it->is_string()) {
        return it->get<std::string>();
      }
      if (value.empty()) return "-";
      std::string out;
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        out += key;
        out += '=';
        out += raw_cell_text(member);
      }
      return out;
    }
    default: return "-";
  }
}

std::string render_fields(const FieldList& fields) {
  // Labels are mostly the view's own, but some are the names of a reply's
  // members: escaped as the values are.
  std::vector<std::string> labels;
  labels.reserve(fields.size());
  std::size_t longest = 0;
  for (const auto& field : fields) longest = std::max(longest, labels.emplace_back(one_line_text(field.first)).size());
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string& label = labels[i];
    const std::string& value = fields[i].second;
    out += label;
    out += ':';
    out.append(longest - label.size() + 1, ' ');
    out += one_line_text(value);
    out += '\n';
  }
  return out;
}

void print_object_fields(CommandContext& ctx, const Json& value) {
  if (ctx.json) {
    print_json(ctx, value);
    return;
  }
  FieldList fields;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) fields.emplace_back(key, cell_text(member));
  }
  if (fields.empty()) return;
  write_stdout(ctx, render_fields(fields));
}

std::vector<std::string> item_kinds(const std::vector<Json>& items) {
  std::vector<std::string> kinds;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    if (auto it = item.find("kind"); it != item.end() && it->is_string()) kinds.push_back(it->get<std::string>());
  }
  return kinds;
}

std::vector<const Json*> select_by_kind(const std::vector<Json>& items, std::string_view name) {
  std::vector<const Json*> selected;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    if (auto it = item.find("kind"); it != item.end() && it->is_string() && it->get_ref<const std::string&>() == name) {
      selected.push_back(&item);
    }
  }
  return selected;
}

std::vector<std::string> agent_kind_names(const std::vector<core::AgentKind>& kinds) {
  std::vector<std::string> names;
  names.reserve(kinds.size());
  for (core::AgentKind kind : kinds) names.emplace_back(core::agent_kind_name(kind));
  return names;
}

}  // namespace qm::commands
