// The command-line parser on arbitrary argument lists (NUL separates the
// arguments): it answers with a parse or a parse error, never a crash, and
// the same answer as the whole tree does (the program parses against the
// tree that the line needs, build_cli_command_for).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/root/grammar.h"

namespace {

using qm::commands::Cli;
using qm::commands::CliParseError;
using qm::commands::CommandSpec;

// The command that `parse` reads from the line, or its parse error's kind
// and text.
template <typename Parse>
std::string outcome(Parse parse) {
  try {
    Cli cli = parse();
    return "runs " + cli.command.name;
  } catch (const CliParseError& error) {
    return std::to_string(int(error.kind())) + error.text();
  }
}

CommandSpec whole_tree() {
  CommandSpec root = qm::commands::build_cli_command();
  root.version = "test";
  qm::commands::read_environment(root, qm::platform::process_environment());
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CommandSpec whole = whole_tree();
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  const std::string answer =
      outcome([&] { return qm::commands::parse_cli(args, "test", qm::platform::process_environment()); });
  const std::string whole_answer =
      outcome([&] { return qm::commands::parse_cli_matches(qm::commands::parse_command_line(whole, args)); });
  if (answer != whole_answer) std::abort();
  return 0;
}
