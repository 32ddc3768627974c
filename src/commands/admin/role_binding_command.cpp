#include "commands/admin/role_binding_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "core/selector.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kRoleBindings = "/api/v1/role-bindings";

std::string binding_path(const std::string& id) {
  return fmt::format("{}/{}", kRoleBindings, api::arg_path_segment(id));
}

// The scope object: exactly one of --tenant, --owner and --selector.
Json scope_of(const role_binding::Create& create) {
  const int given = int(create.tenant) + int(create.owner.has_value()) + int(create.selector.has_value());
  if (given != 1) throw message_error("give one of --tenant, --owner TEAM or --selector S");
  if (create.tenant) return Json{{"tenant", true}};
  if (create.owner) return Json{{"owner", *create.owner}};
  return Json{{"selector", core::selector_to_json(parse_selector_option(*create.selector))}};
}

int run(const role_binding::List& list, CommandContext& ctx) {
  const std::string path = list.due ? fmt::format("{}?due=true", kRoleBindings) : std::string(kRoleBindings);
  print_role_bindings(ctx, api::get_json(ctx.api(), path));
  return 0;
}

int run(const role_binding::Create& create, CommandContext& ctx) {
  if (create.user.has_value() == create.team.has_value()) throw message_error("give --user or --team");
  const bool is_user = create.user.has_value();
  const ResolvedId subject = is_user ? resolve_member(ctx, *create.user) : resolve_team(ctx, *create.team);
  const Json body{{"subject_kind", is_user ? "user" : "team"},
                  {"subject_id", subject.id},
                  {"role", create.role},
                  {"scope", scope_of(create)},
                  {"expires_at", text_or_null(create.expires)},
                  {"review_due", text_or_null(create.review_due)}};
  const Json reply = api::post_json(ctx.api(), kRoleBindings, body);
  return print_done(ctx, reply, fmt::format("created role binding {}", cell(reply, "id")));
}

int run(const role_binding::Review& review, CommandContext& ctx) {
  const std::string path = binding_path(review.id) + "/review";
  Json body{{"review_due", text_or_null(review.next)}};
  if (review.no_expiry) {
    body["expires_at"] = nullptr;
  } else if (review.expires) {
    body["expires_at"] = *review.expires;
  }
  const Json reply = api::post_json(ctx.api(), path, body);
  return print_done(ctx, reply, fmt::format("reviewed role binding {}", review.id));
}

int run(const role_binding::Delete& del, CommandContext& ctx) {
  api::delete_json(ctx.api(), binding_path(del.id));
  return print_done(ctx, nullptr, fmt::format("deleted role binding {}", del.id));
}

CommandSpec create_spec() {
  CommandSpec create = subcommand_spec("create", "Bind a role");
  // Exactly one subject: each is required unless the other is given, and
  // the two conflict.
  create.add(ArgSpec::option("user", "user", "USER", "").require_unless("team").conflicts("team"));
  create.add(ArgSpec::option("team", "team", "TEAM", "").require_unless("user"));
  create.add(ArgSpec::option("role", "role", "ROLE", "").require());
  // At most one scope; the handler asks for one when none is given.
  create.add(ArgSpec::flag("tenant", "tenant", "").conflicts("owner").conflicts("selector"));
  create.add(ArgSpec::option("owner", "owner", "OWNER", "").conflicts("selector"));
  create.add(ArgSpec::option("selector", "selector", "SELECTOR", ""));
  create.add(ArgSpec::option("expires", "expires", "EXPIRES", "Expiry (RFC 3339)"));
  create.add(
      ArgSpec::option("review_due", "review-due", "REVIEW_DUE", "When the binding is due for review (RFC 3339)"));
  return create;
}

CommandSpec review_spec() {
  CommandSpec review = subcommand_spec("review", "Record a review of a role binding");
  review.add(ArgSpec::positional_arg("id", "ID", "").require());
  review.add(ArgSpec::option("next", "next", "NEXT", "The next review (RFC 3339); without it, no further review"));
  review.add(ArgSpec::option("expires", "expires", "EXPIRES", "A new expiry (RFC 3339)").conflicts("no_expiry"));
  review.add(ArgSpec::flag("no_expiry", "no-expiry", "Remove the expiry"));
  return review;
}

}  // namespace

CommandSpec augment_role_binding_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Role bindings")
                  .add(ArgSpec::flag("due", "due", "Only bindings to review: due or expired")));
  command.add(create_spec());
  command.add(review_spec());
  command.add(
      subcommand_spec("delete", "Delete a role binding").add(ArgSpec::positional_arg("id", "ID", "").require()));
  return command;
}

RoleBindingCommand role_binding_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return role_binding::List{sub.flag("due")};
  if (name == "create") {
    role_binding::Create create;
    create.user = sub.take_one("user");
    create.team = sub.take_one("team");
    create.role = sub.take_required("role");
    create.tenant = sub.flag("tenant");
    create.owner = sub.take_one("owner");
    create.selector = sub.take_one("selector");
    create.expires = sub.take_one("expires");
    create.review_due = sub.take_one("review_due");
    return create;
  }
  if (name == "review") {
    role_binding::Review review;
    review.id = sub.take_required("id");
    review.next = sub.take_one("next");
    review.expires = sub.take_one("expires");
    review.no_expiry = sub.flag("no_expiry");
    return review;
  }
  if (name == "delete") return role_binding::Delete{sub.take_required("id")};
  unknown_subcommand(matches, name);
}

int run_role_binding_command(RoleBindingCommand command, CommandContext& ctx) {
  return std::visit([&](const auto& variant) { return run(variant, ctx); }, command);
}

constinit const CommandRecord kRoleBindingCommand =
    command_record<augment_role_binding_command, role_binding_command_from_matches, run_role_binding_command>(
        "role-binding", "Role bindings", Server::Called, Shape::Group);

}  // namespace qm::commands
