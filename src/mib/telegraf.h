#pragma once
// Telegraf SNMP input options, as spec-file TOML, for chosen MIB objects.
#include <string>
#include <string_view>
#include <vector>

#include "mib/mib_set.h"

namespace qm::mib {

// The options of one Telegraf SNMP instance under spec.instances.<key>:
// plain fields for the scalars named (or below a named node), tables with
// their readable columns for named tables, rows and columns. Empty when
// nothing named is pollable. Throws UnknownObjects when a name matches no
// object; nothing is rendered then.
std::string render_telegraf_snmp_toml(const MibSet& set, const std::vector<std::string>& names,
                                      std::string_view instance);

// Appends one field block: the header line, name, oid (with ".0" for a
// scalar), is_tag for text columns, a conversion for address types, a
// comment with syntax and units, and a blank line.
void render_snmp_field(std::string& out, std::string_view header, const MibObject& object, bool scalar, bool tag);

// A TOML basic string that is also a valid JSON string, with every control
// character escaped (core::toml_json_string): "in\"puts", "a\u007fb".
std::string quote_toml_string(std::string_view text);

}  // namespace qm::mib
