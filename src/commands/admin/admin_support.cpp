#include "commands/admin/admin_support.h"

#include <fmt/format.h>

namespace qm::commands {

CommandSpec group_spec(std::string name, std::string about) {
  CommandSpec spec = subcommand_spec(std::move(name), std::move(about));
  spec.group();
  return spec;
}

void unknown_subcommand(Matches& matches, std::string_view name) {
  throw matches.error(fmt::format("unrecognized subcommand '{}'", name));
}

core::Json text_or_null(const std::optional<std::string>& text) {
  return text ? core::Json(*text) : core::Json(nullptr);
}

std::string object_path(std::string_view collection, const ResolvedId& id) {
  return fmt::format("{}/{}", collection, id.path_segment());
}

}  // namespace qm::commands
