/*
 * Implements the role-binding command group. augment_role_binding_command registers the list,
 * create, review and delete rows; each row binds parsed options into a role_binding record and
 * hands it to a run_ handler. Each handler builds a path under /api/v1/role-bindings, sends one
 * request of its own through the API helpers, and prints through print_role_bindings or
 * print_done. create alone resolves names first: the subject goes through resolve_member or
 * resolve_team, and only then is the scope built, so a missing or invalid scope is reported after
 * the lookup request.
 */
#include "commands/admin/role_binding_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/admin/admin_support.h"
#include "commands/admin/admin_views.h"
#include "commands/admin/resolve.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "core/selector.h"

namespace qm::commands {

using core::Json;

namespace {

constexpr std::string_view kRoleBindings = "/api/v1/role-bindings";

std::string binding_path(const std::string& id) {
  // The id is typed by the user, so it goes through arg_path_segment. The tests show "rb 1" sent
  // as rb%201 and ".." rejected before any request.
  return fmt::format("{}/{}", kRoleBindings, api::arg_path_segment(id));
}

// The scope object: exactly one of --tenant, --owner and --selector.
Json scope_of(const role_binding::Create& create) {
  // This counts the scope options given. With --tenant and --owner both set, given is 2 and the
  // call fails; with none, it is 0.
  const int given = int(create.tenant) + int(create.owner.has_value()) + int(create.selector.has_value());
  if (given != 1) throw message_error("give one of --tenant, --owner TEAM or --selector S");
  if (create.tenant) return Json{{"tenant", true}};
  if (create.owner) return Json{{"owner", *create.owner}};
  // An invalid selector throws from parse_selector_option. The tests see this as a usage error
  // starting with "invalid selector: ".
  return Json{{"selector", core::selector_to_json(parse_selector_option(*create.selector))}};
}

int run_role_binding_list(const role_binding::List& list, CommandContext& ctx) {
  // --due only adds the due=true query; the reply is printed as received.
  const std::string path = list.due ? fmt::format("{}?due=true", kRoleBindings) : std::string(kRoleBindings);
  print_role_bindings(ctx, api::get_json(ctx.api(), path));
  return 0;
}

}  // namespace

int run_role_binding_create(const role_binding::Create& create, CommandContext& ctx) {
  // Equal has_value results mean both or neither were given, so both cases are rejected before any
  // resolution request.
  if (create.user.has_value() == create.team.has_value()) throw message_error("give --user or --team");
  const bool is_user = create.user.has_value();
  // Resolution runs before scope_of builds the body, so a scope error comes after the lookup GET.
  const ResolvedId subject = is_user ? resolve_member(ctx, *create.user) : resolve_team(ctx, *create.team);
  // Only the resolved id is sent, never the typed name. expires and review_due go as typed, or as
  // null when absent.
  const Json body{{"subject_kind", is_user ? "user" : "team"},
                  {"subject_id", subject.id},
                  {"role", create.role},
                  {"scope", scope_of(create)},
                  {"expires_at", text_or_null(create.expires)},
                  {"review_due", text_or_null(create.review_due)}};
  const Json reply = api::post_json(ctx.api(), kRoleBindings, body);
  // The confirmation shows the id taken from the server's reply.
  return print_done(ctx, reply, fmt::format("created role binding {}", cell(reply, "id")));
}

namespace {

int run_role_binding_review(const role_binding::Review& review, CommandContext& ctx) {
  const std::string path = binding_path(review.id) + "/review";
  // review_due is always in the body, as null when --next is absent.
  Json body{{"review_due", text_or_null(review.next)}};
  // --no-expiry sends an explicit null. Without --no-expiry or --expires, the expires_at key is
  // left out of the body entirely.
  if (review.no_expiry) {
    body["expires_at"] = nullptr;
  } else if (review.expires) {
    body["expires_at"] = *review.expires;
  }
  const Json reply = api::post_json(ctx.api(), path, body);
  // The message echoes the id as typed, not in its encoded form.
  return print_done(ctx, reply, fmt::format("reviewed role binding {}", review.id));
}

int run_role_binding_delete(const role_binding::Delete& del, CommandContext& ctx) {
  api::delete_json(ctx.api(), binding_path(del.id));
  // print_done gets a null reply because the delete's reply is not read.
  return print_done(ctx, nullptr, fmt::format("deleted role binding {}", del.id));
}

CommandSpec augment_role_binding_command(CommandSpec command) {
  using role_binding::Create;
  using role_binding::Delete;
  using role_binding::List;
  using role_binding::Review;
  command.add(command_row<run_role_binding_list>(
      "list", "Role bindings", Effect::RemoteRead,
      {arg<&List::due>(ArgSpec::flag("due", "due", "Only bindings to review: due or expired"))}));
  command.add(command_row<run_role_binding_create>(
      "create", "Bind a role", Effect::RemoteWrite,
      {
          // Exactly one subject: each is required unless the other is
          // given, and the two conflict.
          arg<&Create::user>(ArgSpec::option("user", "user", "USER", "").require_unless("team").conflicts("team")),
          arg<&Create::team>(ArgSpec::option("team", "team", "TEAM", "").require_unless("user")),
          arg<&Create::role>(ArgSpec::option("role", "role", "ROLE", "").require()),
          // At most one scope; the handler asks for one when none is given.
          arg<&Create::tenant>(ArgSpec::flag("tenant", "tenant", "").conflicts("owner").conflicts("selector")),
          arg<&Create::owner>(ArgSpec::option("owner", "owner", "OWNER", "").conflicts("selector")),
          arg<&Create::selector>(ArgSpec::option("selector", "selector", "SELECTOR", "")),
          arg<&Create::expires>(ArgSpec::option("expires", "expires", "EXPIRES", "Expiry (RFC 3339)")),
          arg<&Create::review_due>(ArgSpec::option("review_due", "review-due", "REVIEW_DUE",
                                                   "When the binding is due for review (RFC 3339)")),
      }));
  // --expires conflicts with --no-expiry, so the handler never sees both; --next conflicts with
  // neither.
  command.add(command_row<run_role_binding_review>(
      "review", "Record a review of a role binding", Effect::RemoteWrite,
      {arg<&Review::id>(ArgSpec::positional_arg("id", "ID", "").require()),
       arg<&Review::next>(
           ArgSpec::option("next", "next", "NEXT", "The next review (RFC 3339); without it, no further review")),
       arg<&Review::expires>(
           ArgSpec::option("expires", "expires", "EXPIRES", "A new expiry (RFC 3339)").conflicts("no_expiry")),
       arg<&Review::no_expiry>(ArgSpec::flag("no_expiry", "no-expiry", "Remove the expiry"))}));
  command.add(
      command_row<run_role_binding_delete>("delete", "Delete a role binding", Effect::RemoteWrite,
                                           {arg<&Delete::id>(ArgSpec::positional_arg("id", "ID", "").require())}));
  return command;
}

}  // namespace

// constinit requires this record to be initialized at compile time, so it is ready before any
// dynamic initialization that reads it.
constinit const CommandRecord kRoleBindingCommand{"role-binding", "Role bindings", Server::Called, Shape::Group,
                                                  augment_role_binding_command};

}  // namespace qm::commands
