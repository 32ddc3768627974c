#pragma once
// Printed forms of the MIB translator's results: the object table, the JSON
// forms of objects and unresolved definitions, and the command's JSON
// document.
#include <optional>
#include <string>
#include <vector>

#include "commands/output/table.h"
#include "core/json.h"
#include "mib/mib_set.h"

namespace qm::commands {

// NAME, OID, KIND, SYNTAX, ACCESS, UNITS.
const std::vector<std::string>& mib_object_headers();

// One row per object, in list order: name, OID, kind, then syntax, access
// and units (an empty cell for a value the object lacks). The cells view
// the objects.
std::vector<TableRowView> build_mib_objects(const std::vector<const mib::MibObject*>& objects);

// {"name", "module", "oid", "kind"} and, only when present, "syntax",
// "access", "units", "index" (non-empty) and "description".
core::Json mib_object_json(const mib::MibObject& object);
// {"name", "module", "parent"}.
core::Json unresolved_object_json(const mib::UnresolvedObject& unresolved);

// {"modules", "objects", "unresolved"} and, when given, "telegraf": the
// set's modules, the selected objects and every unresolved definition.
core::Json mib_document_json(const mib::MibSet& set, const std::vector<const mib::MibObject*>& selected,
                             const std::optional<std::string>& telegraf);

}  // namespace qm::commands
