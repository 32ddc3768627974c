/*
 * Builds the program's command-line tree and turns a parse result into a Cli value. The tree is
 * the root with its global options, then one subcommand per record of the command table, then the
 * root's version and about text. build_cli_command builds every command whole.
 * build_cli_command_for builds whole only the top-level commands that a word of the line names,
 * and keeps just the name, about text and shape of the rest. parse_cli builds that narrowed tree,
 * reads environment fallbacks, matches the words, then reads the global options before it takes
 * the subcommand. login and context become their own argument structs, and every other command is
 * bound to its record's handler.
 */
#include "commands/root/grammar.h"

#include <algorithm>

#include "commands/framework/command_row.h"
#include "commands/root/command_table.h"

namespace qm::commands {

const std::string& output_format_default() {
  // The static local is built once, so the returned reference stays valid for the whole process.
  static const std::string cell(output_format_name(OutputFormat::Table));
  return cell;
}

ArgList<Global> global_args() {
  // This converter reads --output: text that names no OutputFormat, such as "yaml", throws the
  // parser's invalid-value error.
  auto output_format = [](const std::string& text, ArgValues& values) {
    std::optional<OutputFormat> format = parse_output_format(text);
    if (!format) throw values.invalid(text, "not an output format");
    return *format;
  };
  // global_arg lets each option follow a subcommand too, as in "context list --output json".
  return {arg<&Global::output>(ArgSpec::option("output", "output", "OUTPUT",
                                               "Output format: tables for people, or the API response unchanged")
                                   .short_form('o')
                                   .value_list(kOutputFormatNames)
                                   .default_to(output_format_default())
                                   .global_arg(),
                               output_format),
          arg<&Global::no_wait>(
              ArgSpec::flag("no_wait", "no-wait", "Print the operation id instead of waiting for long operations")
                  .global_arg()),
          arg<&Global::context>(
              ArgSpec::option("context", "context", "CONTEXT", "Context to use instead of the current one")
                  .global_arg()
                  .env("QUILLCTL_CONTEXT"))};
}

CommandSpec augment_global(CommandSpec command) { return with_args(std::move(command), global_args()); }

// The arguments are read with the same list that augment_global gave the tree, so the ids match.
Global global_from_matches(Matches& matches) { return read_args(global_args(), matches); }

namespace {

// The client's own commands are never offered by an assistant, nor are any
// of their subcommands.
void keep_from_assistant(CommandSpec& command) {
  command.kept_from_assistant = true;
  // The recursion reaches rows at any depth, so no subcommand of a kept command is offered.
  for (CommandSpec& sub : command.subcommands) keep_from_assistant(sub);
}

// A top-level command with its rows.
CommandSpec whole_command(const CommandRecord& record) {
  CommandSpec command = command_spec_of(record);
  if (record.kept_from_assistant) keep_from_assistant(command);
  return command;
}

// A top-level command as the root's own texts read it: its name and about
// text in the root's help, its name in errors and suggestions, and its
// shape. Its rows are left out.
CommandSpec listed_command(const CommandRecord& record) {
  CommandSpec command;
  command.name = std::string(record.name);
  // A listed command must have the same shape flags as the whole one. The grammar test compares
  // subcommand_required and help_when_bare.
  if (record.shape == Shape::Group) command.group();
  command.about = std::string(record.about);
  command.kept_from_assistant = record.kept_from_assistant;
  return command;
}

}  // namespace

constinit const CommandRecord kLoginCommand{"login",
                                            "Store a context (server and API token) and make it current",
                                            Server::Called,
                                            Shape::Leaf,
                                            augment_login_args,
                                            true};
constinit const CommandRecord kContextCommand{"context",    "List or switch contexts", Server::NotCalled,
                                              Shape::Group, augment_context_command,   true};

CommandSpec augment_commands(CommandSpec command) {
  // command_records order becomes the order of the root's subcommands, and so the order of the
  // registry listing.
  for (const CommandRecord* record : command_records()) command.add(whole_command(*record));
  return command;
}

Commands commands_from_matches(Matches& matches) {
  // login and context are matched by name before the table lookup, because they bypass
  // DispatchedCommand.
  auto [name, sub] = matches.take_subcommand();
  if (name == kLoginCommand.name) return Commands{name, login_args_from_matches(sub)};
  if (name == kContextCommand.name) return Commands{name, context_command_from_matches(sub)};
  const CommandRecord* record = find_command_record(name);
  if (!record) throw matches.error("unrecognized subcommand '" + name + "'");
  return Commands{name, DispatchedCommand{record, bind_command(sub)}};
}

namespace {

// The root's own settings, once its arguments and commands are there.
CommandSpec settle_root(CommandSpec command) {
  // group() makes the root require a subcommand and show its help when the line is bare, as the
  // grammar test checks.
  command.group();
  command.version = std::string(kGrammarVersion);
  command.about = std::string(kRootAbout);
  return command;
}

}  // namespace

CommandSpec augment_cli(CommandSpec command) {
  // The global arguments are added first, so root.args begins output, no_wait, context;
  // settle_root runs last.
  command = augment_global(std::move(command));
  command = augment_commands(std::move(command));
  return settle_root(std::move(command));
}

CommandSpec build_cli_command() {
  CommandSpec root;
  root.name = "quillctl";
  return augment_cli(std::move(root));
}

CommandSpec build_cli_command_for(const std::vector<std::string>& args) {
  CommandSpec root;
  root.name = "quillctl";
  root = augment_global(std::move(root));
  for (const CommandRecord* record : command_records()) {
    // A command is built whole when any word equals its name, wherever that word stands. In
    // "--context hosts agents", hosts is built whole even though it is only an option value. The
    // line still parses as it would against the whole tree.
    const bool named = std::find(args.begin(), args.end(), record->name) != args.end();
    root.add(named ? whole_command(*record) : listed_command(*record));
  }
  return settle_root(std::move(root));
}

Cli parse_cli_matches(const Matches& matches) {
  // Reading takes values out of the matches and the parameter is const, so the matches are copied
  // first. The global options are read before the subcommand is taken.
  Matches copy = matches;
  Cli cli;
  cli.global = global_from_matches(copy);
  cli.command = commands_from_matches(copy);
  return cli;
}

ArgList<LoginArgs> login_args() {
  return {
      arg<&LoginArgs::server>(
          ArgSpec::option("server", "server", "SERVER", "Tenant (or platform) URL, e.g. https://acme.quillmesh.example")
              .require()),
      arg<&LoginArgs::name>(ArgSpec::option("name", "name", "NAME", "Context name (default: the server's host name)")),
      arg<&LoginArgs::ca_cert>(
          ArgSpec::option("ca_cert", "ca-cert", "FILE",
                          "CA certificates (PEM) to trust for the server, kept with the context (a private CA)"))};
}

CommandSpec augment_login_args(CommandSpec command) {
  command = with_args(std::move(command), login_args());
  command.effect = Effect::RemoteRead;
  return command;
}

LoginArgs login_args_from_matches(Matches& matches) { return read_args(login_args(), matches); }

namespace {

constexpr std::string_view kContextList = "list";
constexpr std::string_view kContextUse = "use";

ArgList<ContextUse> context_use_args() {
  // The positional is required, so "context use" alone fails with exit code 2.
  return {arg<&ContextUse::name>(ArgSpec::positional_arg("name", "NAME", "").require())};
}

// A subcommand of `context`: the program's main runs it, so it has an
// effect and arguments but no handler here.
CommandSpec context_row(std::string_view name, std::string about, Effect effect) {
  CommandSpec row = subcommand_spec(std::string(name), std::move(about));
  row.effect = effect;
  return row;
}

}  // namespace

CommandSpec augment_context_command(CommandSpec command) {
  command.add(context_row(kContextList, "List contexts", Effect::LocalRead));
  command.add(with_args(context_row(kContextUse, "Make a context current", Effect::LocalStage), context_use_args()));
  return command;
}

ContextCommand context_command_from_matches(Matches& matches) {
  auto [name, sub] = matches.take_subcommand();
  // Only the two row names that augment_context_command registers are accepted.
  if (name == kContextList) return ContextList{};
  if (name == kContextUse) return read_args(context_use_args(), sub);
  throw matches.error("unrecognized subcommand '" + name + "'");
}

Cli parse_cli(const std::vector<std::string>& args, std::string_view version_text, const platform::Environment& env) {
  CommandSpec root = build_cli_command_for(args);
  // This replaces the kGrammarVersion that settle_root set, so -V prints the build's version text.
  root.version = std::string(version_text);
  // Environment fallbacks are read into the tree before matching, so an option that is absent from
  // the line can take its variable's value.
  read_environment(root, env);
  Matches matches = parse_command_line(root, args);
  return parse_cli_matches(matches);
}

}  // namespace qm::commands
