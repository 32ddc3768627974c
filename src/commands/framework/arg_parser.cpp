/*
 * Parses a command line in one pass over its tokens against a CommandSpec tree. Parser keeps a
 * stack of Level entries, one per command entered, and each points at that command's Matches;
 * these nest through the subcommand member of the parent's Matches, and the root's is the one
 * returned. Tokens are sorted into long options, short-option clusters and words, which become
 * subcommands or positionals; once all are read, finish checks each level from the root down.
 * Help, version and every error leave as a thrown CliParseError, and the Matches methods then let
 * command code take values out.
 */
#include "commands/framework/arg_parser.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.h"
#include "core/unicode.h"

namespace qm::commands {

namespace {

constexpr std::string_view kMoreInformation = "\nFor more information, try '--help'.\n";

// path[0] is the root's own name, which render_usage adds itself, so only the names below it are
// passed.
std::string usage_block(const Matches& m) {
  std::vector<std::string> below(m.path.begin() + 1, m.path.end());
  return "\nUsage: " + render_usage(*m.root, below) + "\n";
}

// Layout: the error line, an optional tip, the usage unless with_usage is false, then the pointer
// to --help.
CliParseError invalid(const Matches& m, const std::string& message, const std::string& tip = {},
                      bool with_usage = true) {
  std::string text = "error: " + message + "\n";
  if (!tip.empty()) text += "\n  tip: " + tip + "\n";
  if (with_usage) text += usage_block(m);
  text += kMoreInformation;
  return CliParseError(CliParseError::Kind::Invalid, text);
}

std::optional<std::string_view> most_similar(std::string_view text, const std::vector<std::string_view>& names) {
  std::optional<std::string_view> best;
  // A name must score above 0.7 to be suggested; on a tie the earlier name is kept because the
  // comparison is strict.
  double best_score = 0.7;
  for (std::string_view name : names) {
    double score = jaro_similarity(text, name);
    if (score > best_score) {
      best_score = score;
      best = name;
    }
  }
  return best;
}

// Parse state of one command on the stack; next_positional indexes its positional arguments in
// declaration order.
struct Level {
  const CommandSpec* spec;
  Matches* matches;
  std::size_t next_positional = 0;
  bool options_seen = false;  // an option (its own or a global one) followed the command's name
};

std::vector<std::string> split_values(const ArgSpec& arg, const std::string& value) {
  // Splits at every delimiter and keeps empty pieces: 'a,,b' gives 'a', '', 'b', and 'a,' gives
  // 'a', ''. A zero delimiter means no splitting.
  if (!arg.delimiter) return {value};
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = value.find(arg.delimiter, start);
    pieces.push_back(value.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

class Parser {
 public:
  Parser(const CommandSpec& root, const std::vector<std::string>& args) : root_(root), args_(args) {}

  Matches run() {
    Matches matches;
    matches.path = {root_.name};
    matches.spec = &root_;
    matches.root = &root_;
    // levels_ holds pointers into matches and its nested subcommand vectors; they stay valid
    // because enter is the only writer of a subcommand vector and runs at most once per Matches,
    // after which that level is never current again.
    levels_.push_back({&root_, &matches});
    // Bare-call help is checked before any token is read, and only when there are no tokens.
    if (args_.empty() && root_.help_when_bare) {
      throw CliParseError(CliParseError::Kind::HelpOnBare, render_help(root_, {}));
    }
    bool only_positionals = false;
    for (pos_ = 0; pos_ < args_.size(); ++pos_) {
      const std::string& token = args_[pos_];
      // After '--' every token is a word; a lone '-' is a word too, since short options need at
      // least two characters.
      if (!only_positionals && token == "--") {
        only_positionals = true;
      } else if (!only_positionals && token.size() > 2 && token.compare(0, 2, "--") == 0) {
        long_option(token);
      } else if (!only_positionals && token.size() > 1 && token[0] == '-') {
        short_options(token);
      } else {
        word(token, only_positionals);
      }
    }
    // Runs from the root first, so an error in an outer command is reported before one in an inner
    // command.
    for (Level& level : levels_) finish(level);
    return matches;
  }

 private:
  Level& current() { return levels_.back(); }
  std::vector<std::string> path_below_root() const {
    std::vector<std::string> path;
    for (std::size_t i = 1; i < levels_.size(); ++i) path.push_back(levels_[i].spec->name);
    return path;
  }

  // The argument with this long or short name that the current command
  // accepts, and the level whose matches keep it.
  std::pair<const ArgSpec*, Level*> find_option(std::string_view long_name, char short_name) {
    // Searches from the innermost command outwards and takes an ancestor's argument only when it
    // is global, so a command's own option shadows a global one with the same name.
    for (std::size_t i = levels_.size(); i-- > 0;) {
      for (const ArgSpec& arg : levels_[i].spec->args) {
        if (i + 1 != levels_.size() && !arg.global) continue;
        if (arg.positional()) continue;
        if ((!long_name.empty() && arg.long_name == long_name) || (short_name && arg.short_name == short_name)) {
          return {&arg, &levels_[i]};
        }
      }
    }
    return {nullptr, nullptr};
  }

  std::vector<std::string_view> long_names() {
    std::vector<std::string_view> names;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
      for (const ArgSpec& arg : levels_[i].spec->args) {
        if ((i + 1 == levels_.size() || arg.global) && !arg.long_name.empty() && !arg.hidden) {
          names.push_back(arg.long_name);
        }
      }
    }
    // 'help' is offered as a suggestion because --help is accepted at every level.
    names.push_back("help");
    return names;
  }

  void help_requested() {
    throw CliParseError(CliParseError::Kind::HelpRequested, render_help(root_, path_below_root()));
  }

  void version_requested() {
    throw CliParseError(CliParseError::Kind::VersionRequested, root_.name + " " + root_.version + "\n");
  }

  [[noreturn]] void unexpected(const std::string& token, std::string tip = {}) {
    if (tip.empty() && !token.empty() && token[0] == '-') {
      // Only tokens that start with a dash get the '-- token' hint, and only when the caller gave
      // no tip of its own.
      tip = fmt::format("to pass '{}' as a value, use '-- {}'", token, token);
    }
    throw invalid(*current().matches, fmt::format("unexpected argument '{}' found", token), tip);
  }

  void long_option(const std::string& token) {
    // Marks the current command, which word consults when its arguments conflict with subcommands.
    current().options_seen = true;
    std::string_view body = std::string_view(token).substr(2);
    std::optional<std::string> attached;
    // '--name=value' splits at the first '=', so '--opt=a=b' gives the value 'a=b'.
    if (std::size_t eq = body.find('='); eq != std::string_view::npos) {
      attached = std::string(body.substr(eq + 1));
      body = body.substr(0, eq);
    }
    auto [arg, level] = find_option(body, 0);
    if (!arg) {
      // The built-in --help and --version are reached only when no accepted argument has that
      // name; --version also needs the root level and a non-empty version.
      if (body == "help") help_requested();
      if (body == "version" && levels_.size() == 1 && !root_.version.empty()) version_requested();
      std::string tip;
      if (auto similar = most_similar(body, long_names())) {
        tip = fmt::format("a similar argument exists: '--{}'", *similar);
      }
      unexpected(std::string("--").append(body), tip);
    }
    if (!arg->takes_value()) {
      // A flag takes no value: '--flag=1' is rejected, and a plain flag is stored as the text
      // 'true', which Matches::flag looks for.
      if (attached) {
        throw invalid(*current().matches, fmt::format("unexpected value '{}' for '{}' found; no more were expected",
                                                      *attached, arg->display()));
      }
      store(*arg, *level, "true");
      return;
    }
    if (!attached) {
      // The next token is taken as the value even when it starts with '-', so '--server -x' stores
      // '-x'.
      if (pos_ + 1 >= args_.size()) missing_value(*arg);
      attached = args_[++pos_];
    }
    store(*arg, *level, *attached);
    if (arg->greedy) take_greedy_values(*arg, *level);
  }

  // The words after a greedy option's value, up to the next that starts
  // like an option, are its values too.
  void take_greedy_values(const ArgSpec& arg, Level& level) {
    while (pos_ + 1 < args_.size()) {
      const std::string& next = args_[pos_ + 1];
      // A token such as '-x' or '--' stops the run, while a lone '-' is taken as a value.
      if (next.size() > 1 && next[0] == '-') break;
      store(arg, level, next);
      ++pos_;
    }
  }

  void short_options(const std::string& token) {
    current().options_seen = true;
    // In a cluster like '-vofile', v is set as a flag and o takes the rest of the token, 'file';
    // '-o=file' drops the '=', and a value-taking letter at the end takes the next token.
    for (std::size_t i = 1; i < token.size(); ++i) {
      char c = token[i];
      auto [arg, level] = find_option({}, c);
      if (!arg) {
        if (c == 'h') help_requested();
        if (c == 'V' && levels_.size() == 1 && !root_.version.empty()) version_requested();
        unexpected(std::string("-") + c);
      }
      if (!arg->takes_value()) {
        store(*arg, *level, "true");
        continue;
      }
      std::string value;
      if (i + 1 < token.size()) {
        value = token.substr(token[i + 1] == '=' ? i + 2 : i + 1);
      } else {
        if (pos_ + 1 >= args_.size()) missing_value(*arg);
        value = args_[++pos_];
      }
      store(*arg, *level, value);
      if (arg->greedy) take_greedy_values(*arg, *level);
      // A value-taking option ends the cluster, since the rest of the token was its value.
      return;
    }
  }

  [[noreturn]] void missing_value(const ArgSpec& arg) {
    std::string message = fmt::format("a value is required for '{}' but none was supplied", arg.display());
    if (!arg.values.empty()) message += "\n  [possible values: " + core::join(arg.values, ", ") + "]";
    // This error leaves out the usage block.
    throw invalid(*current().matches, message, {}, false);
  }

  void word(const std::string& token, bool only_positionals) {
    Level& level = current();
    const CommandSpec& spec = *level.spec;
    // Subcommands are not matched after '--', nor once an option was seen when the spec makes its
    // arguments conflict with subcommands.
    const bool subcommands_open =
        !only_positionals && !spec.subcommands.empty() && !(spec.args_conflict_with_subcommands && level.options_seen);
    if (subcommands_open) {
      // A known subcommand name wins over a positional value; 'help' is special only when no
      // subcommand bears that name.
      if (const CommandSpec* sub = spec.find_subcommand(token)) {
        enter(*sub);
        return;
      }
      if (token == "help") help_subcommand();
    }
    // The next positional argument that still takes a value.
    std::vector<const ArgSpec*> positionals;
    for (const ArgSpec& arg : spec.args) {
      if (arg.positional()) positionals.push_back(&arg);
    }
    // A multiple positional absorbs every later word, so positionals declared after it are never
    // filled; a single positional already in given is skipped.
    while (level.next_positional < positionals.size()) {
      const ArgSpec& arg = *positionals[level.next_positional];
      if (arg.multiple()) {
        store(arg, level, token);
        return;
      }
      if (!level.matches->given.count(arg.id)) {
        store(arg, level, token);
        ++level.next_positional;
        return;
      }
      ++level.next_positional;
    }
    // With no positional left, a word at a command that takes subcommands is reported as an
    // unrecognized subcommand, with a suggestion when one scores above 0.7.
    if (subcommands_open) {
      std::vector<std::string_view> names;
      for (const CommandSpec& sub : spec.subcommands) names.push_back(sub.name);
      std::string tip;
      if (auto similar = most_similar(token, names)) tip = fmt::format("a similar subcommand exists: '{}'", *similar);
      throw invalid(*level.matches, fmt::format("unrecognized subcommand '{}'", token), tip);
    }
    unexpected(token);
  }

  void enter(const CommandSpec& sub) {
    Matches& parent = *current().matches;
    parent.subcommand.clear();
    parent.subcommand.emplace_back();
    Matches& child = parent.subcommand.back();
    // The child's path is the parent's path plus the subcommand's name, so it always reads from
    // the root down.
    child.path = parent.path;
    child.path.push_back(sub.name);
    child.spec = &sub;
    child.root = &root_;
    levels_.push_back({&sub, &child});
    // The bare-help check fires when the subcommand's name is the last token.
    if (pos_ + 1 >= args_.size() && sub.help_when_bare) {
      throw CliParseError(CliParseError::Kind::HelpOnBare, render_help(root_, path_below_root()));
    }
  }

  // "help NAME..." prints the help of the command the names lead to.
  [[noreturn]] void help_subcommand() {
    // All remaining tokens are read as subcommand names from the current command down, so 'help
    // context use' shows the help of 'context use'; any token that is not such a name, an option
    // included, is an error.
    std::vector<std::string> path = path_below_root();
    const CommandSpec* spec = current().spec;
    for (std::size_t i = pos_ + 1; i < args_.size(); ++i) {
      const CommandSpec* sub = spec->find_subcommand(args_[i]);
      if (!sub) {
        throw invalid(*current().matches, fmt::format("unrecognized subcommand '{}'", args_[i]));
      }
      path.push_back(sub->name);
      spec = sub;
    }
    throw CliParseError(CliParseError::Kind::HelpRequested, render_help(root_, path));
  }

  void store(const ArgSpec& arg, Level& level, const std::string& value) {
    Matches& m = *level.matches;
    // Flags skip splitting and value checks; each piece of a split value is checked on its own.
    std::vector<std::string> pieces = arg.takes_value() ? split_values(arg, value) : std::vector<std::string>{value};
    if (arg.takes_value()) {
      for (const std::string& piece : pieces) check_value(arg, m, piece);
    }
    bool repeated = m.given.count(arg.id) != 0;
    // Repeating is refused only for Set arguments without many_values; otherwise a later
    // occurrence appends to the earlier values.
    if (repeated && arg.action == ArgAction::Set && !arg.many_values) {
      throw invalid(m, fmt::format("the argument '{}' cannot be used multiple times", arg.display()));
    }
    // The first occurrence starts an empty list, and later ones append to it.
    if (!repeated) m.values[arg.id].clear();
    for (std::string& piece : pieces) m.values[arg.id].push_back(std::move(piece));
    m.given.insert(arg.id);
  }

  void check_value(const ArgSpec& arg, const Matches& m, const std::string& value) {
    // Text values end up in requests, JSON output and messages; only file
    // paths may carry bytes that are not UTF-8.
    if (!arg.any_bytes && arg.values.empty() && !core::is_valid_utf8(value)) {
      throw invalid(m, "invalid UTF-8 was detected in one or more arguments");
    }
    if (!arg.values.empty()) {
      bool valid = core::is_valid_utf8(value);
      bool listed = valid && std::find(arg.values.begin(), arg.values.end(), value) != arg.values.end();
      if (listed) return;
      // A value that is not UTF-8 is shown through utf8_lossy, both in the message and in the
      // similarity search.
      std::string shown = valid ? value : core::utf8_lossy(value);
      std::string message = fmt::format("invalid value '{}' for '{}'\n  [possible values: {}]", shown, arg.display(),
                                        core::join(arg.values, ", "));
      std::string tip;
      if (auto similar = most_similar(shown, arg.values)) tip = fmt::format("a similar value exists: '{}'", *similar);
      throw invalid(m, message, tip, false);
    }
    // The custom check runs only after the UTF-8 and list checks pass, and its error comes from
    // invalid_value, without the usage block.
    if (arg.check) {
      if (std::optional<std::string> reason = arg.check(value)) {
        throw m.invalid_value(arg.id, value, *reason);
      }
    }
  }

  void finish(Level& level) {
    Matches& m = *level.matches;
    const CommandSpec& spec = *level.spec;
    std::vector<std::string> missing;
    for (const ArgSpec& arg : spec.args) {
      if (m.given.count(arg.id)) continue;
      // A non-empty environment value beats the default and is checked like a typed one, but it is
      // not added to given, so it cannot trigger requires_ids or conflicts_with; an empty one
      // counts as unset.
      if (arg.env_value && !arg.env_value->empty()) {
        check_value(arg, m, *arg.env_value);
        m.values[arg.id] = {*arg.env_value};
      } else if (arg.default_value) {
        m.values[arg.id] = {*arg.default_value};
      } else if (arg.required || (!arg.required_unless_ids.empty() &&
                                  std::none_of(arg.required_unless_ids.begin(), arg.required_unless_ids.end(),
                                               [&](const std::string& other) { return m.given.count(other) != 0; }))) {
        missing.push_back(arg.display());
      }
    }
    for (const ArgSpec& arg : spec.args) {
      if (!m.given.count(arg.id)) continue;
      // A required partner counts as present when given or set through a non-empty environment
      // value, and each name is listed once.
      for (const std::string& other : arg.requires_ids) {
        const ArgSpec* other_arg = spec.find_arg(other);
        bool from_env = other_arg && other_arg->env_value && !other_arg->env_value->empty();
        std::string shown = other_arg ? other_arg->display() : other;
        if (!m.given.count(other) && !from_env && std::find(missing.begin(), missing.end(), shown) == missing.end()) {
          missing.push_back(std::move(shown));
        }
      }
    }
    // Conflicts are checked before the required arguments are reported, so a conflict error wins
    // when both apply.
    for (const ArgSpec& arg : spec.args) {
      if (!m.given.count(arg.id)) continue;
      for (const std::string& other : arg.conflicts_with) {
        if (!m.given.count(other)) continue;
        const ArgSpec* other_arg = spec.find_arg(other);
        throw invalid(m, fmt::format("the argument '{}' cannot be used with '{}'", arg.display(),
                                     other_arg ? other_arg->display() : other));
      }
    }
    if (!missing.empty()) {
      std::string message = "the following required arguments were not provided:";
      for (const std::string& name : missing) message += "\n  " + name;
      throw invalid(m, message);
    }
    // Only the innermost level can lack a subcommand, since every outer level was left through
    // enter.
    if (&level == &levels_.back() && spec.subcommand_required && m.subcommand.empty()) {
      m.take_subcommand();  // throws the missing-subcommand error
    }
  }

  const CommandSpec& root_;
  // Both are references, so a Parser must not outlive the spec tree or the argument list;
  // parse_command_line uses it only within one call.
  const std::vector<std::string>& args_;
  std::vector<Level> levels_;
  std::size_t pos_ = 0;
};

}  // namespace

bool Matches::flag(std::string_view id) const {
  auto it = values.find(id);
  // The last value decides, so a flag given twice is still true; a value from env or default
  // counts only when it is exactly 'true'.
  return it != values.end() && !it->second.empty() && it->second.back() == "true";
}

std::optional<std::string> Matches::take_one(std::string_view id) {
  auto it = values.find(id);
  // Returns the first value and erases the entry, so a second take_one gives nullopt, contains
  // turns false and any further values are dropped.
  if (it == values.end() || it->second.empty()) return std::nullopt;
  std::string value = std::move(it->second.front());
  values.erase(it);
  return value;
}

std::vector<std::string> Matches::take_all(std::string_view id) {
  auto it = values.find(id);
  if (it == values.end()) return {};
  std::vector<std::string> all = std::move(it->second);
  values.erase(it);
  return all;
}

// The error names the argument by its display form, or by the raw id when this command's spec does
// not have it.
std::string Matches::take_required(std::string_view id) {
  if (std::optional<std::string> value = take_one(id)) return std::move(*value);
  const ArgSpec* arg = spec ? spec->find_arg(id) : nullptr;
  throw error("the following required arguments were not provided:\n  " + (arg ? arg->display() : std::string(id)));
}

std::pair<std::string, Matches> Matches::take_subcommand() {
  if (subcommand.empty()) {
    // The message joins the path with spaces and lists the subcommands plus 'help'.
    std::string message = fmt::format("'{}' requires a subcommand but one was not provided", fmt::join(path, " "));
    if (spec && !spec->subcommands.empty()) {
      std::vector<std::string_view> names;
      for (const CommandSpec& sub : spec->subcommands) names.push_back(sub.name);
      names.push_back("help");
      message += "\n  [subcommands: " + core::join(names, ", ") + "]";
    }
    throw error(message);
  }
  // Moves the subcommand out and clears the slot, so a second call throws the missing-subcommand
  // error.
  Matches sub = std::move(subcommand.front());
  subcommand.clear();
  std::string name = sub.path.back();
  return {std::move(name), std::move(sub)};
}

CliParseError Matches::error(const std::string& message) const {
  // A Matches without a root, such as a default-constructed one, gets no usage block.
  if (!root)
    return CliParseError(CliParseError::Kind::Invalid, "error: " + message + "\n" + std::string(kMoreInformation));
  return invalid(*this, message);
}

CliParseError Matches::invalid_value(std::string_view id, std::string_view value, std::string_view reason) const {
  const ArgSpec* arg = spec ? spec->find_arg(id) : nullptr;
  // Ids not found in the spec are shown as '...'; the value passes through utf8_lossy and no usage
  // block is added.
  std::string shown = arg ? arg->display() : "...";
  return CliParseError(CliParseError::Kind::Invalid,
                       fmt::format("error: invalid value '{}' for '{}': {}\n{}", core::utf8_lossy(value), shown, reason,
                                   kMoreInformation));
}

Matches parse_command_line(const CommandSpec& root, const std::vector<std::string>& args) {
  return Parser(root, args).run();
}

}  // namespace qm::commands
