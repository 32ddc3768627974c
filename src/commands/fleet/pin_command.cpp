#include "commands/fleet/pin_command.h"

#include <fmt/format.h>

#include "api/operations.h"
#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/rollout_views.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/value_checks.h"
#include "commands/framework/value_lists.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"
#include "core/selector.h"

namespace qm::commands {

using core::Json;

namespace {

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

int create(const pin::Create& create, CommandContext& ctx) {
  Json body{{"revision", create.revision},
            {"reason", create.reason},
            {"starts_at", optional_text(create.from)},
            {"expires_at", optional_text(create.until)}};
  if (create.selector && !create.agent) {
    if (create.kind.empty()) throw message_error("a selector pin needs --kind");
    body["selector"] = core::selector_to_json(parse_selector_option(*create.selector));
    body["agent_kinds"] = agent_kind_names(create.kind);
  } else if (create.agent && !create.selector) {
    if (create.kind.size() > 1) throw message_error("an agent pin takes one --kind");
    std::optional<core::AgentKind> kind;
    if (!create.kind.empty()) kind = create.kind.front();
    Json agent = api::resolve_host_agent(ctx.api(), *create.agent, kind);
    body["agent_id"] = member_or_null(agent, "id");
  } else {
    throw message_error("give --selector with --kind, or --agent HOST");
  }
  print_pin_created(ctx, api::post_json(ctx.api(), "/api/v1/pins", body));
  return 0;
}

int remove(const pin::Delete& remove, CommandContext& ctx) {
  api::delete_json(ctx.api(), "/api/v1/pins/" + api::arg_path_segment(remove.id));
  if (ctx.json) {
    print_json(ctx, Json{{"deleted", remove.id}});
  } else {
    print_line(ctx, fmt::format("deleted pin {}", remove.id));
  }
  return 0;
}

}  // namespace

CommandSpec augment_pin_command(CommandSpec command) {
  command.add(subcommand_spec("list", "Pins, including scheduled ones"));
  CommandSpec create = subcommand_spec("create", "Pin agents to a revision");
  create.add(ArgSpec::option("revision", "revision", "REVISION", "").checked(int64_value()).require());
  create.add(ArgSpec::option("selector", "selector", "SELECTOR", "").conflicts("agent"));
  create.add(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames).append());
  create.add(ArgSpec::option("agent", "agent", "AGENT", "Pin one agent (host name)").conflicts("selector"));
  create.add(ArgSpec::option("reason", "reason", "REASON", "").require());
  create.add(ArgSpec::option("from", "from", "FROM", "Start time (RFC 3339)"));
  create.add(ArgSpec::option("until", "until", "UNTIL", "End time (RFC 3339)"));
  command.add(std::move(create));
  CommandSpec remove = subcommand_spec("delete", "Remove a pin; its agents follow the release again");
  remove.add(ArgSpec::positional_arg("id", "ID", "").require());
  command.add(std::move(remove));
  return command;
}

PinCommand pin_command_from_matches(Matches& matches) {
  if (matches.subcommand.empty()) throw matches.error("a subcommand is required but one was not provided");
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return pin::List{};
  if (name == "create") {
    pin::Create create;
    create.revision = checked_int64(sub.take_required("revision"));
    create.selector = sub.take_one("selector");
    for (const std::string& kind : sub.take_all("kind")) {
      if (std::optional<core::AgentKind> parsed = parse_agent_kind(kind)) create.kind.push_back(*parsed);
    }
    create.agent = sub.take_one("agent");
    create.reason = sub.take_required("reason");
    create.from = sub.take_one("from");
    create.until = sub.take_one("until");
    return create;
  }
  if (name == "delete") return pin::Delete{sub.take_required("id")};
  throw matches.error(fmt::format("the subcommand '{}' wasn't recognized", name));
}

int run_pin_command(PinCommand command, CommandContext& ctx) {
  return std::visit(
      [&](const auto& variant) -> int {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_same_v<T, pin::List>) {
          print_pins(ctx, api::get_json(ctx.api(), "/api/v1/pins"));
          return 0;
        } else if constexpr (std::is_same_v<T, pin::Create>) {
          return create(variant, ctx);
        } else {
          return remove(variant, ctx);
        }
      },
      command);
}

constinit const CommandRecord kPinCommand =
    command_record<augment_pin_command, pin_command_from_matches, run_pin_command>("pin", "Pins", Server::Called,
                                                                                   Shape::Group);

}  // namespace qm::commands
