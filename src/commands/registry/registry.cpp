/*
 * Builds the registry from the grammar tree. walk_command_tree collects the runnable commands in
 * pre-order. build_command_entry turns each into an entry with its effect, usage line and
 * non-global, non-hidden arguments. registry_entries_of runs both over the root.
 */
#include "commands/registry/registry.h"

#include <sstream>

#include "commands/framework/arg_parser.h"
#include "core/error.h"

namespace qm::commands {

namespace {

// Splits on whitespace, so "agent diagnostics request" becomes its three words for render_usage.
std::vector<std::string> split_words(const std::string& name) {
  std::vector<std::string> words;
  std::istringstream stream(name);
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Commands with the RemoteWrite effect, and commands marked kept_from_assistant, are not offered.
bool offered_to_assistant(const CommandSpec& command, Effect effect) {
  return effect != Effect::RemoteWrite && !command.kept_from_assistant;
}

}  // namespace

std::optional<CommandArg> command_arg_from(const ArgSpec& spec) {
  // The parser's own -h/--help and -V/--version are not ArgSpecs of the
  // tree, so only hidden arguments are left out here.
  if (spec.hidden) return std::nullopt;
  CommandArg arg;
  arg.name = spec.id;
  if (!spec.long_name.empty()) arg.long_name = spec.long_name;
  if (spec.short_name != 0) arg.short_name = spec.short_name;
  arg.positional = spec.positional();
  arg.required = spec.required;
  arg.takes_value = spec.takes_value();
  arg.multiple = spec.multiple();
  // Possible values are copied only for arguments that take a value.
  if (arg.takes_value) arg.values.assign(spec.values.begin(), spec.values.end());
  arg.default_value = spec.default_value;
  arg.help = spec.help;
  return arg;
}

std::vector<CommandArg> command_args(const std::vector<ArgSpec>& args) {
  std::vector<CommandArg> listed;
  for (const ArgSpec& spec : args) {
    if (spec.global) continue;
    if (std::optional<CommandArg> arg = command_arg_from(spec)) listed.push_back(std::move(*arg));
  }
  return listed;
}

std::vector<CommandArg> global_command_args(const std::vector<ArgSpec>& args) {
  std::vector<CommandArg> listed;
  for (const ArgSpec& spec : args) {
    if (!spec.global) continue;
    if (std::optional<CommandArg> arg = command_arg_from(spec)) listed.push_back(std::move(*arg));
  }
  return listed;
}

void walk_command_tree(const std::string& prefix, const CommandSpec& command,
                       std::vector<std::pair<std::string, CommandSpec>>& out) {
  for (const CommandSpec& sub : command.subcommands) {
    // "help" subcommands are neither listed nor walked.
    if (sub.name == "help") continue;
    std::string name = prefix.empty() ? sub.name : prefix + " " + sub.name;
    bool has_subcommands = false;
    // A group whose only child is "help" counts as having no subcommands, so it is listed as a
    // leaf.
    for (const CommandSpec& child : sub.subcommands) has_subcommands = has_subcommands || child.name != "help";
    // A group that requires a subcommand is not listed, but the recursion below still lists its
    // children.
    if (!(has_subcommands && sub.subcommand_required)) out.emplace_back(name, sub);
    walk_command_tree(name, sub, out);
  }
}

CommandEntry build_command_entry(const CommandSpec& root, const std::string& name, const CommandSpec& command) {
  const std::optional<Effect> effect = command.effect;
  // A runnable command without an effect aborts the whole registry build.
  if (!effect) throw core::Error("command " + name + " has no effect: its row declares none");
  CommandEntry entry;
  entry.name = name;
  entry.effect = *effect;
  entry.about = command.about;
  entry.usage = render_usage(root, split_words(name));
  entry.args = command_args(command.args);
  entry.assistant = offered_to_assistant(command, *effect);
  return entry;
}

std::vector<CommandEntry> registry_entries_of(const CommandSpec& root) {
  std::vector<std::pair<std::string, CommandSpec>> commands;
  walk_command_tree("", root, commands);
  std::vector<CommandEntry> entries;
  entries.reserve(commands.size());
  // One entry per walked command, in walk order. The first command without an effect throws, and
  // no entries are returned.
  for (const auto& [name, command] : commands) entries.push_back(build_command_entry(root, name, command));
  return entries;
}

}  // namespace qm::commands
