// Help texts and usage lines of the command-line tree.
#include <algorithm>

#include "commands/framework/arg_parser.h"
#include "core/text.h"
#include "core/unicode.h"

namespace qm::commands {

namespace {

// One help line: left holds the name or flags, right the description; a row with an empty right is
// printed without padding and does not widen the column.
struct HelpRow {
  std::string left;
  std::string right;
};

// Follows the names from the root and stops at the first one that is not a subcommand, so the
// chain always starts with the root and unknown trailing names are ignored.
std::vector<const CommandSpec*> resolve_path(const CommandSpec& root, const std::vector<std::string>& path) {
  std::vector<const CommandSpec*> chain{&root};
  for (const std::string& name : path) {
    const CommandSpec* next = chain.back()->find_subcommand(name);
    if (!next) break;
    chain.push_back(next);
  }
  return chain;
}

// Arguments visible in a command's help: its own, then the global ones of
// the commands above it.
std::vector<const ArgSpec*> visible_args(const std::vector<const CommandSpec*>& chain) {
  std::vector<const ArgSpec*> args;
  for (const ArgSpec& arg : chain.back()->args) {
    if (!arg.hidden) args.push_back(&arg);
  }
  // Counts down from size - 1, so ancestors are visited nearest first and the last command is
  // skipped; for a chain of 3, i takes 1 and then 0.
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    for (const ArgSpec& arg : chain[i]->args) {
      if (arg.global && !arg.hidden) args.push_back(&arg);
    }
  }
  return args;
}

// Notes are appended in the order env, default, possible values, each after a space unless the
// text is still empty; with hide_env_value only the variable's name is shown, and an unset env
// value shows as 'NAME='.
std::string arg_help_text(const ArgSpec& arg) {
  std::string text = arg.help;
  auto annotate = [&](const std::string& note) {
    if (!text.empty()) text += ' ';
    text += note;
  };
  if (!arg.env_name.empty()) {
    annotate(arg.hide_env_value ? "[env: " + arg.env_name + "]"
                                : "[env: " + arg.env_name + "=" + arg.env_value.value_or("") + "]");
  }
  if (arg.default_value) annotate("[default: " + *arg.default_value + "]");
  if (!arg.values.empty()) annotate("[possible values: " + core::join(arg.values, ", ") + "]");
  return text;
}

std::string option_left(const ArgSpec& arg) {
  // Without a short name the first four columns are spaces, so '    --long' lines up with '-x,
  // --long'.
  std::string left = arg.short_name ? std::string("-") + arg.short_name : "  ";
  if (!arg.long_name.empty()) {
    left += arg.short_name ? ", " : "  ";
    left += "--" + arg.long_name;
  }
  if (arg.takes_value()) left += " <" + arg.value_name + ">";
  return left;
}

void append_section(std::string& out, std::string_view title, const std::vector<HelpRow>& rows, std::size_t width) {
  if (rows.empty()) return;
  out += '\n';
  out += title;
  out += ":\n";
  for (const HelpRow& row : rows) {
    std::string line = "  " + row.left;
    if (!row.right.empty()) {
      std::size_t chars = core::char_count(row.left);
      // Pads to two spaces past the widest left column and never uses fewer than two; with width
      // 10 and left '-v', the right text starts after 10 spaces.
      line.append(width > chars ? width - chars + 2 : 2, ' ');
      line += row.right;
    }
    out += line;
    out += '\n';
  }
}

}  // namespace

// The order is the command path, [OPTIONS], the required options, the positionals, then the
// subcommand placeholder, which is in angle brackets when a subcommand is required.
std::string render_usage(const CommandSpec& root, const std::vector<std::string>& path) {
  std::vector<const CommandSpec*> chain = resolve_path(root, path);
  const CommandSpec& command = *chain.back();
  std::string usage = root.name;
  for (std::size_t i = 1; i < chain.size(); ++i) usage += " " + chain[i]->name;
  std::vector<const ArgSpec*> args = visible_args(chain);
  // The generated -h/--help is an option of every command.
  usage += " [OPTIONS]";
  for (const ArgSpec* arg : args) {
    if (!arg->positional() && arg->required) usage += " " + arg->display();
  }
  for (const ArgSpec* arg : args) {
    if (arg->positional()) usage += " " + arg->display();
  }
  if (!command.subcommands.empty()) usage += command.subcommand_required ? " <COMMAND>" : " [COMMAND]";
  return usage;
}

std::string render_help(const CommandSpec& root, const std::vector<std::string>& path) {
  std::vector<const CommandSpec*> chain = resolve_path(root, path);
  const CommandSpec& command = *chain.back();
  std::vector<HelpRow> commands, arguments, options;
  for (const CommandSpec& sub : command.subcommands) commands.push_back({sub.name, sub.about});
  // The help row is listed only for commands that have subcommands.
  if (!command.subcommands.empty()) {
    commands.push_back({"help", "Print this message or the help of the given subcommand(s)"});
  }
  for (const ArgSpec* arg : visible_args(chain)) {
    if (arg->positional()) {
      arguments.push_back({arg->display(), arg_help_text(*arg)});
    } else {
      options.push_back({option_left(*arg), arg_help_text(*arg)});
    }
  }
  options.push_back({"-h, --help", "Print help"});
  // -V appears only in the root's help, and only when the root has a version.
  if (chain.size() == 1 && !root.version.empty()) options.push_back({"-V, --version", "Print version"});

  // One width across all three sections keeps their descriptions in a single aligned column.
  std::size_t width = 0;
  for (const auto* rows : {&commands, &arguments, &options}) {
    for (const HelpRow& row : *rows) {
      if (!row.right.empty()) width = std::max(width, core::char_count(row.left));
    }
  }
  std::string out;
  if (!command.about.empty()) out += command.about + "\n\n";
  out += "Usage: " + render_usage(root, path) + "\n";
  append_section(out, "Commands", commands, width);
  append_section(out, "Arguments", arguments, width);
  append_section(out, "Options", options, width);
  return out;
}

// A character of a matches an equal, still unmatched character of b within a window of max(len)/2
// - 1 positions, and the first free one wins. Matched characters that differ in order count as
// half transpositions. For 'hlep' and 'help' the window is 1, all four match and two positions
// differ, giving (1 + 1 + (4 - 1)/4) / 3 ≈ 0.92.
double jaro_similarity(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return 1.0;
  if (a.empty() || b.empty()) return 0.0;
  std::size_t range = std::max(a.size(), b.size()) / 2;
  // The window floors at 0, so texts of at most three characters match only at the same position.
  range = range > 0 ? range - 1 : 0;
  std::vector<bool> a_matched(a.size()), b_matched(b.size());
  std::size_t matches = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::size_t low = i > range ? i - range : 0;
    std::size_t high = std::min(i + range + 1, b.size());
    for (std::size_t j = low; j < high; ++j) {
      if (!b_matched[j] && a[i] == b[j]) {
        a_matched[i] = b_matched[j] = true;
        ++matches;
        break;
      }
    }
  }
  if (matches == 0) return 0.0;
  std::size_t transpositions = 0, k = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a_matched[i]) continue;
    while (!b_matched[k]) ++k;
    if (a[i] != b[k]) ++transpositions;
    ++k;
  }
  double m = double(matches);
  return (m / double(a.size()) + m / double(b.size()) + (m - double(transpositions) / 2.0) / m) / 3.0;
}

}  // namespace qm::commands
