/*
 * Builds the optional request members and the collection/id paths that the administration commands
 * send to the server.
 */
#include "commands/admin/admin_support.h"

#include <fmt/format.h>

namespace qm::commands {

core::Json text_or_null(const std::optional<std::string>& text) {
  return text ? core::Json(*text) : core::Json(nullptr);
}

std::string object_path(std::string_view collection, const ResolvedId& id) {
  return fmt::format("{}/{}", collection, id.path_segment());
}

}  // namespace qm::commands
