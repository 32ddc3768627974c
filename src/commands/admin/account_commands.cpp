#include "commands/admin/account_commands.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kServiceAccounts = "/api/v1/service-accounts";
constexpr std::string_view kTokens = "/api/v1/tokens";

int run_service_account_list(const service_account::List&, CommandContext& ctx) {
  print_service_accounts(ctx, api::get_json(ctx.api(), kServiceAccounts));
  return 0;
}

int run_service_account_create(const service_account::Create& create, CommandContext& ctx) {
  const Json body{
      {"name", create.name}, {"description", text_or_null(create.description)}, {"owner", text_or_null(create.owner)}};
  const Json reply = api::post_json(ctx.api(), kServiceAccounts, body);
  return print_done(ctx, reply, fmt::format("created service account {} ({})", create.name, cell(reply, "id")));
}

int run_service_account_delete(const service_account::Delete& del, CommandContext& ctx) {
  const ResolvedId id = resolve_by_name(ctx, kServiceAccounts, "name", del.account);
  api::delete_json(ctx.api(), object_path(kServiceAccounts, id));
  return print_done(ctx, nullptr, fmt::format("deleted service account {}", del.account));
}

int run_token_list(const token::List&, CommandContext& ctx) {
  print_tokens(ctx, api::get_json(ctx.api(), kTokens));
  return 0;
}

int run_token_create(const token::Create& create, CommandContext& ctx) {
  Json owner = nullptr;
  if (create.service_account) owner = resolve_by_name(ctx, kServiceAccounts, "name", *create.service_account).id;
  Json body{
      {"name", create.name}, {"service_account_id", std::move(owner)}, {"expires_at", text_or_null(create.expires)}};
  if (!create.roles.empty()) body["roles"] = create.roles;
  const Json reply = api::post_json(ctx.api(), kTokens, body);
  if (ctx.json) {
    print_json(ctx, reply);
    return 0;
  }
  print_secret_line(ctx, reply);
  eprint_line(ctx, fmt::format("token {} ({}): shown once, store it now", cell(reply, "name"), cell(reply, "id")));
  return 0;
}

int run_token_revoke(const token::Revoke& revoke, CommandContext& ctx) {
  api::delete_json(ctx.api(), fmt::format("{}/{}", kTokens, api::arg_path_segment(revoke.id)));
  return print_done(ctx, nullptr, fmt::format("revoked token {}", revoke.id));
}

}  // namespace

void print_secret_line(CommandContext& ctx, const Json& reply) {
  const Json* secret = find_member(reply, "token");
  print_line(ctx, secret && secret->is_string() ? secret->get_ref<const std::string&>() : std::string_view());
}

namespace {

CommandSpec augment_service_account_command(CommandSpec command) {
  using service_account::Create;
  using service_account::Delete;
  command.add(command_row<run_service_account_list>("list", "Service accounts", Effect::RemoteRead));
  command.add(command_row<run_service_account_create>(
      "create", "Create a service account", Effect::RemoteWrite,
      {arg<&Create::name>(ArgSpec::positional_arg("name", "NAME", "").require()),
       arg<&Create::description>(ArgSpec::option("description", "description", "DESCRIPTION", "")),
       arg<&Create::owner>(ArgSpec::option("owner", "owner", "OWNER", ""))}));
  command.add(command_row<run_service_account_delete>(
      "delete", "Delete a service account", Effect::RemoteWrite,
      {arg<&Delete::account>(ArgSpec::positional_arg("account", "ACCOUNT", "").require())}));
  return command;
}

CommandSpec augment_token_command(CommandSpec command) {
  using token::Create;
  using token::Revoke;
  command.add(command_row<run_token_list>("list", "API tokens", Effect::RemoteRead));
  command.add(command_row<run_token_create>(
      "create", "Create a token; prints it once", Effect::RemoteWrite,
      {arg<&Create::name>(ArgSpec::positional_arg("name", "NAME", "").require()),
       arg<&Create::service_account>(ArgSpec::option("service_account", "service-account", "SERVICE_ACCOUNT",
                                                     "Owner service account (default: yourself)")),
       arg<&Create::roles>(ArgSpec::option("roles", "role", "ROLES", "").append()),
       arg<&Create::expires>(ArgSpec::option("expires", "expires", "EXPIRES", "Expiry (RFC 3339)"))}));
  command.add(command_row<run_token_revoke>("revoke", "Revoke a token", Effect::RemoteWrite,
                                            {arg<&Revoke::id>(ArgSpec::positional_arg("id", "ID", "").require())}));
  return command;
}

}  // namespace

constinit const CommandRecord kServiceAccountCommand{"service-account", "Service accounts", Server::Called,
                                                     Shape::Group, augment_service_account_command};
constinit const CommandRecord kTokenCommand{"token", "API tokens", Server::Called, Shape::Group, augment_token_command};

}  // namespace qm::commands
