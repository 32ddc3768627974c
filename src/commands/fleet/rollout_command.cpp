/*
 * Implements the rollout subcommands over the rollouts endpoints. list and show fetch and print.
 * start resolves the target revision, from --to or from the latest one, and posts the new rollout.
 * The six steering subcommands share rollout_action, which posts {"reason":…} to the rollout's
 * action path and prints the returned state. wait polls the rollout every ctx.poll_interval until
 * it reaches a terminal state. augment_rollout_command binds each run function to its argument
 * specs, and kRolloutCommand hands that builder to the command framework.
 */
#include "commands/fleet/rollout_command.h"

#include <fmt/format.h>

#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/agent_args.h"
#include "commands/fleet/rollout_views.h"
#include "commands/framework/command_row.h"
#include "commands/framework/revisions.h"
#include "commands/framework/value_checks.h"
#include "commands/framework/value_lists.h"
#include "commands/output/streams.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// The stage `current_stage` points at, when it is an index into `stages`.
const Json* running_stage(const Json& rollout) {
  // The index must be a JSON integer that fits int64 (0.0 does not), the stages member must be an
  // array, and the index must be non-negative before the unsigned cast. For example, current_stage
  // 2 with two stages is out of range and yields nullptr.
  std::optional<std::int64_t> index = as_int64(member_or_null(rollout, "current_stage"));
  const Json* stages = find_member(rollout, "stages");
  if (!index || !stages || !stages->is_array() || *index < 0) return nullptr;
  if (static_cast<std::uint64_t>(*index) >= stages->size()) return nullptr;
  return &(*stages)[static_cast<std::size_t>(*index)];
}

// Posts one steering action and prints "RO-{n}: {state}".
int rollout_action(const RolloutAct& act, std::string_view action, CommandContext& ctx) {
  const std::string path = rollout_path(act.ro) + "/" + std::string(action);
  // An absent --reason is sent as null; an empty one stays the empty string.
  Json body{{"reason", act.reason ? Json(*act.reason) : Json(nullptr)}};
  print_rollout_state(ctx, api::post_json(ctx.api(), path, body));
  return 0;
}

int run_rollout_pause(const RolloutAct& act, CommandContext& ctx) { return rollout_action(act, "pause", ctx); }
int run_rollout_resume(const RolloutAct& act, CommandContext& ctx) { return rollout_action(act, "resume", ctx); }
int run_rollout_advance(const RolloutAct& act, CommandContext& ctx) { return rollout_action(act, "advance", ctx); }
int run_rollout_abort(const RolloutAct& act, CommandContext& ctx) { return rollout_action(act, "abort", ctx); }
int run_rollout_approve(const RolloutAct& act, CommandContext& ctx) { return rollout_action(act, "approve", ctx); }
int run_rollout_start_stage(const RolloutAct& act, CommandContext& ctx) {
  return rollout_action(act, "start-stage", ctx);
}

int run_rollout_list(const rollout::List& list, CommandContext& ctx) {
  print_list_pages(ctx, api::with_query("/api/v1/rollouts", {{"state", list.state}}), rollouts_view());
  return 0;
}

int run_rollout_show(const rollout::Show& show, CommandContext& ctx) {
  print_rollout(ctx, api::get_json(ctx.api(), rollout_path(show.ro)));
  return 0;
}

int run_rollout_start(const rollout::Start& start, CommandContext& ctx) {
  // The latest revision is fetched only without --to, so a given --to, even a negative one, costs
  // no extra request.
  const std::int64_t to = start.to ? *start.to : latest_revision(ctx);
  Json body{{"agent_kind", core::agent_kind_name(start.kind)},
            {"to_revision", to},
            {"policy", start.policy ? Json(*start.policy) : Json(nullptr)}};
  print_rollout_started(ctx, api::post_json(ctx.api(), "/api/v1/rollouts", body));
  return 0;
}

int run_rollout_wait(const rollout::Wait& wait, CommandContext& ctx) {
  const std::string path = rollout_path(wait.ro);
  std::string last_line;
  // Each pass fetches once. The progress line goes to stderr only when it differs from the
  // previous one, so repeated identical polls print nothing.
  for (;;) {
    Json rollout = api::get_json(ctx.api(), path);
    std::string line = rollout_progress_line(rollout);
    if (line != last_line) {
      eprint_line(ctx, line);
      last_line = std::move(line);
    }
    // States are matched exactly and case-sensitively. Any other value, including a non-string or
    // "Completed", keeps the loop going, and a failing GET throws out of it.
    std::string_view state = raw_string_member(rollout, "state");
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

// For example, "a b" gives "/api/v1/rollouts/a%20b" and "a/b c" gives
// "/api/v1/rollouts/a%2Fb%20c", so a slash cannot add a path level.
std::string rollout_path(std::string_view ro) { return "/api/v1/rollouts/" + api::arg_path_segment(ro); }

std::string rollout_progress_line(const Json& rollout) {
  // A missing number prints "null", a non-string state prints empty, missing stage fields print
  // "-", and a non-integer count such as 1.5 prints 0, as in "RO-null : stage - - 0/0".
  const std::string number = json_text(rollout, "number");
  const std::string state = string_member(rollout, "state");
  // Without a valid current stage, only the number and the state are shown.
  if (const Json* stage = running_stage(rollout)) {
    return fmt::format("RO-{} {}: stage {} {} {}/{}", number, state, cell(*stage, "name"), cell(*stage, "state"),
                       int64_member_or_zero(*stage, "agents_applied"), int64_member_or_zero(*stage, "agents_total"));
  }
  return fmt::format("RO-{} {}", number, state);
}

namespace {

ArgSpec ro_arg() { return ArgSpec::positional_arg("ro", "RO", "").require(); }

// RO and --reason, the arguments of every steering subcommand.
ArgList<RolloutAct> act_args() {
  // Shared by all six steering rows, so each takes the same required RO and optional --reason.
  return {arg<&RolloutAct::ro>(ro_arg()), arg<&RolloutAct::reason>(ArgSpec::option("reason", "reason", "REASON", ""))};
}

// The rows of `quillctl rollout`, in the order of the grammar.
CommandSpec augment_rollout_command(CommandSpec command) {
  using rollout::List;
  using rollout::Show;
  using rollout::Start;
  using rollout::Wait;
  command.add(command_row<run_rollout_list>("list", "Rollouts", Effect::RemoteRead,
                                            {arg<&List::state>(ArgSpec::option("state", "state", "STATE", ""))}));
  command.add(command_row<run_rollout_show>("show", "Stages with agents and guardrail values", Effect::RemoteRead,
                                            {arg<&Show::ro>(ro_arg())}));
  command.add(command_row<run_rollout_start>(
      "start", "Start a rollout (default: to the latest revision)", Effect::RemoteWrite,
      {arg<&Start::kind>(ArgSpec::positional_arg("kind", "KIND", "").value_list(kAgentKindNames).require(),
                         agent_kind_value),
       arg<&Start::to>(ArgSpec::option("to", "to", "TO", "").checked(int64_value()), checked_int64),
       arg<&Start::policy>(ArgSpec::option("policy", "policy", "POLICY", ""))}));
  command.add(command_row<run_rollout_pause>("pause", "Pause a rollout", Effect::RemoteWrite, act_args()));
  command.add(
      command_row<run_rollout_resume>("resume", "Resume a paused or halted rollout", Effect::RemoteWrite, act_args()));
  command.add(
      command_row<run_rollout_advance>("advance", "Advance to the next stage", Effect::RemoteWrite, act_args()));
  command.add(command_row<run_rollout_abort>("abort", "Abort a rollout", Effect::RemoteWrite, act_args()));
  command.add(command_row<run_rollout_approve>("approve",
                                               "Approve the next stage of a rollout whose policy asks for an approval",
                                               Effect::RemoteWrite, act_args()));
  command.add(command_row<run_rollout_start_stage>("start-stage",
                                                   "Start the next stage now, outside its windows (--reason required)",
                                                   Effect::RemoteWrite, act_args()));
  command.add(command_row<run_rollout_wait>("wait",
                                            "Wait until the rollout completes (exit 0), halts or is aborted (exit 3)",
                                            Effect::RemoteRead, {arg<&Wait::ro>(ro_arg())}));
  return command;
}

}  // namespace

constinit const CommandRecord kRolloutCommand{"rollout", "Rollouts", Server::Called, Shape::Group,
                                              augment_rollout_command};

}  // namespace qm::commands
