#pragma once
// `quillctl secret`: secret values kept by the server, by name, as numbered
// versions. No view prints a value; `set` is the one that reads and sends
// one.
//
//   list [--owner O] [--unset]   GET  /api/v1/secrets[?owner=O&unset=true]
//   show NAME                    GET  /api/v1/secrets/{NAME}
//   set NAME [--from-file F] [-m M]
//                                POST /api/v1/secrets/{NAME}/versions {"comment":…,"value":…}
//   disable NAME VERSION         POST /api/v1/secrets/{NAME}/versions/{VERSION}/disable {}
//   deliveries NAME              GET  /api/v1/secrets/{NAME}/deliveries (every page)
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/framework/command_record.h"

namespace qm::commands {

namespace secret {
struct List {
  std::optional<std::string> owner;
  bool unset = false;
};
struct Show {
  std::string name;
};
struct Set {
  std::string name;
  std::optional<std::string> from_file;
  std::optional<std::string> message;
};
struct Disable {
  std::string name;
  std::int64_t version = 0;
};
struct Deliveries {
  std::string name;
};
}  // namespace secret

// The value of `secret set` read from standard input: one line ending ("\r\n"
// or "\n") removed from its end, nothing else.
std::string without_final_line_end(std::string text);

extern const CommandRecord kSecretCommand;

}  // namespace qm::commands
