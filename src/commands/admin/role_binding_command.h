#pragma once
// `quillctl role-binding`: grants of a role to a user or a team within a
// scope (the tenant, what a team owns, what a label selector matches), with
// an optional expiry and review date.
//
//   list [--due]       GET    /api/v1/role-bindings[?due=true] (one page)
//   create ...         POST   /api/v1/role-bindings
//                        {"expires_at","review_due","role","scope","subject_id","subject_kind"}
//   review ID ...      POST   /api/v1/role-bindings/{ID}/review {"expires_at"?,"review_due"}
//   delete ID          DELETE /api/v1/role-bindings/{ID}
//
// Usage errors of create: "give --user or --team", "give one of --tenant,
// --owner TEAM or --selector S", "invalid selector: {}". The subject is
// resolved before the scope is judged.
#include <optional>
#include <string>
#include <variant>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

namespace role_binding {
struct List {
  bool due = false;
};
struct Create {
  std::optional<std::string> user;
  std::optional<std::string> team;
  std::string role;
  bool tenant = false;
  std::optional<std::string> owner;
  std::optional<std::string> selector;
  std::optional<std::string> expires;
  std::optional<std::string> review_due;
};
struct Review {
  std::string id;
  std::optional<std::string> next;
  std::optional<std::string> expires;
  bool no_expiry = false;
};
struct Delete {
  std::string id;
};
}  // namespace role_binding
using RoleBindingCommand =
    std::variant<role_binding::List, role_binding::Create, role_binding::Review, role_binding::Delete>;

CommandSpec augment_role_binding_command(CommandSpec command);
RoleBindingCommand role_binding_command_from_matches(Matches& matches);
int run_role_binding_command(RoleBindingCommand command, CommandContext& ctx);

extern const CommandRecord kRoleBindingCommand;

}  // namespace qm::commands
