#pragma once
// `quillctl user`: the members of the tenant; `quillctl tenant`: the tenant
// with its limits and usage.
//
//   user list            GET   /api/v1/users (every page)
//   user add USERNAME    POST  /api/v1/users {"username":…}     "added {} ({})"
//   user disable USER    PATCH /api/v1/users/{id} {"disabled":true}   "disabled {USER}"
//   user enable USER     PATCH /api/v1/users/{id} {"disabled":false}  "enabled {USER}"
//   tenant show          GET   /api/v1/tenant
//
// USER is an id, subject, e-mail address or display name (resolve_member);
// the messages repeat it as typed. JSON mode prints the replies.
#include <string>
#include <variant>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

namespace user {
struct List {};
struct Add {
  std::string username;
};
struct Disable {
  std::string user;
};
struct Enable {
  std::string user;
};
}  // namespace user
using UserCommand = std::variant<user::List, user::Add, user::Disable, user::Enable>;

namespace tenant {
struct Show {};
}  // namespace tenant
using TenantCommand = std::variant<tenant::Show>;

CommandSpec augment_user_command(CommandSpec command);
UserCommand user_command_from_matches(Matches& matches);
int run_user_command(UserCommand command, CommandContext& ctx);

CommandSpec augment_tenant_command(CommandSpec command);
TenantCommand tenant_command_from_matches(Matches& matches);
int run_tenant_command(TenantCommand command, CommandContext& ctx);

extern const CommandRecord kUserCommand;
extern const CommandRecord kTenantCommand;

}  // namespace qm::commands
