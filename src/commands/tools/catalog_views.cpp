/*
 * Renders catalog replies as text: a search reply's items become one table row per plugin, and a
 * single plugin becomes aligned fields followed by an options table built from its JSON schema and
 * then its sample config. Both public functions pass the reply to show_view together with a lambda
 * that builds the text view; the tests show JSON mode printing the reply unchanged instead.
 */
#include "commands/tools/catalog_views.h"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/output/table.h"
#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// Each column pairs a header with the item member it shows.
const std::vector<Column> kPluginColumns = {{"SECTION", "section"},
                                            {"PLUGIN", "plugin"},
                                            {"SINCE", "since"},
                                            {"DEPRECATED", "deprecated"},
                                            {"DESCRIPTION", "description"}};
const std::vector<std::string> kOptionHeaders = {"OPTION", "TYPE", "REQUIRED", "DEFAULT", "DESCRIPTION"};

// The text before the first line end ("\r\n" or "\n").
std::string_view first_line(std::string_view text) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return text;
  std::string_view line = text.substr(0, end);
  // Drops the '\r' of a "\r\n" ending, so "How often\r\nmore" gives "How often".
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// One options-table row for the schema property `name`: its type, whether the schema's required
// array lists it, its default, and the first line of its description.
TableRow option_row(const std::string& name, const Json& option, const Json& required) {
  const Json& type = member_or_null(option, "type");
  // A string type prints as is; other forms go through cell_text, which the tests show joining
  // ["string","null"] as string,null.
  std::string type_text = type.is_string() ? type.get<std::string>() : cell_text(type);
  bool is_required = false;
  if (required.is_array()) {
    for (const Json& entry : required) {
      // Entries of required that are not strings, such as 3, never match a name.
      if (entry.is_string() && entry.get_ref<const std::string&>() == name) is_required = true;
    }
  }
  const Json& default_value = member_or_null(option, "default");
  // A string default prints raw (10s), a null one as "-", and anything else as compact JSON, e.g.
  // true or ["a","b"].
  std::string default_text = default_value.is_string() ? default_value.get<std::string>()
                             : default_value.is_null() ? std::string("-")
                                                       : core::to_compact_json(default_value);
  return {name, std::move(type_text), is_required ? "yes" : "-", std::move(default_text),
          std::string(first_line(raw_string_member(option, "description")))};
}

std::string render_catalog_plugin(const Json& plugin, core::AgentKind kind, std::string_view catalog_version) {
  std::string text = render_fields({
      {"plugin", fmt::format("{}.{} ({} {})", cell(plugin, "section"), cell(plugin, "plugin"),
                             core::agent_kind_name(kind), catalog_version)},
      {"description", cell(plugin, "description")},
      {"since", cell(plugin, "since")},
      {"deprecated", cell_text(member_or_null(plugin, "deprecated"))},
  });
  const Json& schema = member_or_null(plugin, "schema");
  // The options section appears only when schema.properties is an object: an empty object prints
  // just the header, while an array or a missing schema prints nothing.
  if (const Json* properties = find_member(schema, "properties"); properties && properties->is_object()) {
    const Json& required = member_or_null(schema, "required");
    std::vector<TableRow> rows;
    // Rows follow the order in which the properties object yields its members.
    for (const auto& [name, option] : properties->items()) rows.push_back(option_row(name, option, required));
    text += "\noptions:\n";
    text += indent_lines(render_table(kOptionHeaders, rows));
  }
  std::string_view sample = raw_string_member(plugin, "sample");
  // An empty or missing sample adds no section.
  if (!sample.empty()) {
    text += "\nsample:\n";
    text += file_text(sample);
    // A newline is added only when the sample lacks a final one, so the sample ends on a line
    // break either way.
    if (sample.back() != '\n') text += '\n';
  }
  return text;
}

}  // namespace

void print_catalog_plugins(CommandContext& ctx, const Json& reply) {
  show_view(ctx, reply, [&] { return render_list(member_or_null(reply, "items"), kPluginColumns); });
}

void print_catalog_plugin(CommandContext& ctx, const Json& plugin, core::AgentKind kind,
                          std::string_view catalog_version) {
  show_view(ctx, plugin, [&] { return render_catalog_plugin(plugin, kind, catalog_version); });
}

}  // namespace qm::commands
