/*
 * Builds the `team` command group. Each subcommand's row binds parsed arguments into one of the
 * team records and hands it to a run function. That function resolves TEAM, and USER where given,
 * to ids, sends one write or read through the api senders, and reports through print_done or a
 * printer. Names become ids through lookups made before any write, so a name that matches nothing
 * stops the command before anything changes. augment_team_command adds the rows to the spec that
 * kTeamCommand's record supplies, with `member` as a nested group holding add and remove.
 */
#include "commands/admin/team_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kTeams = "/api/v1/teams";

// Resolves TEAM before building the path, so the path holds the id, percent-encoded by
// object_path; for example, the id "t/1" becomes "/api/v1/teams/t%2F1".
std::string team_path(CommandContext& ctx, const std::string& team) {
  return object_path(kTeams, resolve_team(ctx, team));
}

// The team's member path: the team resolved first, then the user.
std::string member_path(CommandContext& ctx, const std::string& team, const std::string& user) {
  // Built first, so an unknown team fails here before any user search is sent.
  const std::string path = team_path(ctx, team);
  return object_path(path + "/members", resolve_member(ctx, user));
}

int run_team_list(const team::List&, CommandContext& ctx) {
  // Fetches every page and prints them with the teams view; if it returns, the status is 0.
  print_list_pages(ctx, kTeams, teams_view());
  return 0;
}

int run_team_show(const team::Show& show, CommandContext& ctx) {
  print_team(ctx, api::get_json(ctx.api(), team_path(ctx, show.team)));
  return 0;
}

int run_team_create(const team::Create& create, CommandContext& ctx) {
  // display_name falls back to the slug, and an absent external id is sent as JSON null, so the
  // body always carries all three keys.
  const Json body{{"slug", create.slug},
                  {"display_name", create.display_name.value_or(create.slug)},
                  {"external_id", text_or_null(create.external_id)}};
  const Json reply = api::post_json(ctx.api(), kTeams, body);
  return print_done(ctx, reply, fmt::format("created team {}", create.slug));
}

int run_team_update(const team::Update& update, CommandContext& ctx) {
  const std::string path = team_path(ctx, update.team);
  // Only what was given changes; an empty external id clears it.
  Json body = Json::object();
  // An empty --display-name is sent as an empty string, unlike an empty external id; with neither
  // option the PATCH body is {}.
  if (update.display_name) body["display_name"] = *update.display_name;
  if (update.external_id) body["external_id"] = update.external_id->empty() ? Json(nullptr) : Json(*update.external_id);
  const Json reply = api::update_json(ctx.api(), path, body);
  return print_done(ctx, reply, fmt::format("updated team {}", update.team));
}

int run_team_delete(const team::Delete& del, CommandContext& ctx) {
  api::delete_json(ctx.api(), team_path(ctx, del.team));
  // The delete reply is dropped; passing nullptr makes JSON mode print only {"ok": true}.
  return print_done(ctx, nullptr, fmt::format("deleted team {}", del.team));
}

int run_team_member_add(const team::MemberAdd& add, CommandContext& ctx) {
  const std::string path = member_path(ctx, add.team, add.user);
  // The member is added by PUT to its own path with an empty object as the body; the reply is not
  // used.
  api::send_json(ctx.api(), api::with_json_body(api::new_request(api::HttpMethod::Put, path), Json::object()));
  return print_done(ctx, nullptr, fmt::format("added {} to {}", add.user, add.team));
}

int run_team_member_remove(const team::MemberRemove& remove, CommandContext& ctx) {
  api::delete_json(ctx.api(), member_path(ctx, remove.team, remove.user));
  return print_done(ctx, nullptr, fmt::format("removed {} from {}", remove.user, remove.team));
}

// Both positionals are required, so `team member add ops` with no USER fails parsing.
ArgSpec team_arg() { return ArgSpec::positional_arg("team", "TEAM", "").require(); }
ArgSpec user_arg() { return ArgSpec::positional_arg("user", "USER", "").require(); }
ArgSpec display_name_option() { return ArgSpec::option("display_name", "display-name", "DISPLAY_NAME", ""); }
ArgSpec external_id_option() { return ArgSpec::option("external_id", "external-id", "EXTERNAL_ID", ""); }

CommandSpec augment_team_command(CommandSpec command) {
  using team::Create;
  using team::Delete;
  using team::MemberAdd;
  using team::MemberRemove;
  using team::Show;
  using team::Update;
  // RemoteRead marks the rows that only read; every other row here is RemoteWrite.
  command.add(command_row<run_team_list>("list", "Teams", Effect::RemoteRead));
  command.add(command_row<run_team_show>("show", "A team with its members", Effect::RemoteRead,
                                         {arg<&Show::team>(team_arg())}));
  command.add(command_row<run_team_create>(
      "create", "Create a team", Effect::RemoteWrite,
      {arg<&Create::slug>(ArgSpec::positional_arg("slug", "SLUG", "").require()),
       arg<&Create::display_name>(display_name_option()), arg<&Create::external_id>(external_id_option())}));
  command.add(
      command_row<run_team_update>("update", "Update a team", Effect::RemoteWrite,
                                   {arg<&Update::team>(team_arg()), arg<&Update::display_name>(display_name_option()),
                                    arg<&Update::external_id>(external_id_option())}));
  command.add(
      command_row<run_team_delete>("delete", "Delete a team", Effect::RemoteWrite, {arg<&Delete::team>(team_arg())}));
  // A nested group: `team member` on its own is a parse error that asks for help.
  command.add(group_row(
      "member", "Team members",
      {command_row<run_team_member_add>("add", "Add a member", Effect::RemoteWrite,
                                        {arg<&MemberAdd::team>(team_arg()), arg<&MemberAdd::user>(user_arg())}),
       command_row<run_team_member_remove>(
           "remove", "Remove a member", Effect::RemoteWrite,
           {arg<&MemberRemove::team>(team_arg()), arg<&MemberRemove::user>(user_arg())})}));
  return command;
}

}  // namespace

// The record names the group, and augment_team_command adds its rows to the spec.
constinit const CommandRecord kTeamCommand{"team", "Teams", Server::Called, Shape::Group, augment_team_command};

}  // namespace qm::commands
