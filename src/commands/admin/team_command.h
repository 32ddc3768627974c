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
// The messages repeat TEAM and USER as typed.
#include <optional>
#include <string>
#include <variant>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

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
using TeamMemberCommand = std::variant<team::MemberAdd, team::MemberRemove>;
namespace team {
struct Member {
  TeamMemberCommand command;
};
}  // namespace team
using TeamCommand = std::variant<team::List, team::Show, team::Create, team::Update, team::Delete, team::Member>;

CommandSpec augment_team_command(CommandSpec command);
TeamCommand team_command_from_matches(Matches& matches);
int run_team_command(TeamCommand command, CommandContext& ctx);

extern const CommandRecord kTeamCommand;

}  // namespace qm::commands
