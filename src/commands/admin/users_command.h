#pragma once
// `quillctl user`: the members of the tenant.
//
//   user list            GET   /api/v1/users (every page)
//   user add USERNAME    POST  /api/v1/users {"username":…}     "added {} ({})"
//   user disable USER    PATCH /api/v1/users/{id} {"disabled":true}   "disabled {USER}"
//   user enable USER     PATCH /api/v1/users/{id} {"disabled":false}  "enabled {USER}"
//
// USER is an id, subject, e-mail address or display name (resolve_member);
// the messages repeat it as typed. JSON mode prints the replies. Each
// subcommand's record below is filled by its row (users_command.cpp).
#include <string>

#include "commands/framework/command_record.h"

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

extern const CommandRecord kUserCommand;

}  // namespace qm::commands
