#include "commands/admin/users_command.h"

#include <fmt/format.h>

#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kUsers = "/api/v1/users";

// Disables or enables a member; the message repeats USER as typed.
int set_user_disabled(CommandContext& ctx, const std::string& user, bool disabled) {
  const ResolvedId id = resolve_member(ctx, user);
  const Json reply = api::update_json(ctx.api(), object_path(kUsers, id), Json{{"disabled", disabled}});
  return print_done(ctx, reply, fmt::format("{} {}", disabled ? "disabled" : "enabled", user));
}

int run(const user::List&, CommandContext& ctx) {
  print_users(ctx, api::get_all_pages(ctx.api(), kUsers));
  return 0;
}

int run(const user::Add& add, CommandContext& ctx) {
  const Json reply = api::post_json(ctx.api(), kUsers, Json{{"username", add.username}});
  return print_done(ctx, reply, fmt::format("added {} ({})", add.username, cell(reply, "id")));
}

int run(const user::Disable& disable, CommandContext& ctx) { return set_user_disabled(ctx, disable.user, true); }
int run(const user::Enable& enable, CommandContext& ctx) { return set_user_disabled(ctx, enable.user, false); }

}  // namespace

CommandSpec augment_user_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Tenant members"));
  command.add(subcommand_spec("add", "Add a local user as a member")
                  .add(ArgSpec::positional_arg("username", "USERNAME", "").require()));
  command.add(
      subcommand_spec("disable", "Disable a member").add(ArgSpec::positional_arg("user", "USER", "").require()));
  command.add(subcommand_spec("enable", "Enable a member").add(ArgSpec::positional_arg("user", "USER", "").require()));
  return command;
}

UserCommand user_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return user::List{};
  if (name == "add") return user::Add{sub.take_required("username")};
  if (name == "disable") return user::Disable{sub.take_required("user")};
  if (name == "enable") return user::Enable{sub.take_required("user")};
  unknown_subcommand(matches, name);
}

int run_user_command(UserCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

CommandSpec augment_tenant_command(CommandSpec command) {
  command.add(subcommand_spec("show", "Limits and usage"));
  return command;
}

TenantCommand tenant_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "show") return tenant::Show{};
  unknown_subcommand(matches, name);
}

int run_tenant_command(TenantCommand, CommandContext& ctx) {
  print_tenant(ctx, api::get_json(ctx.api(), "/api/v1/tenant"));
  return 0;
}

constinit const CommandRecord kUserCommand =
    command_record<augment_user_command, user_command_from_matches, run_user_command>("user", "Tenant members",
                                                                                      Server::Called, Shape::Group);
constinit const CommandRecord kTenantCommand =
    command_record<augment_tenant_command, tenant_command_from_matches, run_tenant_command>(
        "tenant", "The tenant", Server::Called, Shape::Group);

}  // namespace qm::commands
