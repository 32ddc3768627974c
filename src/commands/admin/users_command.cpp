/*
 * Builds the `user` command group. list prints every page of members, and add POSTs a username.
 * disable and enable share set_user_disabled, which resolves USER to an id and PATCHes only the
 * disabled flag. Each write reports through print_done, which prints the reply in JSON mode and
 * the message otherwise.
 */
#include "commands/admin/users_command.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kUsers = "/api/v1/users";

// Disables or enables a member; the message repeats USER as typed.
int set_user_disabled(CommandContext& ctx, const std::string& user, bool disabled) {
  // Resolving first means a missing or ambiguous USER fails before the PATCH is sent; an id-shaped
  // USER needs no search.
  const ResolvedId id = resolve_member(ctx, user);
  // The id is percent-encoded into the path, so "u 1" gives /api/v1/users/u%201.
  const Json reply = api::update_json(ctx.api(), object_path(kUsers, id), Json{{"disabled", disabled}});
  return print_done(ctx, reply, fmt::format("{} {}", disabled ? "disabled" : "enabled", user));
}

int run_user_list(const user::List&, CommandContext& ctx) {
  print_list_pages(ctx, kUsers, users_view());
  return 0;
}

int run_user_add(const user::Add& add, CommandContext& ctx) {
  // Only the username is sent; the message takes the id from the reply, or "-" when the reply has
  // none.
  const Json reply = api::post_json(ctx.api(), kUsers, Json{{"username", add.username}});
  return print_done(ctx, reply, fmt::format("added {} ({})", add.username, cell(reply, "id")));
}

int run_user_disable(const user::Disable& disable, CommandContext& ctx) {
  return set_user_disabled(ctx, disable.user, true);
}

int run_user_enable(const user::Enable& enable, CommandContext& ctx) {
  return set_user_disabled(ctx, enable.user, false);
}

// Required, so `user disable` with no USER fails parsing.
ArgSpec user_arg() { return ArgSpec::positional_arg("user", "USER", "").require(); }

CommandSpec augment_user_command(CommandSpec command) {
  command.add(command_row<run_user_list>("list", "Tenant members", Effect::RemoteRead));
  command.add(command_row<run_user_add>(
      "add", "Add a local user as a member", Effect::RemoteWrite,
      {arg<&user::Add::username>(ArgSpec::positional_arg("username", "USERNAME", "").require())}));
  command.add(command_row<run_user_disable>("disable", "Disable a member", Effect::RemoteWrite,
                                            {arg<&user::Disable::user>(user_arg())}));
  command.add(command_row<run_user_enable>("enable", "Enable a member", Effect::RemoteWrite,
                                           {arg<&user::Enable::user>(user_arg())}));
  return command;
}

}  // namespace

constinit const CommandRecord kUserCommand{"user", "Tenant members", Server::Called, Shape::Group,
                                           augment_user_command};

}  // namespace qm::commands
