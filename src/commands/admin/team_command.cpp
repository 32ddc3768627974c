#include "commands/admin/team_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/output/streams.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kTeams = "/api/v1/teams";

std::string team_path(CommandContext& ctx, const std::string& team) {
  return object_path(kTeams, resolve_team(ctx, team));
}

// The team's member path: the team resolved first, then the user.
std::string member_path(CommandContext& ctx, const std::string& team, const std::string& user) {
  const std::string path = team_path(ctx, team);
  return object_path(path + "/members", resolve_member(ctx, user));
}

int run(const team::List&, CommandContext& ctx) {
  print_teams(ctx, api::get_all_pages(ctx.api(), kTeams));
  return 0;
}

int run(const team::Show& show, CommandContext& ctx) {
  print_team(ctx, api::get_json(ctx.api(), team_path(ctx, show.team)));
  return 0;
}

int run(const team::Create& create, CommandContext& ctx) {
  const Json body{{"slug", create.slug},
                  {"display_name", create.display_name.value_or(create.slug)},
                  {"external_id", text_or_null(create.external_id)}};
  const Json reply = api::post_json(ctx.api(), kTeams, body);
  return print_done(ctx, reply, fmt::format("created team {}", create.slug));
}

int run(const team::Update& update, CommandContext& ctx) {
  const std::string path = team_path(ctx, update.team);
  // Only what was given changes; an empty external id clears it.
  Json body = Json::object();
  if (update.display_name) body["display_name"] = *update.display_name;
  if (update.external_id) body["external_id"] = update.external_id->empty() ? Json(nullptr) : Json(*update.external_id);
  const Json reply = api::update_json(ctx.api(), path, body);
  return print_done(ctx, reply, fmt::format("updated team {}", update.team));
}

int run(const team::Delete& del, CommandContext& ctx) {
  api::delete_json(ctx.api(), team_path(ctx, del.team));
  return print_done(ctx, nullptr, fmt::format("deleted team {}", del.team));
}

int run(const team::MemberAdd& add, CommandContext& ctx) {
  const std::string path = member_path(ctx, add.team, add.user);
  api::send_json(ctx.api(), api::with_json_body(api::new_request(api::HttpMethod::Put, path), Json::object()));
  return print_done(ctx, nullptr, fmt::format("added {} to {}", add.user, add.team));
}

int run(const team::MemberRemove& remove, CommandContext& ctx) {
  api::delete_json(ctx.api(), member_path(ctx, remove.team, remove.user));
  return print_done(ctx, nullptr, fmt::format("removed {} from {}", remove.user, remove.team));
}

int run(const team::Member& member, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, member.command);
}

ArgSpec team_arg() { return ArgSpec::positional_arg("team", "TEAM", "").require(); }
ArgSpec user_arg() { return ArgSpec::positional_arg("user", "USER", "").require(); }

CommandSpec with_team_options(CommandSpec command) {
  command.add(ArgSpec::option("display_name", "display-name", "DISPLAY_NAME", ""));
  command.add(ArgSpec::option("external_id", "external-id", "EXTERNAL_ID", ""));
  return command;
}

TeamMemberCommand member_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  std::string team = sub.take_required("team");
  std::string user = sub.take_required("user");
  if (name == "add") return team::MemberAdd{std::move(team), std::move(user)};
  if (name == "remove") return team::MemberRemove{std::move(team), std::move(user)};
  unknown_subcommand(matches, name);
}

}  // namespace

CommandSpec augment_team_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Teams"));
  command.add(subcommand_spec("show", "A team with its members").add(team_arg()));
  command.add(with_team_options(
      subcommand_spec("create", "Create a team").add(ArgSpec::positional_arg("slug", "SLUG", "").require())));
  command.add(with_team_options(subcommand_spec("update", "Update a team").add(team_arg())));
  command.add(subcommand_spec("delete", "Delete a team").add(team_arg()));
  CommandSpec member = group_spec("member", "Team members");
  member.add(subcommand_spec("add", "Add a member").add(team_arg()).add(user_arg()));
  member.add(subcommand_spec("remove", "Remove a member").add(team_arg()).add(user_arg()));
  command.add(std::move(member));
  return command;
}

TeamCommand team_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return team::List{};
  if (name == "show") return team::Show{sub.take_required("team")};
  if (name == "create") {
    return team::Create{sub.take_required("slug"), sub.take_one("display_name"), sub.take_one("external_id")};
  }
  if (name == "update") {
    return team::Update{sub.take_required("team"), sub.take_one("display_name"), sub.take_one("external_id")};
  }
  if (name == "delete") return team::Delete{sub.take_required("team")};
  if (name == "member") return team::Member{member_command_from_matches(sub)};
  unknown_subcommand(matches, name);
}

int run_team_command(TeamCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

constinit const CommandRecord kTeamCommand =
    command_record<augment_team_command, team_command_from_matches, run_team_command>("team", "Teams", Server::Called,
                                                                                      Shape::Group);

}  // namespace qm::commands
