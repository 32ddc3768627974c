/*
 * Builds the argument grammar of spec pull and rules, diff, log and restore, and turns parsed
 * matches back into the records declared in workcopy_args.h. Each augment_* function takes a
 * CommandSpec by value, adds its arguments and returns it, so a caller chains it onto a spec it
 * has already named. Each *_from_matches function reads values by the names its augment_*
 * counterpart added, so it must run on matches produced by that same spec.
 */
#include "commands/workcopy/workcopy_args.h"

namespace qm::commands {

CommandSpec augment_pull_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("dir", "DIR", "Directory (default: the current directory)").path_value());
  command.add(ArgSpec::option("revision", "revision", "REVISION", "Revision (default: the latest)").int64_value());
  return command;
}

CommandSpec augment_spec_commands(CommandSpec command) {
  CommandSpec pull;
  pull.name = "pull";
  // The name is set first; augment_pull_args moves the spec through and returns it with DIR and
  // --revision added, and the about text is set afterwards.
  pull = augment_pull_args(std::move(pull));
  pull.about = "Write the spec tree of a revision into a directory (default: latest revision)";
  CommandSpec rules;
  rules.name = "rules";
  rules.about = "Print the generated Prometheus rules, including earlier template alert versions";
  command.add(std::move(pull));
  command.add(std::move(rules));
  return command;
}

SpecCommands spec_commands_from_matches(Matches& matches) {
  // take_subcommand yields the chosen name and that subcommand's own matches, so pull's arguments
  // are read from sub, not from matches.
  auto [name, sub] = matches.take_subcommand();
  if (name == "pull") {
    PullArgs args;
    args.dir = sub.take_one("dir");
    // --revision was declared int64_value, so the parser has already accepted the text as a
    // number. When the option is left out, args.revision stays empty and the latest revision is
    // used.
    if (std::optional<std::string> revision = sub.take_one("revision")) args.revision = parse_int64_value(*revision);
    return args;
  }
  if (name == "rules") return SpecRules{};
  // Any other name is thrown as an error of the matches rather than mapped to a default record.
  throw matches.error("unrecognized subcommand '" + name + "'");
}

CommandSpec augment_diff_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("paths", "PATHS", "Limit the diff to these files or directories").take_all());
  command.add(ArgSpec::flag("stat", "stat", "Summary per file; repeated replacements are grouped"));
  return command;
}

DiffArgs diff_args_from_matches(Matches& matches) {
  DiffArgs args;
  args.paths = matches.take_all("paths");
  args.stat = matches.flag("stat");
  return args;
}

CommandSpec augment_log_args(CommandSpec command) {
  command.add(ArgSpec::positional_arg("path", "PATH", "A file; without it, the revisions of the whole spec"));
  command.add(ArgSpec::option("limit", "limit", "LIMIT", "").int64_value().default_to("20"));
  return command;
}

LogArgs log_args_from_matches(Matches& matches) {
  LogArgs args;
  args.path = matches.take_one("path");
  // take_required always has a value here because the option defaults to "20", so `log` alone
  // gives limit 20.
  args.limit = parse_int64_value(matches.take_required("limit"));
  return args;
}

CommandSpec augment_restore_args(CommandSpec command) {
  command.add(
      ArgSpec::option("revision", "revision", "REVISION", "Revision to take the content from").int64_value().require());
  command.add(ArgSpec::positional_arg("paths", "PATHS", "Files to restore").take_all().require());
  return command;
}

RestoreArgs restore_args_from_matches(Matches& matches) {
  RestoreArgs args;
  // require() on --revision makes the parser refuse a missing one before this runs; only the int64
  // conversion happens here.
  args.revision = parse_int64_value(matches.take_required("revision"));
  args.paths = matches.take_all("paths");
  return args;
}

}  // namespace qm::commands
