/*
 * Handlers and argument rows of `quillctl agent`. Each handler first calls resolve, which looks up
 * the host's agent and builds its API path. It then sends one request under that path and prints
 * either a view of the reply or a confirmation naming the agent's kind and the host.
 * augment_agent_command adds one row per subcommand and binds each row's arguments to fields of
 * the records in agent_args.h. It also inserts the diagnostics group and the enroll row, and
 * kAgentCommand names the whole group.
 */
#include "commands/fleet/agent_command.h"

#include <array>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "api/operations.h"
#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/agent_paths.h"
#include "commands/fleet/agent_views.h"
#include "commands/fleet/diagnostics_command.h"
#include "commands/fleet/enroll_command.h"
#include "commands/framework/command_helpers.h"
#include "commands/framework/command_row.h"
#include "commands/framework/value_checks.h"
#include "commands/framework/value_lists.h"
#include "commands/output/table.h"
#include "commands/output/view_support.h"

namespace qm::commands {

using core::Json;

namespace {

// The host's one agent (of the kind, when given) and its API path.
struct ResolvedAgent {
  Json agent;
  std::string path;
};

// The lookup throws when the host has no matching agent, several of them, or an agent without a
// usable id; handlers send their own request only after it returns.
ResolvedAgent resolve(CommandContext& ctx, const AgentRef& ref) {
  Json agent = api::resolve_host_agent(ctx.api(), ref.host, ref.kind);
  std::string path = agent_path(agent, ref.host);
  return {std::move(agent), std::move(path)};
}

// Turns parsed KEY=VALUE pairs into a JSON object of strings; the map keeps one value per key, so
// "env=prod env=dev" yields env "dev".
Json string_object(const std::map<std::string, std::string>& values) {
  Json object = Json::object();
  for (const auto& [key, value] : values) object[key] = value;
  return object;
}

// "{text} {kind} agent on {HOST}": the kind as the lookup found it, the host
// as typed. The message goes into JSON as it is; text mode escapes the line.
void confirm(CommandContext& ctx, std::string_view format, const ResolvedAgent& resolved, const AgentRef& ref) {
  // format needs exactly two {} slots, filled at run time: first the kind from the reply ("-" when
  // the agent has none), then the host as typed.
  print_message(ctx,
                fmt::format(fmt::runtime(format), raw_cell_text(member_or_null(resolved.agent, "kind")), ref.host));
}

int run_agent_show(const agent::Show& show, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, show.agent);
  print_agent(ctx, api::get_json(ctx.api(), resolved.path));
  return 0;
}

int run_agent_config(const agent::Config& config, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, config.agent);
  // No flag set means "desired"; the row's conflicts allow at most one flag, so the order of these
  // checks never matters.
  const char* which = config.served ? "served" : config.applied ? "applied" : "desired";
  print_agent_config(ctx, api::get_json(ctx.api(), resolved.path + "/config?which=" + which));
  return 0;
}

int run_agent_pipeline(const agent::Pipeline& pipeline, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, pipeline.agent);
  // with_query appends which, measure and minutes in that order; minutes was already limited to
  // 5..60 by the row.
  const std::string path = api::with_query(
      resolved.path + "/pipeline",
      {{"which", pipeline.which}, {"measure", pipeline.measure}, {"minutes", std::to_string(pipeline.minutes)}});
  print_agent_pipeline(ctx, api::get_json(ctx.api(), path));
  return 0;
}

int run_agent_logs(const agent::Logs& logs, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, logs.agent);
  // The kind is compared as the server reported it, not as typed with --kind.
  if (raw_string_member(resolved.agent, "kind") == "elastic-agent") {
    // An Elastic Agent reports the state of its components and units instead.
    print_agent_units(ctx, api::get_json(ctx.api(), resolved.path + "/components"));
    return 0;
  }
  std::optional<std::string> level;
  // The level is sent in upper case, e.g. "warn" as "WARN"; with no --level the query is left out
  // entirely, giving just ".../logs".
  if (logs.level) level = upper_case(*logs.level);
  print_agent_logs(ctx, api::get_json(ctx.api(), api::with_query(resolved.path + "/logs", {{"level", level}})));
  return 0;
}

int run_agent_events(const agent::Events& events, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, events.agent);
  print_agent_events(ctx, api::get_json(ctx.api(), resolved.path + "/events"));
  return 0;
}

int run_agent_approve(const agent::Approve& approve, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, approve.agent);
  // parse_key_values throws a usage error for an item without "=" or with an empty key; since it
  // runs after resolve, a bad label costs only the lookup GET and no POST is made.
  Json labels = string_object(parse_key_values(approve.labels));
  api::post_json(ctx.api(), resolved.path + "/approve", Json{{"labels", std::move(labels)}});
  confirm(ctx, "approved {} agent on {}", resolved, approve.agent);
  return 0;
}

int run_agent_quarantine(const agent::Quarantine& quarantine, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, quarantine.agent);
  api::post_json(ctx.api(), resolved.path + "/quarantine", Json{{"reason", quarantine.reason}});
  confirm(ctx, "quarantined {} agent on {}", resolved, quarantine.agent);
  return 0;
}

int run_agent_release(const agent::Release& release, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, release.agent);
  api::delete_json(ctx.api(), resolved.path + "/quarantine");
  confirm(ctx, "released {} agent on {}", resolved, release.agent);
  return 0;
}

int run_agent_action(const agent::Action& action, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, action.agent);
  Json data = string_object(parse_key_values(action.data));
  // The action name is sent upper-cased, e.g. "settings" as "SETTINGS"; data is an empty object
  // when no KEY=VALUE was given.
  Json reply = api::post_json(ctx.api(), resolved.path + "/actions",
                              Json{{"type", upper_case(action.action)}, {"data", std::move(data)}});
  print_action_queued(ctx, reply);
  return 0;
}

int run_agent_revoke_credential(const agent::RevokeCredential& revoke, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, revoke.agent);
  // The POST carries an empty JSON object as its body rather than no body.
  api::post_json(ctx.api(), resolved.path + "/revoke-credential", Json::object());
  confirm(ctx, "revoked the credential of the {} agent on {}", resolved, revoke.agent);
  return 0;
}

int run_agent_forget(const agent::Forget& forget, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, forget.agent);
  // A DELETE of the agent's own path; resolve has already refused agents without a usable id, so
  // the path always ends in an id segment.
  api::delete_json(ctx.api(), resolved.path);
  confirm(ctx, "forgot the {} agent on {}", resolved, forget.agent);
  return 0;
}

}  // namespace

// The rows of `quillctl agent`, in the order of the grammar.
namespace agent {
namespace {

// The value lists accept these spellings exactly; "Applied", for instance, is refused at parse
// time.
constexpr std::array<std::string_view, 3> kWhichNames = {"applied", "served", "desired"};
constexpr std::array<std::string_view, 7> kMeasureNames = {"received",      "sent",         "discarded",  "errors",
                                                           "buffer_events", "buffer_bytes", "utilization"};

// Each row binds a handler to its record: part<> fills the AgentRef member from agent_ref_args,
// and arg<> fills one field from one ArgSpec, with an optional converter for the text.
CommandSpec augment_agent_command(CommandSpec command) {
  command.add(command_row<run_agent_show>("show", "Health, sync and reason, desired/served/applied, flags, identity",
                                          Effect::RemoteRead, {part<&Show::agent>(agent_ref_args())}));
  // The group "which": at most one of the three.
  command.add(command_row<run_agent_config>(
      "config", "A rendered config of the agent", Effect::RemoteRead,
      {part<&Config::agent>(agent_ref_args()),
       arg<&Config::desired>(ArgSpec::flag("desired", "desired", "").conflicts("served").conflicts("applied")),
       arg<&Config::served>(ArgSpec::flag("served", "served", "").conflicts("desired").conflicts("applied")),
       arg<&Config::applied>(ArgSpec::flag("applied", "applied", "").conflicts("desired").conflicts("served"))}));
  // int64_in_range(5, 60) is checked before the converter runs, so the cast to uint32 only ever
  // sees 5 to 60; "4", "61" and "7.5" fail as parse errors.
  command.add(command_row<run_agent_pipeline>(
      "pipeline", "Native Vector component graph and runtime history", Effect::RemoteRead,
      {part<&Pipeline::agent>(agent_ref_args()),
       arg<&Pipeline::which>(
           ArgSpec::option("which", "which", "WHICH", "").value_list(kWhichNames).default_to("applied")),
       arg<&Pipeline::measure>(
           ArgSpec::option("measure", "measure", "MEASURE", "").value_list(kMeasureNames).default_to("received")),
       arg<&Pipeline::minutes>(
           ArgSpec::option("minutes", "minutes", "MINUTES", "").checked(int64_in_range(5, 60)).default_to("15"),
           [](const std::string& text) { return static_cast<std::uint32_t>(checked_int64(text)); })}));
  // --level takes any text; checking and case are left to the server and the handler's
  // upper-casing.
  command.add(command_row<run_agent_logs>(
      "logs", "Heartbeat logs, or component and unit state for Elastic Agent", Effect::RemoteRead,
      {part<&Logs::agent>(agent_ref_args()), arg<&Logs::level>(ArgSpec::option("level", "level", "LEVEL", ""))}));
  command.add(command_row<run_agent_events>("events", "Status transitions", Effect::RemoteRead,
                                            {part<&Events::agent>(agent_ref_args())}));
  // take_all collects every remaining positional word, so KEY=VALUE words may stand before or
  // after --kind.
  command.add(command_row<run_agent_approve>(
      "approve", "Approve a pending enrollment, optionally setting manual labels", Effect::RemoteWrite,
      {part<&Approve::agent>(agent_ref_args()),
       arg<&Approve::labels>(ArgSpec::positional_arg("labels", "LABELS", "KEY=VALUE manual labels").take_all())}));
  // require makes --reason mandatory, yet an empty value is accepted and sent as "".
  command.add(command_row<run_agent_quarantine>(
      "quarantine", "Stop config and secret delivery", Effect::RemoteWrite,
      {part<&Quarantine::agent>(agent_ref_args()),
       arg<&Quarantine::reason>(ArgSpec::option("reason", "reason", "REASON", "").require())}));
  command.add(command_row<run_agent_release>("release", "Resume config and secret delivery", Effect::RemoteWrite,
                                             {part<&Release::agent>(agent_ref_args())}));
  // ACTION is not checked against a list; any name is upper-cased by the handler and sent.
  command.add(command_row<run_agent_action>(
      "action", "Queue an action (Elastic Agent), e.g. settings log_level=debug", Effect::RemoteWrite,
      {part<&Action::agent>(agent_ref_args()),
       arg<&Action::action>(
           ArgSpec::positional_arg("action", "ACTION", "settings, or upgrade (a retry, without data)").require()),
       arg<&Action::data>(ArgSpec::positional_arg("data", "DATA", "KEY=VALUE data").take_all())}));
  command.add(agent_diagnostics_group());
  command.add(command_row<run_agent_revoke_credential>("revoke-credential", "Force re-enrollment", Effect::RemoteWrite,
                                                       {part<&RevokeCredential::agent>(agent_ref_args())}));
  command.add(command_row<run_agent_forget>("forget", "Forget the instance", Effect::RemoteWrite,
                                            {part<&Forget::agent>(agent_ref_args())}));
  command.add(agent_enroll_row());
  return command;
}

}  // namespace
}  // namespace agent

// constinit has the record built at compile time, so other static initializers may read it without
// depending on initialization order.
constinit const CommandRecord kAgentCommand{"agent", "One agent instance", Server::Called, Shape::Group,
                                            agent::augment_agent_command};

}  // namespace qm::commands
