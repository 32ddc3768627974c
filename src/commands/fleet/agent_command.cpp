#include "commands/fleet/agent_command.h"

#include <fmt/format.h>

#include "api/operations.h"
#include "api/request.h"
#include "api/senders.h"
#include "commands/fleet/agent_paths.h"
#include "commands/fleet/agent_views.h"
#include "commands/fleet/diagnostics_command.h"
#include "commands/fleet/enroll_command.h"
#include "commands/framework/command_helpers.h"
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

ResolvedAgent resolve(CommandContext& ctx, const AgentRef& ref) {
  Json agent = api::resolve_host_agent(ctx.api(), ref.host, ref.kind);
  std::string path = agent_path(agent, ref.host);
  return {std::move(agent), std::move(path)};
}

Json string_object(const std::map<std::string, std::string>& values) {
  Json object = Json::object();
  for (const auto& [key, value] : values) object[key] = value;
  return object;
}

// "{text} {kind} agent on {HOST}": the kind as the lookup found it, the host
// as typed.
void confirm(CommandContext& ctx, std::string_view format, const ResolvedAgent& resolved, const AgentRef& ref) {
  print_message(ctx, fmt::format(fmt::runtime(format), cell(resolved.agent, "kind"), ref.host));
}

int run(const agent::Show& show, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, show.agent);
  print_agent(ctx, api::get_json(ctx.api(), resolved.path));
  return 0;
}

int run(const agent::Config& config, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, config.agent);
  const char* which = config.served ? "served" : config.applied ? "applied" : "desired";
  print_agent_config(ctx, api::get_json(ctx.api(), resolved.path + "/config?which=" + which));
  return 0;
}

int run(const agent::Pipeline& pipeline, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, pipeline.agent);
  const std::string path = api::with_query(
      resolved.path + "/pipeline",
      {{"which", pipeline.which}, {"measure", pipeline.measure}, {"minutes", std::to_string(pipeline.minutes)}});
  print_agent_pipeline(ctx, api::get_json(ctx.api(), path));
  return 0;
}

int run(const agent::Logs& logs, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, logs.agent);
  if (string_member(resolved.agent, "kind") == "elastic-agent") {
    // An Elastic Agent reports the state of its components and units instead.
    print_agent_units(ctx, api::get_json(ctx.api(), resolved.path + "/components"));
    return 0;
  }
  std::optional<std::string> level;
  if (logs.level) level = upper_case(*logs.level);
  print_agent_logs(ctx, api::get_json(ctx.api(), api::with_query(resolved.path + "/logs", {{"level", level}})));
  return 0;
}

int run(const agent::Events& events, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, events.agent);
  print_agent_events(ctx, api::get_json(ctx.api(), resolved.path + "/events"));
  return 0;
}

int run(const agent::Approve& approve, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, approve.agent);
  Json labels = string_object(parse_key_values(approve.labels));
  api::post_json(ctx.api(), resolved.path + "/approve", Json{{"labels", std::move(labels)}});
  confirm(ctx, "approved {} agent on {}", resolved, approve.agent);
  return 0;
}

int run(const agent::Quarantine& quarantine, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, quarantine.agent);
  api::post_json(ctx.api(), resolved.path + "/quarantine", Json{{"reason", quarantine.reason}});
  confirm(ctx, "quarantined {} agent on {}", resolved, quarantine.agent);
  return 0;
}

int run(const agent::Release& release, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, release.agent);
  api::delete_json(ctx.api(), resolved.path + "/quarantine");
  confirm(ctx, "released {} agent on {}", resolved, release.agent);
  return 0;
}

int run(const agent::Action& action, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, action.agent);
  Json data = string_object(parse_key_values(action.data));
  Json reply = api::post_json(ctx.api(), resolved.path + "/actions",
                              Json{{"type", upper_case(action.action)}, {"data", std::move(data)}});
  print_action_queued(ctx, reply);
  return 0;
}

int run(const agent::RevokeCredential& revoke, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, revoke.agent);
  api::post_json(ctx.api(), resolved.path + "/revoke-credential", Json::object());
  confirm(ctx, "revoked the credential of the {} agent on {}", resolved, revoke.agent);
  return 0;
}

int run(const agent::Forget& forget, CommandContext& ctx) {
  ResolvedAgent resolved = resolve(ctx, forget.agent);
  api::delete_json(ctx.api(), resolved.path);
  confirm(ctx, "forgot the {} agent on {}", resolved, forget.agent);
  return 0;
}

int run(DiagnosticsCommand& command, CommandContext& ctx) { return run_diagnostics_command(std::move(command), ctx); }
int run(EnrollArgs& args, CommandContext& ctx) { return run_agent_enroll(ctx, std::move(args)); }

}  // namespace

int run_agent_command(AgentCommand command, CommandContext& ctx) {
  return std::visit([&](auto& variant) -> int { return run(variant, ctx); }, command);
}

constinit const CommandRecord kAgentCommand =
    command_record<augment_agent_command, agent_command_from_matches, run_agent_command>("agent", "One agent instance",
                                                                                         Server::Called, Shape::Group);

}  // namespace qm::commands
