#include "commands/fleet/agent_args.h"

#include <array>

#include <fmt/format.h>

#include "commands/framework/value_checks.h"

namespace qm::commands {

namespace {

constexpr std::array<std::string_view, 3> kWhichNames = {"applied", "served", "desired"};
constexpr std::array<std::string_view, 7> kMeasureNames = {"received",      "sent",         "discarded",  "errors",
                                                           "buffer_events", "buffer_bytes", "utilization"};

// A subcommand that names one agent instance: HOST and --kind first.
CommandSpec agent_subcommand(std::string name, std::string about) {
  return augment_agent_ref(subcommand_spec(std::move(name), std::move(about)));
}

ArgSpec host_arg() { return ArgSpec::positional_arg("host", "HOST", "").require(); }

[[noreturn]] void unknown_subcommand(Matches& matches, const std::string& name) {
  throw matches.error(fmt::format("the subcommand '{}' wasn't recognized", name));
}

}  // namespace

CommandSpec augment_agent_ref(CommandSpec command) {
  command.add(host_arg());
  command.add(ArgSpec::option("kind", "kind", "KIND", "Agent kind (default: the host's only agent)")
                  .value_list(kAgentKindNames));
  return command;
}

AgentRef agent_ref_from_matches(Matches& matches) {
  AgentRef ref;
  ref.host = matches.take_required("host");
  if (std::optional<std::string> kind = matches.take_one("kind")) ref.kind = parse_agent_kind(*kind);
  return ref;
}

CommandSpec augment_diagnostics_command(CommandSpec command) {
  CommandSpec request = subcommand_spec("request", "Ask the Elastic Agent on HOST for a bundle (REQUEST_DIAGNOSTICS)");
  request.add(host_arg());
  request.add(ArgSpec::flag("cpu", "cpu", "Add a CPU profile"));
  CommandSpec list = subcommand_spec("list", "Requests and bundles of the Elastic Agent on HOST");
  list.add(host_arg());
  CommandSpec download =
      subcommand_spec("download", "Download a ready bundle (secret-admin; recorded as a secret delivery)");
  download.add(host_arg());
  download.add(ArgSpec::positional_arg("action", "ACTION", "The request's action id").require());
  download.add(ArgSpec::option("out", "out", "OUT", "Output file (default: the bundle's name)").path_value());
  command.add(std::move(request));
  command.add(std::move(list));
  command.add(std::move(download));
  return command;
}

DiagnosticsCommand diagnostics_command_from_matches(Matches& matches) {
  if (matches.subcommand.empty()) throw matches.error("a subcommand is required but one was not provided");
  auto [name, sub] = matches.take_subcommand();
  if (name == "request") {
    diagnostics::Request request;
    request.host = sub.take_required("host");
    request.cpu = sub.flag("cpu");
    return request;
  }
  if (name == "list") return diagnostics::List{sub.take_required("host")};
  if (name == "download") {
    diagnostics::Download download;
    download.host = sub.take_required("host");
    download.action = sub.take_required("action");
    download.out = sub.take_one("out");
    return download;
  }
  unknown_subcommand(matches, name);
}

CommandSpec augment_agent_command(CommandSpec command) {
  command.add(agent_subcommand("show", "Health, sync and reason, desired/served/applied, flags, identity"));

  CommandSpec config = agent_subcommand("config", "A rendered config of the agent");
  // The group "which": at most one of the three.
  config.add(ArgSpec::flag("desired", "desired", "").conflicts("served").conflicts("applied"));
  config.add(ArgSpec::flag("served", "served", "").conflicts("desired").conflicts("applied"));
  config.add(ArgSpec::flag("applied", "applied", "").conflicts("desired").conflicts("served"));
  command.add(std::move(config));

  CommandSpec pipeline = agent_subcommand("pipeline", "Native Vector component graph and runtime history");
  pipeline.add(ArgSpec::option("which", "which", "WHICH", "").value_list(kWhichNames).default_to("applied"));
  pipeline.add(ArgSpec::option("measure", "measure", "MEASURE", "").value_list(kMeasureNames).default_to("received"));
  pipeline.add(ArgSpec::option("minutes", "minutes", "MINUTES", "").checked(int64_in_range(5, 60)).default_to("15"));
  command.add(std::move(pipeline));

  CommandSpec logs = agent_subcommand("logs", "Heartbeat logs, or component and unit state for Elastic Agent");
  logs.add(ArgSpec::option("level", "level", "LEVEL", ""));
  command.add(std::move(logs));

  command.add(agent_subcommand("events", "Status transitions"));

  CommandSpec approve = agent_subcommand("approve", "Approve a pending enrollment, optionally setting manual labels");
  approve.add(ArgSpec::positional_arg("labels", "LABELS", "KEY=VALUE manual labels").take_all());
  command.add(std::move(approve));

  CommandSpec quarantine = agent_subcommand("quarantine", "Stop config and secret delivery");
  quarantine.add(ArgSpec::option("reason", "reason", "REASON", "").require());
  command.add(std::move(quarantine));

  command.add(agent_subcommand("release", "Resume config and secret delivery"));

  CommandSpec action = agent_subcommand("action", "Queue an action (Elastic Agent), e.g. settings log_level=debug");
  action.add(ArgSpec::positional_arg("action", "ACTION", "settings, or upgrade (a retry, without data)").require());
  action.add(ArgSpec::positional_arg("data", "DATA", "KEY=VALUE data").take_all());
  command.add(std::move(action));

  CommandSpec diagnostics = subcommand_spec("diagnostics", "Elastic Agent diagnostics bundles");
  diagnostics.group();
  command.add(augment_diagnostics_command(std::move(diagnostics)));

  command.add(agent_subcommand("revoke-credential", "Force re-enrollment"));
  command.add(agent_subcommand("forget", "Forget the instance"));
  command.add(augment_enroll_args(subcommand_spec("enroll", "Enroll this machine and write the env file")));
  return command;
}

AgentCommand agent_command_from_matches(Matches& matches) {
  if (matches.subcommand.empty()) throw matches.error("a subcommand is required but one was not provided");
  auto [name, sub] = matches.take_subcommand();
  if (name == "show") return agent::Show{agent_ref_from_matches(sub)};
  if (name == "config") {
    agent::Config config;
    config.agent = agent_ref_from_matches(sub);
    config.desired = sub.flag("desired");
    config.served = sub.flag("served");
    config.applied = sub.flag("applied");
    return config;
  }
  if (name == "pipeline") {
    agent::Pipeline pipeline;
    pipeline.agent = agent_ref_from_matches(sub);
    pipeline.which = sub.take_required("which");
    pipeline.measure = sub.take_required("measure");
    pipeline.minutes = static_cast<std::uint32_t>(checked_int64(sub.take_required("minutes")));
    return pipeline;
  }
  if (name == "logs") {
    agent::Logs logs;
    logs.agent = agent_ref_from_matches(sub);
    logs.level = sub.take_one("level");
    return logs;
  }
  if (name == "events") return agent::Events{agent_ref_from_matches(sub)};
  if (name == "approve") {
    agent::Approve approve;
    approve.agent = agent_ref_from_matches(sub);
    approve.labels = sub.take_all("labels");
    return approve;
  }
  if (name == "quarantine") {
    agent::Quarantine quarantine;
    quarantine.agent = agent_ref_from_matches(sub);
    quarantine.reason = sub.take_required("reason");
    return quarantine;
  }
  if (name == "release") return agent::Release{agent_ref_from_matches(sub)};
  if (name == "action") {
    agent::Action action;
    action.agent = agent_ref_from_matches(sub);
    action.action = sub.take_required("action");
    action.data = sub.take_all("data");
    return action;
  }
  if (name == "diagnostics") return diagnostics_command_from_matches(sub);
  if (name == "revoke-credential") return agent::RevokeCredential{agent_ref_from_matches(sub)};
  if (name == "forget") return agent::Forget{agent_ref_from_matches(sub)};
  if (name == "enroll") return enroll_args_from_matches(sub);
  unknown_subcommand(matches, name);
}

}  // namespace qm::commands
