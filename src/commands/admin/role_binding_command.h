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
// resolved before the scope is judged. Each subcommand's record below is
// filled by its row (role_binding_command.cpp).
#include <optional>
#include <string>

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
// The handler of `create`. The parser already asks for one of --user and
// --team and allows at most one scope; the handler checks the subject again
// before anything is sent, and asks for a scope once the subject is
// resolved.
int run_role_binding_create(const role_binding::Create& create, CommandContext& ctx);

extern const CommandRecord kRoleBindingCommand;

}  // namespace qm::commands
