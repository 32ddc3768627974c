#pragma once
// `quillctl hosts` (the hosts with their labels; also the way to try a
// selector) and `quillctl host show|label|forget|owner` (one host).
//
//   quillctl hosts --kind server --sort -last_seen_at
//     GET /api/v1/hosts?kind=server&sort=-last_seen_at&limit=1000 (and the pages after it)
//   quillctl host label web-01 env=prod tier- note=a=b
//     PATCH /api/v1/hosts/web-01 {"manual_labels":{"env":"prod","note":"a=b","tier":null}}
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/framework/command_record.h"

namespace qm::commands {

struct HostsArgs {
  std::optional<std::string> selector;  // short form; checked here, sent as typed
  std::optional<std::string> kind;      // server, client, pod, ...: not checked here
  std::optional<std::string> sort;      // order key, a leading "-" descends
};

namespace host {
struct Show {
  std::string host;
};
struct Label {
  std::string host;
  std::vector<std::string> labels;  // KEY=VALUE sets, KEY- removes; at least one
};
struct Forget {
  std::string host;
};
// Exactly one of `team` and `none` is set (the parser sees to it).
struct Owner {
  std::string selector;
  std::optional<std::string> team;
  bool none = false;
};
}  // namespace host

// Manual label changes: "KEY=VALUE" sets the text after the first "=",
// "KEY-" removes (null); a later change of a key replaces an earlier one.
// Anything else fails with the usage error "expected KEY=VALUE or KEY-, got
// {quoted argument}".
std::map<std::string, std::optional<std::string>> parse_label_changes(const std::vector<std::string>& labels);

extern const CommandRecord kHostsCommand;
extern const CommandRecord kHostCommand;

}  // namespace qm::commands
