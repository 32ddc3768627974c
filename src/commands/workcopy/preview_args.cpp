/*
 * Each command gets an augment_* function that adds its arguments to a CommandSpec and a
 * *_from_matches function that moves the parsed values out of the Matches into its record. The two
 * must agree on argument names, since the parser stores values under the name the augment call
 * gives and the reader takes them back by that same name.
 */
#include "commands/workcopy/preview_args.h"

#include "commands/framework/value_lists.h"

namespace qm::commands {

namespace {

// The kind's value list has been checked by the parser.
std::optional<core::AgentKind> take_kind(Matches& matches) {
  // An absent --kind gives nullopt, which leaves the kind for the caller to choose.
  std::optional<std::string> kind = matches.take_one("kind");
  return kind ? parse_agent_kind(*kind) : std::nullopt;
}

}  // namespace

CommandSpec augment_validate_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("paths", "PATHS", "Only report diagnostics of these files").take_all());
  return command;
}

ValidateArgs validate_args_from_matches(Matches& matches) { return ValidateArgs{matches.take_all("paths")}; }

CommandSpec augment_render_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("host", "HOST", "").require());
  command.add(ArgSpec::option("kind", "kind", "KIND", "Agent kind (default: the host's only agent)")
                  .value_list(kAgentKindNames));
  command.add(ArgSpec::option("version", "version", "VERSION", "Render for a hypothetical agent of this version"));
  command.add(ArgSpec::flag("base", "base", "Preview the base alone, without the overlay"));
  return command;
}

RenderArgs render_args_from_matches(Matches& matches) {
  RenderArgs args;
  args.host = matches.take_required("host");
  // The shared kind reader is used here and in explain_args_from_matches, so both commands turn a
  // kind name into a core::AgentKind the same way.
  args.kind = take_kind(matches);
  args.version = matches.take_one("version");
  args.base = matches.flag("base");
  return args;
}

CommandSpec augment_explain_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("host", "HOST", "").require());
  command.add(
      ArgSpec::positional_arg("key", "KEY", "Instance key, optionally with an option path: inputs.cpu.options.percpu")
          .require());
  command.add(ArgSpec::option("kind", "kind", "KIND", "").value_list(kAgentKindNames));
  command.add(ArgSpec::flag("base", "base", "Explain the base alone, without the overlay"));
  return command;
}

ExplainArgs explain_args_from_matches(Matches& matches) {
  ExplainArgs args;
  args.host = matches.take_required("host");
  args.key = matches.take_required("key");
  args.kind = take_kind(matches);
  args.base = matches.flag("base");
  return args;
}

CommandSpec augment_impact_args(CommandSpec command) {
  command.add(ArgSpec::option("by", "by", "BY", "Group by these keys, e.g. owner,stage,version").append());
  return command;
}

ImpactArgs impact_args_from_matches(Matches& matches) {
  ImpactArgs args;
  for (const std::string& value : matches.take_all("by")) {
    // Each value is split at every comma, and empty pieces are kept. For example, "owner,stage"
    // gives "owner" and "stage", and "a," gives "a" and "". On the last piece comma is npos, so
    // npos - start is huge and substr takes the rest of the value.
    for (std::size_t start = 0;;) {
      std::size_t comma = value.find(',', start);
      args.by.push_back(value.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return args;
}

}  // namespace qm::commands
