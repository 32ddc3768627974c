#include "commands/fleet/rollout_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/rollout_views.h"
#include "commands/framework/revisions.h"
#include "commands/framework/value_checks.h"
#include "commands/framework/value_lists.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

ArgSpec ro_arg() { return ArgSpec::positional_arg("ro", "RO", "").require(); }

CommandSpec act_subcommand(std::string name, std::string about) {
  CommandSpec spec = subcommand_spec(std::move(name), std::move(about));
  spec.add(ro_arg());
  spec.add(ArgSpec::option("reason", "reason", "REASON", ""));
  return spec;
}

template <typename Act>
Act act_from_matches(Matches& matches) {
  Act act;
  act.ro = matches.take_required("ro");
  act.reason = matches.take_one("reason");
  return act;
}

// The action name of each steering variant: the subcommand's own name.
template <typename T>
constexpr std::string_view action_name() {
  if constexpr (std::is_same_v<T, rollout::Pause>) return "pause";
  if constexpr (std::is_same_v<T, rollout::Resume>) return "resume";
  if constexpr (std::is_same_v<T, rollout::Advance>) return "advance";
  if constexpr (std::is_same_v<T, rollout::Abort>) return "abort";
  if constexpr (std::is_same_v<T, rollout::Approve>) return "approve";
  if constexpr (std::is_same_v<T, rollout::StartStage>) return "start-stage";
  return "";
}

// The stage `current_stage` points at, when it is an index into `stages`.
const Json* running_stage(const Json& rollout) {
  std::optional<std::int64_t> index = as_int64(member_or_null(rollout, "current_stage"));
  const Json* stages = find_member(rollout, "stages");
  if (!index || !stages || !stages->is_array() || *index < 0) return nullptr;
  if (static_cast<std::uint64_t>(*index) >= stages->size()) return nullptr;
  return &(*stages)[static_cast<std::size_t>(*index)];
}

int list(const rollout::List& list, CommandContext& ctx) {
  print_rollouts(ctx, api::get_all_pages(ctx.api(), api::with_query("/api/v1/rollouts", {{"state", list.state}})));
  return 0;
}

int show(const rollout::Show& show, CommandContext& ctx) {
  print_rollout(ctx, api::get_json(ctx.api(), rollout_path(show.ro)));
  return 0;
}

int start(const rollout::Start& start, CommandContext& ctx) {
  const std::int64_t to = start.to ? *start.to : latest_revision(ctx);
  Json body{{"agent_kind", core::agent_kind_name(start.kind)},
            {"to_revision", to},
            {"policy", start.policy ? Json(*start.policy) : Json(nullptr)}};
  print_rollout_started(ctx, api::post_json(ctx.api(), "/api/v1/rollouts", body));
  return 0;
}

int wait(const rollout::Wait& wait, CommandContext& ctx) {
  const std::string path = rollout_path(wait.ro);
  std::string last_line;
  for (;;) {
    Json rollout = api::get_json(ctx.api(), path);
    std::string line = rollout_progress_line(rollout);
    if (line != last_line) {
      eprint_line(ctx, line);
      last_line = std::move(line);
    }
    std::string_view state = string_member(rollout, "state");
    if (state == "halted" || state == "aborted") {
      print_rollout(ctx, rollout);
      return 3;
    }
    if (state == "completed") {
      print_rollout(ctx, rollout);
      return 0;
    }
    // The server runs the rollout; the loop follows it for as long as it takes.
    ctx.system.sleeper->sleep(ctx.poll_interval);
  }
}

}  // namespace

std::string rollout_path(std::string_view ro) { return "/api/v1/rollouts/" + api::arg_path_segment(ro); }

std::string rollout_progress_line(const Json& rollout) {
  const std::string number = json_text(rollout, "number");
  const std::string_view state = string_member(rollout, "state");
  if (const Json* stage = running_stage(rollout)) {
    return fmt::format("RO-{} {}: stage {} {} {}/{}", number, state, cell(*stage, "name"), cell(*stage, "state"),
                       int64_member_or_zero(*stage, "agents_applied"), int64_member_or_zero(*stage, "agents_total"));
  }
  return fmt::format("RO-{} {}", number, state);
}

int rollout_action(const RolloutAct& act, std::string_view action, CommandContext& ctx) {
  const std::string path = rollout_path(act.ro) + "/" + std::string(action);
  Json body{{"reason", act.reason ? Json(*act.reason) : Json(nullptr)}};
  print_rollout_state(ctx, api::post_json(ctx.api(), path, body));
  return 0;
}

CommandSpec augment_rollout_command(CommandSpec command) {
  CommandSpec list = subcommand_spec("list", "Rollouts");
  list.add(ArgSpec::option("state", "state", "STATE", ""));
  command.add(std::move(list));
  CommandSpec show = subcommand_spec("show", "Stages with agents and guardrail values");
  show.add(ro_arg());
  command.add(std::move(show));
  CommandSpec start = subcommand_spec("start", "Start a rollout (default: to the latest revision)");
  start.add(ArgSpec::positional_arg("kind", "KIND", "").value_list(kAgentKindNames).require());
  start.add(ArgSpec::option("to", "to", "TO", "").checked(int64_value()));
  start.add(ArgSpec::option("policy", "policy", "POLICY", ""));
  command.add(std::move(start));
  command.add(act_subcommand("pause", "Pause a rollout"));
  command.add(act_subcommand("resume", "Resume a paused or halted rollout"));
  command.add(act_subcommand("advance", "Advance to the next stage"));
  command.add(act_subcommand("abort", "Abort a rollout"));
  command.add(act_subcommand("approve", "Approve the next stage of a rollout whose policy asks for an approval"));
  command.add(act_subcommand("start-stage", "Start the next stage now, outside its windows (--reason required)"));
  CommandSpec wait = subcommand_spec("wait", "Wait until the rollout completes (exit 0), halts or is aborted (exit 3)");
  wait.add(ro_arg());
  command.add(std::move(wait));
  return command;
}

RolloutCommand rollout_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  if (name == "list") return rollout::List{sub.take_one("state")};
  if (name == "show") return rollout::Show{sub.take_required("ro")};
  if (name == "start") {
    rollout::Start start;
    std::string kind = sub.take_required("kind");
    std::optional<core::AgentKind> parsed = parse_agent_kind(kind);
    if (!parsed) throw sub.invalid_value("kind", kind, "not an agent kind");
    start.kind = *parsed;
    if (std::optional<std::string> to = sub.take_one("to")) start.to = checked_int64(*to);
    start.policy = sub.take_one("policy");
    return start;
  }
  if (name == "pause") return act_from_matches<rollout::Pause>(sub);
  if (name == "resume") return act_from_matches<rollout::Resume>(sub);
  if (name == "advance") return act_from_matches<rollout::Advance>(sub);
  if (name == "abort") return act_from_matches<rollout::Abort>(sub);
  if (name == "approve") return act_from_matches<rollout::Approve>(sub);
  if (name == "start-stage") return act_from_matches<rollout::StartStage>(sub);
  if (name == "wait") return rollout::Wait{sub.take_required("ro")};
  throw matches.error(fmt::format("the subcommand '{}' wasn't recognized", name));
}

int run_rollout_command(RolloutCommand command, CommandContext& ctx) {
  return std::visit(
      [&](const auto& variant) -> int {
        using T = std::decay_t<decltype(variant)>;
        if constexpr (std::is_base_of_v<RolloutAct, T>) {
          return rollout_action(variant, action_name<T>(), ctx);
        } else if constexpr (std::is_same_v<T, rollout::List>) {
          return list(variant, ctx);
        } else if constexpr (std::is_same_v<T, rollout::Show>) {
          return show(variant, ctx);
        } else if constexpr (std::is_same_v<T, rollout::Start>) {
          return start(variant, ctx);
        } else {
          return wait(variant, ctx);
        }
      },
      command);
}

constinit const CommandRecord kRolloutCommand =
    command_record<augment_rollout_command, rollout_command_from_matches, run_rollout_command>(
        "rollout", "Rollouts", Server::Called, Shape::Group);

}  // namespace qm::commands
