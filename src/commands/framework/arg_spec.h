#pragma once
// The declarative command-line tree: commands, their arguments and their
// subcommands. The parser reads it, the help renders it, and the command
// registry walks it (names, value lists, defaults, help texts).
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/effect.h"
#include "commands/framework/value_lists.h"
#include "platform/environment.h"

namespace qm::commands {

struct CommandContext;
class Matches;

// A command read from the command line, its arguments bound to its handler.
using BoundCommand = std::function<int(CommandContext&)>;

enum class ArgAction {
  Set,      // stores one value
  Append,   // stores every value given
  SetTrue,  // a flag
};

// Checks one value at parse time; gives the reason when it is not accepted.
using ValueCheck = std::function<std::optional<std::string>(std::string_view)>;

struct ArgSpec {
  std::string id;          // the reader's key ("no_wait")
  std::string long_name;   // without dashes ("no-wait"); empty for none
  char short_name = 0;     // 0 for none
  std::string value_name;  // "OUTPUT"
  ArgAction action = ArgAction::Set;
  bool required = false;
  bool global = false;  // accepted at any depth, kept in the root's matches
  bool hidden = false;
  bool many_values = false;              // a positional that takes every remaining value
  bool greedy = false;                   // an option that takes every following word up to the next option
  bool any_bytes = false;                // a file path: any bytes; other values must be UTF-8
  std::vector<std::string_view> values;  // the value list, empty for any text
  std::optional<std::string> default_value;
  std::string env_name;                  // environment fallback
  std::optional<std::string> env_value;  // its value, read by read_environment
  bool hide_env_value = false;           // the help names the variable, never its value (a secret)
  char delimiter = 0;                    // each value is split at it into several (0: none)
  std::string help;
  std::vector<std::string> conflicts_with;       // ids
  std::vector<std::string> requires_ids;         // ids that must be given with this one
  std::vector<std::string> required_unless_ids;  // required unless one of these is given
  ValueCheck check;

  bool positional() const { return long_name.empty() && short_name == 0; }
  bool takes_value() const { return action != ArgAction::SetTrue; }
  bool multiple() const { return action == ArgAction::Append || many_values || greedy; }

  // Builders.
  // clang-format off
  static ArgSpec option(std::string id, std::string long_name, std::string value_name, std::string help);
  static ArgSpec flag(std::string id, std::string long_name, std::string help);
  static ArgSpec positional_arg(std::string id, std::string value_name, std::string help);
  ArgSpec&& short_form(char c) && { short_name = c; return std::move(*this); }
  ArgSpec&& require() && { required = true; return std::move(*this); }
  ArgSpec&& global_arg() && { global = true; return std::move(*this); }
  ArgSpec&& hide() && { hidden = true; return std::move(*this); }
  ArgSpec&& append() && { action = ArgAction::Append; return std::move(*this); }
  ArgSpec&& take_all() && { many_values = true; return std::move(*this); }
  // An option with one or more values per occurrence, repeatable: after it,
  // every word up to the next one that starts like an option is its value.
  ArgSpec&& greedy_values() && { action = ArgAction::Append; greedy = true; return std::move(*this); }
  // A signed 64-bit decimal integer (value_lists.h).
  ArgSpec&& int64_value() && {
    check = [](std::string_view text) { return int64_value_error(text); };
    return std::move(*this);
  }
  // A file path: its value may hold bytes that are not UTF-8, as file names can.
  ArgSpec&& path_value() && { any_bytes = true; return std::move(*this); }
  ArgSpec&& value_list(ValueList list) && { values.assign(list.begin(), list.end()); return std::move(*this); }
  ArgSpec&& default_to(std::string text) && { default_value = std::move(text); return std::move(*this); }
  // The variable whose value stands in for the argument when the command
  // line does not give it (read by `read_environment`).
  ArgSpec&& env(std::string name) && { env_name = std::move(name); return std::move(*this); }
  // The help shows "[env: NAME]" without the value (tokens).
  ArgSpec&& hidden_env_value() && { hide_env_value = true; return std::move(*this); }
  // "--kind a,b" gives the two values "a" and "b", each checked on its own.
  ArgSpec&& split_at(char c) && { delimiter = c; return std::move(*this); }
  ArgSpec&& conflicts(std::string other_id) && { conflicts_with.push_back(std::move(other_id)); return std::move(*this); }
  // Given without `other_id`, the line is wrong: the other is reported as
  // missing.
  ArgSpec&& requires_arg(std::string other_id) && { requires_ids.push_back(std::move(other_id)); return std::move(*this); }
  // Required, but for a line that gives `other_id`.
  ArgSpec&& require_unless(std::string other_id) && {
    required_unless_ids.push_back(std::move(other_id));
    return std::move(*this);
  }
  ArgSpec&& checked(ValueCheck fn) && { check = std::move(fn); return std::move(*this); }

  // "--output <OUTPUT>", "--no-wait", "<NAME>", "[PATHS]...", "--as <ACTING_AS>...": as errors name it.
  // clang-format on

  std::string display() const;
};

struct CommandSpec {
  std::string name;
  std::string about;
  std::string version;  // root only; shown by -V/--version
  std::vector<ArgSpec> args;
  std::vector<CommandSpec> subcommands;
  bool subcommand_required = false;
  bool help_when_bare = false;       // no argument at all: show help as a usage failure
  bool kept_from_assistant = false;  // never offered by an assistant
  // Once one of the command's own options (or a global one) follows its
  // name, a word is no longer taken as a subcommand: "agents --kind x
  // summary" is wrong, "agents summary" and "--output json agents summary"
  // are fine.
  bool args_conflict_with_subcommands = false;
  // A runnable command: what running it may touch, and how the values it
  // received reach its handler (command_row.h). A group that needs a
  // subcommand has neither.
  std::optional<Effect> effect;
  std::function<BoundCommand(Matches&)> bind;

  CommandSpec& add(ArgSpec arg) {
    args.push_back(std::move(arg));
    return *this;
  }
  CommandSpec& add(CommandSpec sub) {
    subcommands.push_back(std::move(sub));
    return *this;
  }
  // A group: needs a subcommand and shows its help when called bare.
  CommandSpec& group() {
    subcommand_required = true;
    help_when_bare = true;
    return *this;
  }

  const CommandSpec* find_subcommand(std::string_view sub_name) const;
  const ArgSpec* find_arg(std::string_view id) const;
};

// A subcommand with its name, about text and arguments.
CommandSpec subcommand_spec(std::string name, std::string about = {}, std::initializer_list<ArgSpec> args = {});

// Reads the environment fallback of every argument of the tree from `env`
// (the parser and the help use what was read).
void read_environment(CommandSpec& command, const platform::Environment& env);

}  // namespace qm::commands
