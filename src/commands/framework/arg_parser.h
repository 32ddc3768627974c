#pragma once
// Matching a command line against a CommandSpec tree.
//
// Help and version requests, help shown because a command was called bare,
// and every wrong use come back as a CliParseError holding the rendered
// text; the program prints it as it is.
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/framework/arg_spec.h"

namespace qm::commands {

class CliParseError : public std::exception {
 public:
  enum class Kind {
    HelpRequested,     // -h, --help, help: standard output, status 0
    VersionRequested,  // -V, --version: standard output, status 0
    HelpOnBare,        // a command called without arguments: standard error, 2
    Invalid,           // everything else: standard error, 2
  };
  CliParseError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  bool to_stdout() const { return kind_ == Kind::HelpRequested || kind_ == Kind::VersionRequested; }
  int exit_code() const { return to_stdout() ? 0 : 2; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  Kind kind_;
  std::string text_;
};

// The values that one command of the line received (global options are kept
// in the root's matches), and the subcommand that followed it.
class Matches {
 public:
  std::vector<std::string> path;  // "quillctl", "context", "use"
  const CommandSpec* spec = nullptr;
  const CommandSpec* root = nullptr;
  std::map<std::string, std::vector<std::string>, std::less<>> values;  // defaults and env included
  std::set<std::string, std::less<>> given;                             // ids given on the command line
  std::vector<Matches> subcommand;                                      // none or one

  bool contains(std::string_view id) const { return values.count(id) != 0; }
  // A flag's state: true when it was given.
  bool flag(std::string_view id) const;
  std::optional<std::string> take_one(std::string_view id);
  std::vector<std::string> take_all(std::string_view id);
  // The value, or the missing-argument parse error naming the argument.
  std::string take_required(std::string_view id);
  // The subcommand's name and matches, or the missing-subcommand error.
  std::pair<std::string, Matches> take_subcommand();

  // A parse error about this command: "error: {message}", the usage and the
  // pointer to --help.
  CliParseError error(const std::string& message) const;
  // An invalid value of one of this command's arguments, with the reason.
  CliParseError invalid_value(std::string_view id, std::string_view value, std::string_view reason) const;
};

// Matches `args` (the program name left out) against the tree.
Matches parse_command_line(const CommandSpec& root, const std::vector<std::string>& args);

// Help text and usage line ("quillctl login [OPTIONS] --server <SERVER>") of
// the command reached by following `path` (names below the root).
std::string render_help(const CommandSpec& root, const std::vector<std::string>& path);
std::string render_usage(const CommandSpec& root, const std::vector<std::string>& path);

// Jaro similarity of two texts, 0 to 1: the did-you-mean score.
double jaro_similarity(std::string_view a, std::string_view b);

}  // namespace qm::commands
