#pragma once
// The arguments of `quillctl import` and its five subcommands:
//
//   import telegraf DIR [--local LOCAL] [--owner OWNER] [--selector SELECTOR]
//                       [--precedence PRECEDENCE] [--prefix PREFIX]
//   import vector|filebeat|winlogbeat PATH [--owner] [--selector] [--precedence] [--prefix]
//   import hiera DIR [--owner OWNER] [--prefix PREFIX] [--fact VAR=LABEL]...
//
// Defaults: owner "admins", precedence 400, prefix "layers/imported"
// ("layers/hiera" for hiera). The parser checks only forms: paths are taken
// as typed and --precedence must be a decimal signed 64-bit integer; the
// handlers check the selector, the facts and the prefix.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/arg_spec.h"

namespace qm::commands {

struct ImportTelegrafArgs {
  std::string dir;
  std::optional<std::string> local;
  std::string owner = "admins";
  std::optional<std::string> selector;
  std::int64_t precedence = 400;
  std::string prefix = "layers/imported";
};

// Also the arguments of `import filebeat` and `import winlogbeat`.
struct ImportVectorArgs {
  std::string path;
  std::string owner = "admins";
  std::optional<std::string> selector;
  std::int64_t precedence = 400;
  std::string prefix = "layers/imported";
};

struct ImportHieraArgs {
  std::string dir;
  std::string owner = "admins";
  std::string prefix = "layers/hiera";
  std::vector<std::string> facts;  // one per --fact, in command-line order
};

namespace import_subcommand {
struct Filebeat {
  ImportVectorArgs args;
};
struct Winlogbeat {
  ImportVectorArgs args;
};
}  // namespace import_subcommand

// telegraf, vector, hiera, filebeat, winlogbeat: the order of the help.
using ImportCommand = std::variant<ImportTelegrafArgs, ImportVectorArgs, ImportHieraArgs, import_subcommand::Filebeat,
                                   import_subcommand::Winlogbeat>;

CommandSpec augment_import_command(CommandSpec command);
ImportCommand import_command_from_matches(Matches& matches);

}  // namespace qm::commands
