#include "commands/output/group_table.h"

#include "commands/output/terminal_text.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

std::vector<std::string> group_headers(const std::vector<std::string>& keys) {
  std::vector<std::string> headers;
  headers.reserve(keys.size());
  // A key may be the name of a member of the reply (the keys of a group).
  for (const std::string& key : keys) headers.push_back(one_line_text(upper_case(key)));
  return headers;
}

TableRow group_key_cells(const std::vector<std::string>& keys, const Json& group) {
  const Json& key_object = member_or_null(group, "key");
  TableRow cells;
  cells.reserve(keys.size());
  for (const std::string& key : keys) {
    const Json* value = find_member(key_object, key);
    cells.push_back(value ? cell_text(*value) : "-");
  }
  return cells;
}

}  // namespace qm::commands
