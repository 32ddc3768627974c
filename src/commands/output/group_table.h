#pragma once
// Tables of grouped counts: the server groups items by a list of keys the
// user chose, each group carrying the values of those keys in its `key`
// object. One column per key, one row per group.
#include <string>
#include <vector>

#include "commands/output/table.h"
#include "core/json.h"

namespace qm::commands {

// The group keys upper-cased, one header per key, control characters
// escaped (one_line_text).
std::vector<std::string> group_headers(const std::vector<std::string>& keys);
// For each key, the cell text of the group's `key` member of that name
// ("-" when the group has none).
TableRow group_key_cells(const std::vector<std::string>& keys, const core::Json& group);

}  // namespace qm::commands
