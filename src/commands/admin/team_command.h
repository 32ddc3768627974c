#pragma once
// `quillctl team`: teams of the tenant and their members.
//
//   team list                   GET    /api/v1/teams (every page)
//   team show TEAM              GET    /api/v1/teams/{team}
//   team create SLUG            POST   /api/v1/teams {"display_name","external_id","slug"}
//   team update TEAM            PATCH  /api/v1/teams/{team} (only the options given)
//   team delete TEAM            DELETE /api/v1/teams/{team}
//   team member add TEAM USER   PUT    /api/v1/teams/{team}/members/{user} {}
//   team member remove TEAM USER DELETE /api/v1/teams/{team}/members/{user}
//
// TEAM is an id or slug (resolve_team), USER an id, subject, e-mail address
// or display name (resolve_member); the team is resolved before the member.
// The messages repeat TEAM and USER as typed. Each subcommand's record
// below is filled by its row (team_command.cpp).
#include <optional>
#include <string>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace team {
struct List {};
struct Show {
  std::string team;
};
struct Create {
  std::string slug;
  std::optional<std::string> display_name;
  std::optional<std::string> external_id;
};
struct Update {
  std::string team;
  std::optional<std::string> display_name;
  std::optional<std::string> external_id;
};
struct Delete {
  std::string team;
};
struct MemberAdd {
  std::string team;
  std::string user;
};
struct MemberRemove {
  std::string team;
  std::string user;
};
}  // namespace team

extern const CommandRecord kTeamCommand;

}  // namespace qm::commands
