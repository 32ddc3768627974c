#pragma once
// Pieces the administration families share: request members of options,
// and the path of an object addressed by its resolved id.
#include <optional>
#include <string>
#include <string_view>

#include "commands/admin/resolve.h"
#include "core/json.h"

namespace qm::commands {

// The text of an option, or JSON null when it was not given: a request
// member that is always sent.
core::Json text_or_null(const std::optional<std::string>& text);

// "{collection}/{id}" with the id as one path segment (ResolvedId::path_segment).
std::string object_path(std::string_view collection, const ResolvedId& id);

}  // namespace qm::commands
