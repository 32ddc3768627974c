#pragma once
// `quillctl trust-anchor` and `quillctl zone`: CA certificates that client
// certificates are checked against, and address ranges with labels.
//
//   trust-anchor list               GET    /api/v1/trust-anchors (one page)
//   trust-anchor create NAME --ca-file F [--crl-url U] [--host-mapping M]
//                                   POST   /api/v1/trust-anchors {"ca_pem","crl_url","host_mapping","name"}
//   trust-anchor delete ID          DELETE /api/v1/trust-anchors/{id}   (by id or name)
//   zone list                       GET    /api/v1/network-zones (one page)
//   zone create CIDR KEY=VALUE…     POST   /api/v1/network-zones {"cidr","labels"}
//   zone delete ID                  DELETE /api/v1/network-zones/{id}   (by id or CIDR)
//
// The CA file is read whole (UTF-8) before anything is sent and sent
// unchanged; nothing here parses PEM or CIDR texts: the server judges them.
// The delete messages show the resolved id.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/framework/arg_parser.h"
#include "commands/framework/command_record.h"
#include "commands/framework/context.h"

namespace qm::commands {

namespace trust_anchor {
struct List {};
struct Create {
  std::string name;
  std::string ca_file;
  std::optional<std::string> crl_url;
  std::optional<std::string> host_mapping;
};
struct Delete {
  std::string id;
};
}  // namespace trust_anchor
using TrustAnchorCommand = std::variant<trust_anchor::List, trust_anchor::Create, trust_anchor::Delete>;

namespace zone {
struct List {};
struct Create {
  std::string cidr;
  std::vector<std::string> labels;  // KEY=VALUE, one or more
};
struct Delete {
  std::string id;
};
}  // namespace zone
using ZoneCommand = std::variant<zone::List, zone::Create, zone::Delete>;

CommandSpec augment_trust_anchor_command(CommandSpec command);
TrustAnchorCommand trust_anchor_command_from_matches(Matches& matches);
int run_trust_anchor_command(TrustAnchorCommand command, CommandContext& ctx);

CommandSpec augment_zone_command(CommandSpec command);
ZoneCommand zone_command_from_matches(Matches& matches);
int run_zone_command(ZoneCommand command, CommandContext& ctx);

extern const CommandRecord kTrustAnchorCommand;
extern const CommandRecord kZoneCommand;

}  // namespace qm::commands
