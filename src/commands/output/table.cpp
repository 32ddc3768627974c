/*
 * Turns JSON values into the text of table cells and field blocks. raw_cell_text flattens any
 * value to one string and cell_text escapes it for a line; cell and cell_time pick a member by
 * name or by JSON Pointer, and column_cells builds one row from them. Every table goes through
 * TableRows, which escapes, measures and lays out the rows; render_table, write_table and
 * render_list differ only in how the rows arrive and whether the text is returned or streamed.
 */
#include "commands/output/table.h"

#include <algorithm>
#include <functional>

#include "commands/output/streams.h"
#include "commands/output/table_rows.h"
#include "commands/output/terminal_text.h"
#include "core/float_text.h"
#include "core/unicode.h"

namespace qm::commands {

using core::Json;

namespace {

// A key that is not a valid JSON Pointer makes the pointer constructor throw; that case, like a
// path absent from the element, gives null so the cell shows "-".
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

std::string render_table(const std::vector<std::string>& headers, const std::vector<TableRow>& rows) {
  TableRows table(headers);
  for (const TableRow& row : rows) table.add(row);
  return table.text();
}

std::string render_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows) {
  TableRows table(headers);
  for (const TableRowView& row : rows) table.add(row);
  return table.text();
}

void write_table(const std::vector<std::string>& headers, std::span<const TableRowView> rows,
                 const std::function<void(std::string_view)>& write) {
  TableRows table(headers);
  for (const TableRowView& row : rows) table.add(row);
  table.write(write);
}

TableRow column_cells(const Json& element, const std::vector<Column>& columns) {
  TableRow row;
  row.reserve(columns.size());
  for (const Column& column : columns) {
    // The "_at" test is made on the key itself, so a pointer key such as "/meta/created_at" is a
    // timestamp too.
    bool timestamp = column.key.size() >= 3 && column.key.substr(column.key.size() - 3) == "_at";
    row.push_back(timestamp ? cell_time(element, column.key) : cell(element, column.key));
  }
  return row;
}

std::string render_list(const Json& list, const std::vector<Column>& columns) {
  std::vector<std::string> headers;
  headers.reserve(columns.size());
  for (const Column& column : columns) headers.emplace_back(column.header);
  TableRows table(std::move(headers));
  if (list.is_array()) {
    // A list that is not an array gives a table of headers only.
    for (const Json& element : list) table.add(column_cells(element, columns));
  }
  return table.text();
}

std::string cell(const Json& element, std::string_view key) {
  const Json* found = nullptr;
  // A key starting with '/' is always read as a JSON Pointer, even on a non-object element; any
  // other key is a member name and needs an object.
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
  // Only a text of at least 20 bytes with 'T' at index 10 is cut: "YYYY-MM-DDTHH:MM:SS.fff+00:00"
  // keeps its first 19 bytes and gets "Z".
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
    // Null, an empty string, an empty array and an empty object all show as "-". Nested values are
    // flattened with their raw text, so escaping happens once, in cell_text.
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
      // An object with a string "display_name" shows only that name. Otherwise {"a":1,"b":[2,3]}
      // gives "a=1,b=2,3", because the commas inside a nested array are not set apart.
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
  // The longest escaped label sets the padding, so the labels "id" and "name" give "id:   x" and
  // "name: y".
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
  // An empty object, or a value that is not an object, prints nothing at all, not even a line end.
  if (fields.empty()) return;
  write_stdout(ctx, render_fields(fields));
}

std::vector<std::string> item_kinds(const std::vector<Json>& items) {
  std::vector<std::string> kinds;
  for (const Json& item : items) {
    // Items that are not objects, or that lack a string "kind", are skipped, so the result can be
    // shorter than items.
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
      // These pointers point into items, so they stay valid only while that vector is alive and
      // unchanged.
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
