/*
 * Renders Telegraf SNMP input options as TOML for named MIB objects. The names are checked first,
 * and then each named object is collected by its kind into scalars and a name-sorted map of tables
 * to chosen columns. Scalars are written first, then each table with its columns, all through
 * render_snmp_field.
 */
#include "mib/telegraf.h"

#include <fmt/format.h>

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/toml_text.h"
#include "mib/select.h"

namespace qm::mib {

namespace {

// An object with no access clause counts as readable; only not-accessible and
// accessible-for-notify are refused.
bool eligible_access(const MibObject& object) {
  return !object.access || (*object.access != "not-accessible" && *object.access != "accessible-for-notify");
}

std::string_view base_type(const MibObject& object) {
  if (!object.syntax) return {};
  const std::string_view syntax = *object.syntax;
  // Takes the syntax up to its first space or parenthesis: "DisplayString (SIZE (0..255))" gives
  // "DisplayString"; with neither present, npos keeps the whole text.
  return syntax.substr(0, syntax.find_first_of(" ("));
}

// A comment ends at the line break, and TOML allows no other control
// characters in it: each becomes a space, so text from a MIB cannot add
// lines to the configuration.
std::string comment_text(std::string text) {
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = ' ';
  }
  return text;
}

// The first table, in set order, that the object lies in.
const MibObject* table_of(const MibSet& set, const MibObject& object) {
  for (const MibObject& candidate : set.objects) {
    if (candidate.kind == MibObjectKind::Table && oid_within(object.oid, candidate.oid)) return &candidate;
  }
  // Null when no table contains the object; the callers then add nothing for it.
  return nullptr;
}

// Table name to chosen columns; an empty set means every column.
using TableSelection = std::map<std::string, std::set<std::string>>;

// Scalars keep request order and may repeat, and rendering drops the repeats. Tables sit in a
// std::map, so they come out sorted by name.
struct Collected {
  std::vector<const MibObject*> scalars;
  TableSelection tables;
};

void collect(const MibSet& set, const MibObject& object, Collected& out) {
  switch (object.kind) {
    case MibObjectKind::Node:
      for (const MibObject& below : set.objects) {
        if (!oid_within(below.oid, object.oid)) continue;
        if (below.kind == MibObjectKind::Table) {
          // A table found below a node is taken whole, which drops any columns chosen for it
          // earlier.
          out.tables[below.name].clear();
        } else if (below.kind == MibObjectKind::Scalar && eligible_access(below)) {
          out.scalars.push_back(&below);
        }
      }
      break;
    // A scalar named directly is kept whatever its access, unlike the scalars found below a node.
    case MibObjectKind::Scalar: out.scalars.push_back(&object); break;
    // clear() marks the table as whole and drops the columns chosen before it. A column named
    // later narrows the table again, so ifTable then ifDescr keeps only ifDescr.
    case MibObjectKind::Table: out.tables[object.name].clear(); break;
    case MibObjectKind::Row:
      if (const MibObject* table = table_of(set, object)) out.tables[table->name].clear();
      break;
    case MibObjectKind::Column:
      if (const MibObject* table = table_of(set, object)) out.tables[table->name].insert(object.name);
      break;
    case MibObjectKind::Notification:
    case MibObjectKind::Conformance: break;
  }
}

}  // namespace

std::string render_telegraf_snmp_toml(const MibSet& set, const std::vector<std::string>& names,
                                      std::string_view instance) {
  std::unordered_map<std::string_view, const MibObject*> by_name;
  // insert_or_assign keeps the last object of a repeated name, unlike select_mib_objects, which
  // keeps the first.
  for (const MibObject& object : set.objects) by_name.insert_or_assign(object.name, &object);

  std::vector<std::string> unknown;
  for (const std::string& name : names) {
    if (!by_name.contains(name)) unknown.push_back(name);
  }
  // Every unknown name is reported before any collecting, so nothing is rendered on failure.
  if (!unknown.empty()) throw UnknownObjects(std::move(unknown));

  Collected collected;
  for (const std::string& name : names) collect(set, *by_name.at(name), collected);

  // The instance is quoted, so a key with dots such as inputs.snmp stays one TOML key.
  const std::string key = quote_toml_string(instance);
  const std::string field_header = fmt::format("[[spec.instances.{}.options.field]]", key);
  const std::string column_header = fmt::format("[[spec.instances.{}.options.table.field]]", key);
  std::string out;
  std::unordered_set<std::string_view> seen;
  for (const MibObject* scalar : collected.scalars) {
    // seen drops a scalar that was named twice, or that was named and also found below a named
    // node.
    if (seen.insert(scalar->name).second) render_snmp_field(out, field_header, *scalar, true, false);
  }
  for (const auto& [name, columns] : collected.tables) {
    const MibObject& table = *by_name.at(name);
    out += fmt::format("[[spec.instances.{}.options.table]]\nname = {}\noid = {}\nindex_as_tag = true\n\n", key,
                       quote_toml_string(name), quote_toml_string(table.oid));
    for (const MibObject& column : set.objects) {
      // Columns are found by their OID within the table. Unreadable ones, such as not-accessible
      // index columns, are skipped even when named.
      if (column.kind != MibObjectKind::Column || !oid_within(column.oid, table.oid) || !eligible_access(column))
        continue;
      if (!columns.empty() && !columns.contains(column.name)) continue;
      render_snmp_field(out, column_header, column, false, true);
    }
  }
  return out;
}

void render_snmp_field(std::string& out, std::string_view header, const MibObject& object, bool scalar, bool tag) {
  // Scalars are polled at instance 0, so 1.3.6.1.2.1.1.3 becomes 1.3.6.1.2.1.1.3.0, while table
  // fields keep the column OID as it is.
  const std::string oid = scalar ? object.oid + ".0" : object.oid;
  out += fmt::format("{}\nname = {}\noid = {}\n", header, quote_toml_string(object.name), quote_toml_string(oid));
  const std::string_view type = base_type(object);
  // Only table fields become tags, and only when the base type is exactly DisplayString or
  // SnmpAdminString; DisplayStringX is not tagged.
  if (tag && (type == "DisplayString" || type == "SnmpAdminString")) out += "is_tag = true\n";
  if (type == "MacAddress" || type == "PhysAddress") {
    out += "conversion = \"hwaddr\"\n";
  } else if (type == "IpAddress") {
    out += "conversion = \"ipaddr\"\n";
  }
  std::vector<std::string> parts;
  if (object.syntax && !object.syntax->empty()) parts.push_back(*object.syntax);
  if (object.units) parts.push_back("units: " + *object.units);
  if (!parts.empty()) out += fmt::format("# {}\n", comment_text(fmt::format("{}", fmt::join(parts, "; "))));
  out += '\n';
}

std::string quote_toml_string(std::string_view text) { return core::toml_json_string(text); }

}  // namespace qm::mib
