#pragma once
// Pieces the administration families share: the grammar's subcommands and
// groups, the reader's error for a subcommand it does not know, request
// members of options, and the path of an object addressed by its resolved id.
#include <optional>
#include <string>
#include <string_view>

#include "commands/admin/resolve.h"
#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"
#include "core/json.h"

namespace qm::commands {

// A subcommand that only groups others: it needs one of them and, called
// bare, shows its help as a usage error.
CommandSpec group_spec(std::string name, std::string about);

// The parse error for a subcommand name the reader does not know.
[[noreturn]] void unknown_subcommand(Matches& matches, std::string_view name);

// The text of an option, or JSON null when it was not given: a request
// member that is always sent.
core::Json text_or_null(const std::optional<std::string>& text);

// "{collection}/{id}" with the id as one path segment (ResolvedId::path_segment).
std::string object_path(std::string_view collection, const ResolvedId& id);

}  // namespace qm::commands
