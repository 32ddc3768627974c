#include "commands/admin/account_commands.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kServiceAccounts = "/api/v1/service-accounts";
constexpr std::string_view kTokens = "/api/v1/tokens";

int run(const service_account::List&, CommandContext& ctx) {
  print_service_accounts(ctx, api::get_json(ctx.api(), kServiceAccounts));
  return 0;
}

int run(const service_account::Create& create, CommandContext& ctx) {
  const Json body{
      {"name", create.name}, {"description", text_or_null(create.description)}, {"owner", text_or_null(create.owner)}};
  const Json reply = api::post_json(ctx.api(), kServiceAccounts, body);
  return print_done(ctx, reply, fmt::format("created service account {} ({})", create.name, cell(reply, "id")));
}

int run(const service_account::Delete& del, CommandContext& ctx) {
  const ResolvedId id = resolve_by_name(ctx, kServiceAccounts, "name", del.account);
  api::delete_json(ctx.api(), object_path(kServiceAccounts, id));
  return print_done(ctx, nullptr, fmt::format("deleted service account {}", del.account));
}

int run(const token::List&, CommandContext& ctx) {
  print_tokens(ctx, api::get_json(ctx.api(), kTokens));
  return 0;
}

int run(const token::Create& create, CommandContext& ctx) {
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

int run(const token::Revoke& revoke, CommandContext& ctx) {
  api::delete_json(ctx.api(), fmt::format("{}/{}", kTokens, api::arg_path_segment(revoke.id)));
  return print_done(ctx, nullptr, fmt::format("revoked token {}", revoke.id));
}

}  // namespace

void print_secret_line(CommandContext& ctx, const Json& reply) {
  const Json* secret = find_member(reply, "token");
  print_line(ctx, secret && secret->is_string() ? secret->get_ref<const std::string&>() : std::string_view());
}

CommandSpec augment_service_account_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Service accounts"));
  command.add(subcommand_spec("create", "Create a service account")
                  .add(ArgSpec::positional_arg("name", "NAME", "").require())
                  .add(ArgSpec::option("description", "description", "DESCRIPTION", ""))
                  .add(ArgSpec::option("owner", "owner", "OWNER", "")));
  command.add(subcommand_spec("delete", "Delete a service account")
                  .add(ArgSpec::positional_arg("account", "ACCOUNT", "").require()));
  return command;
}

ServiceAccountCommand service_account_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return service_account::List{};
  if (name == "create") {
    return service_account::Create{sub.take_required("name"), sub.take_one("description"), sub.take_one("owner")};
  }
  if (name == "delete") return service_account::Delete{sub.take_required("account")};
  unknown_subcommand(matches, name);
}

int run_service_account_command(ServiceAccountCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

CommandSpec augment_token_command(CommandSpec command) {
  command.add(subcommand_spec("list", "API tokens"));
  command.add(subcommand_spec("create", "Create a token; prints it once")
                  .add(ArgSpec::positional_arg("name", "NAME", "").require())
                  .add(ArgSpec::option("service_account", "service-account", "SERVICE_ACCOUNT",
                                       "Owner service account (default: yourself)"))
                  .add(ArgSpec::option("roles", "role", "ROLES", "").append())
                  .add(ArgSpec::option("expires", "expires", "EXPIRES", "Expiry (RFC 3339)")));
  command.add(subcommand_spec("revoke", "Revoke a token").add(ArgSpec::positional_arg("id", "ID", "").require()));
  return command;
}

TokenCommand token_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return token::List{};
  if (name == "create") {
    token::Create create;
    create.name = sub.take_required("name");
    create.service_account = sub.take_one("service_account");
    create.roles = sub.take_all("roles");
    create.expires = sub.take_one("expires");
    return create;
  }
  if (name == "revoke") return token::Revoke{sub.take_required("id")};
  unknown_subcommand(matches, name);
}

int run_token_command(TokenCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

constinit const CommandRecord kServiceAccountCommand =
    command_record<augment_service_account_command, service_account_command_from_matches, run_service_account_command>(
        "service-account", "Service accounts", Server::Called, Shape::Group);
constinit const CommandRecord kTokenCommand =
    command_record<augment_token_command, token_command_from_matches, run_token_command>("token", "API tokens",
                                                                                         Server::Called, Shape::Group);

}  // namespace qm::commands
