/*
 * Implements the pin subcommands: each run_pin_* function receives its parsed struct from
 * pin_command.h and talks to the pins endpoints through ctx.api(). augment_pin_command binds every
 * function to its row and argument specs, and kPinCommand hands that builder to the command
 * framework. Argument parsing enforces required values, integer revisions, known kind names and
 * the selector/agent conflict. run_pin_create then checks the combinations the parser cannot,
 * before any request is sent. Output goes through the shared printers, with a JSON form when
 * ctx.json is set.
 */
#include "commands/fleet/pin_command.h"

#include <fmt/format.h>

#include "api/operations.h"
#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/agent_args.h"
#include "commands/fleet/rollout_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_checks.h"
#include "commands/framework/value_lists.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"
#include "core/selector.h"

namespace qm::commands {

using core::Json;

namespace {

// Absent text becomes JSON null, so starts_at and expires_at are present in every create body.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

int run_pin_list(const pin::List&, CommandContext& ctx) {
  print_pins(ctx, api::get_json(ctx.api(), "/api/v1/pins"));
  return 0;
}

int run_pin_create(const pin::Create& create, CommandContext& ctx) {
  Json body{{"revision", create.revision},
            {"reason", create.reason},
            {"starts_at", optional_text(create.from)},
            {"expires_at", optional_text(create.until)}};
  // The parser already rejects --selector together with --agent, so only the case with neither
  // reaches the last branch. A selector pin needs at least one kind, and each --kind is sent in
  // order, repeats included.
  if (create.selector && !create.agent) {
    if (create.kind.empty()) throw message_error("a selector pin needs --kind");
    body["selector"] = core::selector_to_json(parse_selector_option(*create.selector));
    body["agent_kinds"] = agent_kind_names(create.kind);
  } else if (create.agent && !create.selector) {
    if (create.kind.size() > 1) throw message_error("an agent pin takes one --kind");
    std::optional<core::AgentKind> kind;
    if (!create.kind.empty()) kind = create.kind.front();
    // Resolves the host to one agent. Without a kind, a host with several agents raises a usage
    // error and nothing is posted.
    Json agent = api::resolve_host_agent(ctx.api(), *create.agent, kind);
    body["agent_id"] = member_or_null(agent, "id");
  } else {
    throw message_error("give --selector with --kind, or --agent HOST");
  }
  print_pin_created(ctx, api::post_json(ctx.api(), "/api/v1/pins", body));
  return 0;
}

int run_pin_delete(const pin::Delete& remove, CommandContext& ctx) {
  // The id is encoded as a single path segment, so "p 1" becomes "p%201"; the server's reply body
  // is not printed.
  api::delete_json(ctx.api(), "/api/v1/pins/" + api::arg_path_segment(remove.id));
  if (ctx.json) {
    print_json(ctx, Json{{"deleted", remove.id}});
  } else {
    print_line(ctx, fmt::format("deleted pin {}", remove.id));
  }
  return 0;
}

// The rows of `quillctl pin`, in the order of the grammar.
CommandSpec augment_pin_command(CommandSpec command) {
  using pin::Create;
  command.add(command_row<run_pin_list>("list", "Pins, including scheduled ones", Effect::RemoteRead));
  command.add(command_row<run_pin_create>(
      "create", "Pin agents to a revision", Effect::RemoteWrite,
      {arg<&Create::revision>(ArgSpec::option("revision", "revision", "REVISION", "").checked(int64_value()).require(),
                              checked_int64),
       arg<&Create::selector>(ArgSpec::option("selector", "selector", "SELECTOR", "").conflicts("agent")),
       arg<&Create::kind>(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames).append(),
                          agent_kind_value),
       arg<&Create::agent>(
           ArgSpec::option("agent", "agent", "AGENT", "Pin one agent (host name)").conflicts("selector")),
       arg<&Create::reason>(ArgSpec::option("reason", "reason", "REASON", "").require()),
       arg<&Create::from>(ArgSpec::option("from", "from", "FROM", "Start time (RFC 3339)")),
       arg<&Create::until>(ArgSpec::option("until", "until", "UNTIL", "End time (RFC 3339)"))}));
  command.add(command_row<run_pin_delete>("delete", "Remove a pin; its agents follow the release again",
                                          Effect::RemoteWrite,
                                          {arg<&pin::Delete::id>(ArgSpec::positional_arg("id", "ID", "").require())}));
  return command;
}

}  // namespace

constinit const CommandRecord kPinCommand{"pin", "Pins", Server::Called, Shape::Group, augment_pin_command};

}  // namespace qm::commands
