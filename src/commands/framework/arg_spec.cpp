/*
 * Implements the factories and lookups of the command tree. The three factories set only the
 * identity fields; the header's chained && modifiers then change action, required and the rest
 * from their defaults. read_environment walks the tree recursively. display gives the form that
 * errors and help use.
 */
#include "commands/framework/arg_spec.h"

namespace qm::commands {

ArgSpec ArgSpec::option(std::string id, std::string long_name, std::string value_name, std::string help) {
  ArgSpec arg;
  arg.id = std::move(id);
  arg.long_name = std::move(long_name);
  arg.value_name = std::move(value_name);
  arg.help = std::move(help);
  return arg;
}

// SetTrue makes takes_value false, so display shows no value name.
ArgSpec ArgSpec::flag(std::string id, std::string long_name, std::string help) {
  ArgSpec arg;
  arg.id = std::move(id);
  arg.long_name = std::move(long_name);
  arg.action = ArgAction::SetTrue;
  arg.help = std::move(help);
  return arg;
}

// With no long or short name, positional() is true.
ArgSpec ArgSpec::positional_arg(std::string id, std::string value_name, std::string help) {
  ArgSpec arg;
  arg.id = std::move(id);
  arg.value_name = std::move(value_name);
  arg.help = std::move(help);
  return arg;
}

void read_environment(CommandSpec& command, const platform::Environment& env) {
  for (ArgSpec& arg : command.args) {
    // Only arguments that name a variable are touched, and this repeats at every depth.
    if (!arg.env_name.empty()) arg.env_value = env.get(arg.env_name);
  }
  for (CommandSpec& sub : command.subcommands) read_environment(sub, env);
}

std::string ArgSpec::display() const {
  if (positional()) {
    // For example, a required host gives "<HOST>", and an optional take_all gives "[PATHS]...".
    std::string text = (required ? "<" : "[") + value_name + (required ? ">" : "]");
    if (multiple()) text += "...";
    return text;
  }
  // A short-only option shows "-o". A greedy one ends in "...", as in "--as <ACTING_AS>...".
  std::string text = long_name.empty() ? std::string("-") + short_name : "--" + long_name;
  if (takes_value()) text += " <" + value_name + ">";
  if (greedy) text += "...";
  return text;
}

// A linear scan by exact name that returns the first match, or nullptr when none matches.
const CommandSpec* CommandSpec::find_subcommand(std::string_view sub_name) const {
  for (const CommandSpec& sub : subcommands) {
    if (sub.name == sub_name) return &sub;
  }
  return nullptr;
}

const ArgSpec* CommandSpec::find_arg(std::string_view id) const {
  for (const ArgSpec& arg : args) {
    if (arg.id == id) return &arg;
  }
  return nullptr;
}

CommandSpec subcommand_spec(std::string name, std::string about, std::initializer_list<ArgSpec> args) {
  CommandSpec command;
  command.name = std::move(name);
  command.about = std::move(about);
  // Each argument is copied because initializer_list elements are const.
  for (const ArgSpec& arg : args) command.add(arg);
  return command;
}

}  // namespace qm::commands
