#pragma once
// The arguments of `quillctl import` and its five subcommands, one record
// per subcommand, filled by the subcommand's row (import_command.cpp):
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
#include <vector>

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

}  // namespace qm::commands
